// Wide-character text with a counted-string view for kernel calls: a fixed
// buffer of 511 characters and a terminator. Text that does not fit is cut.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/ntdef.h"

class CountedString : public PoolObject {
 public:
  static constexpr uint32_t kBufferBytes = 1024;
  static constexpr uint32_t kMaxChars = kBufferBytes / sizeof(WCHAR) - 1;  // 511

  CountedString();
  explicit CountedString(const WCHAR* text);
  virtual ~CountedString();
  CountedString(const CountedString&) = delete;
  CountedString& operator=(const CountedString&) = delete;

  void Set(const WCHAR* text);
  void Append(const WCHAR* text);
  void Append(const CountedString& text) { Append(text.Text()); }
  // One-byte text, each byte taken as the character of the same code.
  void SetFromAnsi(const char* text);
  // The registry form with braces: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  void SetFromGuid(const GUID& guid);

  // Zero-terminated text; an empty text when the buffer could not be made.
  const WCHAR* Text() const { return fBuffer ? fBuffer : u""; }
  uint32_t Length() const { return fLength; }
  bool IsValid() const { return fBuffer != nullptr; }
  PUNICODE_STRING View() { return &fView; }

 private:
  void Update();

  WCHAR* fBuffer = nullptr;
  uint32_t fLength = 0;
  UNICODE_STRING fView{};
};
