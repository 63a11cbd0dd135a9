#include "mixer/Source/Device/DriverCallSupport.h"

#include <algorithm>

#include "framework/core/UString.h"

namespace driver_call {

UString BoundedText(const WCHAR* buffer, uint32_t capacity) {
  UString text;
  for (uint32_t i = 0; i < capacity && buffer[i] != 0; ++i) text += char16_t(buffer[i]);
  return text;
}

void PresetNameBuffer(const UString& name, WCHAR (&buffer)[32]) {
  std::fill(std::begin(buffer), std::end(buffer), WCHAR(0));
  const size_t count = std::min<size_t>(name.Length(), 16);
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = name.CStr()[i];
    buffer[i] = c <= 0xFF ? c : u' ';
  }
}

}  // namespace driver_call
