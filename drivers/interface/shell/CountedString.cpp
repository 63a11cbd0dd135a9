#include "drivers/interface/shell/CountedString.h"

#include <cstdio>

CountedString::CountedString() {
  fBuffer = static_cast<WCHAR*>(DriverPool::Allocate(kBufferBytes));
  Update();
}

CountedString::CountedString(const WCHAR* text) : CountedString() { Set(text); }

CountedString::~CountedString() { DriverPool::Free(fBuffer); }

void CountedString::Update() {
  if (fBuffer) fBuffer[fLength] = 0;
  fView.Buffer = fBuffer;
  fView.Length = fView.MaximumLength = static_cast<USHORT>(fLength * sizeof(WCHAR));
}

void CountedString::Set(const WCHAR* text) {
  fLength = 0;
  Append(text);
}

void CountedString::Append(const WCHAR* text) {
  if (!fBuffer) return;
  if (text) {
    // The text may be our own buffer (Append(*this)): copy up to its
    // length as it was before the append.
    const uint32_t start = fLength;
    for (uint32_t i = 0; text[i] && fLength < kMaxChars; ++i) {
      if (text == fBuffer && i >= start) break;
      fBuffer[fLength++] = text[i];
    }
  }
  Update();
}

void CountedString::SetFromAnsi(const char* text) {
  fLength = 0;
  if (!fBuffer) return;
  if (text) {
    for (uint32_t i = 0; text[i] && fLength < kMaxChars; ++i)
      fBuffer[fLength++] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  }
  Update();
}

void CountedString::SetFromGuid(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  SetFromAnsi(text);
}
