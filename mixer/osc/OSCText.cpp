#include "mixer/osc/OSCText.h"

std::string OSCTo7Bit(const UString& text) {
  std::string out;
  out.reserve(text.Length());
  for (size_t i = 0; i < text.Length(); ++i) {
    const char16_t unit = text[i];
    out.push_back(unit < 128 ? char(unit) : ' ');
  }
  return out;
}

UString OSCFromBytes(const char* bytes, size_t count) {
  UString out;
  Orvanta::MacBytesToWide(bytes, count, out);
  return out;
}
