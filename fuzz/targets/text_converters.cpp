// The text converters: the framework's UTF-8 decoders and encoders and the
// code-page calls, against a decoder written here from the standard's table
// of well-formed byte sequences (the maximal-subpart rule for what is not).
// Input: a mode byte, then the text.
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "fuzz/FuzzCheck.h"
#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"

namespace {

// The second byte's range for a lead (0 when the byte cannot lead).
bool SecondRange(unsigned char lead, unsigned char* low, unsigned char* high, int* length) {
  *low = 0x80, *high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) *length = 2;
  else if (lead == 0xE0) *length = 3, *low = 0xA0;
  else if (lead == 0xED) *length = 3, *high = 0x9F;
  else if (lead >= 0xE1 && lead <= 0xEF) *length = 3;
  else if (lead == 0xF0) *length = 4, *low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3) *length = 4;
  else if (lead == 0xF4) *length = 4, *high = 0x8F;
  else return false;
  return true;
}

// Reference decoding; `validPrefix` gets the bytes before the first bad
// sequence.
std::u16string Reference(const unsigned char* p, size_t n, size_t* validPrefix) {
  std::u16string out;
  *validPrefix = n;
  size_t i = 0;
  auto bad = [&](size_t at) {
    if (*validPrefix == n) *validPrefix = at;
    out += u'\uFFFD';
  };
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    unsigned char low, high;
    int length;
    if (!SecondRange(lead, &low, &high, &length)) {
      bad(i);
      ++i;
      continue;
    }
    // The maximal subpart: the lead, then each byte in its range.
    size_t k = 1;
    while (k < static_cast<size_t>(length) && i + k < n) {
      const unsigned char b = p[i + k];
      const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!fits) break;
      ++k;
    }
    if (k < static_cast<size_t>(length)) {
      bad(i);
      i += k;
      continue;
    }
    char32_t c = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t j = 1; j < k; ++j) c = (c << 6) | (p[i + j] & 0x3F);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += k;
  }
  return out;
}

// UTF-16 with each unpaired surrogate made U+FFFD: what survives a round
// trip through UTF-8.
std::u16string Sanitised(const std::u16string& units) {
  std::u16string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out += u;
      out += units[++i];
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += u'\uFFFD';
    } else {
      out += u;
    }
  }
  return out;
}

void CheckUtf8(const unsigned char* p, size_t n) {
  size_t validPrefix = 0;
  const std::u16string expected = Reference(p, n, &validPrefix);
  const char* bytes = reinterpret_cast<const char*>(p);

  std::u16string replaced;
  FUZZ_CHECK(Orvanta::Utf8ToWideReplacing(bytes, n, replaced) == expected.size());
  FUZZ_CHECK(replaced == expected);

  std::u16string strict;
  FUZZ_CHECK(Orvanta::Utf8ToWide(bytes, n, strict) == validPrefix);
  size_t ignored = 0;
  FUZZ_CHECK(strict == Reference(p, validPrefix, &ignored));

  if (n == 0 || n > 0x7FFFFFFF) return;
  const int length = static_cast<int>(n);
  const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, length, nullptr, 0);
  FUZZ_CHECK(needed == static_cast<int>(expected.size()));
  // Into exactly the size asked, and into one unit less: never a unit past
  // the buffer.
  std::vector<char16_t> out(static_cast<size_t>(needed) + 4, u'\x5A5A');
  FUZZ_CHECK(MultiByteToWideChar(CP_UTF8, 0, bytes, length, out.data(), needed) == needed);
  FUZZ_CHECK(std::u16string(out.data(), static_cast<size_t>(needed)) == expected);
  for (size_t i = static_cast<size_t>(needed); i < out.size(); ++i) FUZZ_CHECK(out[i] == u'\x5A5A');
  if (needed > 1) {
    std::vector<char16_t> small(static_cast<size_t>(needed) + 3, u'\x5A5A');
    FUZZ_CHECK(MultiByteToWideChar(CP_UTF8, 0, bytes, length, small.data(), needed - 1) == 0);
    FUZZ_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = static_cast<size_t>(needed) - 1; i < small.size(); ++i) FUZZ_CHECK(small[i] == u'\x5A5A');
  }
  const bool wellFormed = validPrefix == n;
  FUZZ_CHECK((MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0) != 0) == wellFormed);
}

void CheckUtf16(const unsigned char* p, size_t n) {
  std::u16string units(n / 2, u'\0');
  std::memcpy(units.data(), p, units.size() * 2);
  const std::u16string clean = Sanitised(units);

  std::string framework;
  Orvanta::WideToUtf8Replacing(units.data(), units.size(), framework);
  std::u16string back;
  Orvanta::Utf8ToWide(framework.data(), framework.size(), back);
  FUZZ_CHECK(back == clean);

  if (units.empty()) return;
  const int length = static_cast<int>(units.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
  FUZZ_CHECK(needed == static_cast<int>(framework.size()));
  std::vector<char> out(static_cast<size_t>(needed) + 4, 'Z');
  FUZZ_CHECK(WideCharToMultiByte(CP_UTF8, 0, units.data(), length, out.data(), needed, nullptr, nullptr) == needed);
  FUZZ_CHECK(std::string(out.data(), static_cast<size_t>(needed)) == framework);
  for (size_t i = static_cast<size_t>(needed); i < out.size(); ++i) FUZZ_CHECK(out[i] == 'Z');
  if (needed > 1) {
    std::vector<char> small(static_cast<size_t>(needed) + 3, 'Z');
    FUZZ_CHECK(WideCharToMultiByte(CP_UTF8, 0, units.data(), length, small.data(), needed - 1, nullptr, nullptr) == 0);
    for (size_t i = static_cast<size_t>(needed) - 1; i < small.size(); ++i) FUZZ_CHECK(small[i] == 'Z');
  }
}

// The single-byte pages map each byte to a unit of its own: bytes come back
// unchanged.
void CheckSingleByte(UINT codePage, const unsigned char* p, size_t n) {
  if (n == 0) return;
  const char* bytes = reinterpret_cast<const char*>(p);
  const int length = static_cast<int>(n);
  const int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
  FUZZ_CHECK(needed == length);
  std::vector<char16_t> wide(n);
  FUZZ_CHECK(MultiByteToWideChar(codePage, 0, bytes, length, wide.data(), needed) == needed);
  BOOL usedDefault = TRUE;
  const int back = WideCharToMultiByte(codePage, 0, wide.data(), needed, nullptr, 0, nullptr, &usedDefault);
  FUZZ_CHECK(back == length);
  std::vector<char> again(n + 4, 'Z');
  FUZZ_CHECK(WideCharToMultiByte(codePage, 0, wide.data(), needed, again.data(), back, nullptr, &usedDefault) == back);
  FUZZ_CHECK(!usedDefault);
  FUZZ_CHECK(std::memcmp(again.data(), bytes, n) == 0);
  for (size_t i = n; i < again.size(); ++i) FUZZ_CHECK(again[i] == 'Z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned char* text = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 4) {
    case 0: CheckUtf8(text, n); break;
    case 1: CheckUtf16(text, n); break;
    case 2: CheckSingleByte(data[0] & 4 ? CP_MACCP : 1252, text, n); break;
    default: CheckSingleByte(28591, text, n); break;
  }
  return 0;
}
