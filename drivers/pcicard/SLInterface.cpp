#include "drivers/pcicard/SLInterface.h"

#include <cstdarg>
#include <cstdio>

#include "drivers/pcicard/SLStatus.h"
#include "platform/wdm/dbg.h"
#include "platform/wdm/wdm.h"

namespace sl {

namespace {
volatile LONG64 gNextId = 0;
}

void CopyName(char16_t* buffer, const char* text) {
  if (!buffer) return;
  uint32_t i = 0;
  for (; text && text[i] && i + 1 < SLInterface::kNameChars; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[i] = 0;
}

void FormatName(char16_t* buffer, const char* format, ...) {
  char text[SLInterface::kNameChars * 2];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CopyName(buffer, text);
}

void NarrowName(const char16_t* name, char* out, uint32_t size) {
  if (!size) return;
  uint32_t i = 0;
  for (; name && name[i] && i + 1 < size; ++i) out[i] = name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
  out[i] = 0;
}

uint32_t BeginRecord(ByteStream& out, uint8_t version) {
  const uint32_t start = out.GetPosition();
  out.WriteU32(0);
  out.WriteByte(version);
  return start;
}

void EndRecord(ByteStream& out, uint32_t start) {
  const uint32_t end = out.GetPosition();
  if (!out.SetPosition(start)) return;
  out.WriteU32(end - start);
  out.SetPosition(end);
}

void SkipRecord(ByteStream& in, uint32_t start, uint32_t length) {
  if (length >= 5 && start + length <= in.GetLength()) in.SetPosition(start + length);
}

SLInterface::SLInterface() : fId(static_cast<uint64_t>(__atomic_add_fetch(&gNextId, 1, __ATOMIC_SEQ_CST))) {}

void SLInterface::Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t, uint32_t modelType,
                         const uint8_t* identity, uint32_t identityLength) {
  fDriver = driver;
  fLinks = links;
  fLink = link;
  fModelType = modelType;
  if (identity && identityLength > 13) {
    fFirmware = identity[12];
    fHardware = identity[13];
    fNoVersion = false;
  } else {
    fFirmware = fHardware = 0;
    fNoVersion = true;
  }
}

void SLInterface::GetLinkPacing(uint32_t* byteGap, uint32_t* messageGap) const {
  *byteGap = 3;
  *messageGap = 30;
}

void SLInterface::GetVersionText(char16_t* buffer) const {
  FormatName(buffer, "(%ld) firmware %ld.%ld hw %ld.%ld %s", static_cast<long>(fModelType),
             static_cast<long>(fFirmware >> 4), static_cast<long>(fFirmware & 15), static_cast<long>(fHardware >> 4),
             static_cast<long>(fHardware & 15), "");
}

void SLInterface::AccessOption(StatusBlock* status, bool, uint32_t, uint32_t*, uint32_t) {
  SetDriverError(status, 14, "..\\SLintrf", __LINE__);
}

void SLInterface::SetRateMultiple(StatusBlock* status, uint32_t m) {
  if (m != 1) SetDriverError(status, 14, "..\\SLintrf", __LINE__);
}

void SLInterface::SetTimecodeOutput(bool on) {
  if (on) DbgPrintEx(0, 0, "SMPTE output not supported by this interface\n");
}

void SLInterface::GetSpdifChannels(uint32_t* first, uint32_t* count) const {
  if (first) *first = 0;
  if (count) *count = 0;
}

}  // namespace sl
