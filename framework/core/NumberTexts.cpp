#include "framework/core/NumberTexts.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "framework/core/UString.h"
#include "framework/core/UStringOutStream.h"

namespace Orvanta {

UString OSTypeToUString(uint32_t code) {
  UString text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char16_t byte = static_cast<char16_t>((code >> shift) & 0xFF);
    if (byte == 0) break;
    text += byte;
  }
  return text;
}

uint32_t UStringToOSType(const UString& text) {
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) {
    uint32_t byte = i < text.Length() ? (text[i] & 0xFF) : 0;
    code = (code << 8) | byte;
  }
  return code;
}

UString IntToUString(int32_t value) {
  UString text;
  {
    UStringOutStream out(text);
    out.Stream() << std::dec << value;
  }
  return text;
}

UString IntToUString(int32_t value, bool decimal) {
  if (decimal) return IntToUString(value);
  UString text;
  {
    UStringOutStream out(text);
    out.Stream() << std::hex << std::nouppercase << static_cast<uint32_t>(value);
  }
  return text;
}

int32_t UStringToInt(const UString& text) {
  const std::string bytes = text.ToBytes(UString::kASCII, ' ');
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < bytes.size() && isSpace(bytes[i])) ++i;
  bool negative = false;
  if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
  // Accumulate with the sign applied, stopping at the 32-bit limits.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    int digit = bytes[i] - '0';
    value = negative ? value * 10 - digit : value * 10 + digit;
    if (value < kMin) value = kMin;
    if (value > kMax) value = kMax;
  }
  return static_cast<int32_t>(value);
}

UString DoubleToUString(double value) {
  double whole = 0;
  int precision = std::modf(value, &whole) == 0.0 ? 0 : 6;
  // The largest doubles print with over 300 digits: ask for the length first.
  char small[64];
  int length = std::snprintf(small, sizeof small, "%.*f", precision, value);
  if (length < 0) return UString();
  if (static_cast<size_t>(length) < sizeof small) return BytesToUString(small, static_cast<size_t>(length), UString::kASCII);
  std::string large(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(large.data(), large.size(), "%.*f", precision, value);
  return BytesToUString(large.data(), static_cast<size_t>(length), UString::kASCII);
}

size_t HexTextToBytes(const UString& text, void* buffer, size_t bufferSize) {
  auto* out = static_cast<unsigned char*>(buffer);
  if (!out) bufferSize = 0;
  size_t written = 0;
  int high = -1;
  for (char16_t unit : text) {
    if (written >= bufferSize) break;
    unsigned char c = static_cast<unsigned char>(unit & 0xFF);
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = digit;
    } else {
      out[written++] = static_cast<unsigned char>((high << 4) | digit);
      high = -1;
    }
  }
  return written;
}

UString Utf8StringToUString(const std::string& bytes) {
  return BytesToUString(bytes.data(), bytes.size(), UString::kUTF8);
}

}  // namespace Orvanta
