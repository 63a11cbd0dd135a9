#include "mixer/analysis/ShortText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/UString.h"

namespace analysis {

namespace {

// The names are squeezed in buffers of this many bytes (terminator included);
// longer names are cut, never copied past them.
constexpr size_t kNameBuffer = 128;

std::string SevenBit(const UString& name) {
  std::string bytes = Orvanta::UStringToBytes(name, UString::kASCII, ' ');
  if (bytes.size() > kNameBuffer - 1) bytes.resize(kNameBuffer - 1);
  return bytes;
}

bool Droppable(char c) {
  switch (c) {
    case ' ': case '/':
    case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool DropOneLetter(char* text, size_t& length) {
  for (size_t i = length; i-- > 0;) {
    const bool doubled = i + 1 < length && text[i] == text[i + 1];
    if (Droppable(text[i]) || doubled) {
      std::memmove(text + i, text + i + 1, length - i - 1);
      --length;
      text[length] = 0;
      return true;
    }
  }
  return false;
}

void AbbreviateNamePair(UString& out, const UString& first, const UString& second, int32_t maxLength) {
  std::string a = SevenBit(first);
  std::string b = SevenBit(second);
  int64_t n = maxLength;
  std::string lead;
  if (!a.empty()) {
    lead = a.substr(0, 1);
    a.erase(0, 1);
    --n;
  }
  if (static_cast<int64_t>(b.size()) < n) {
    n -= static_cast<int64_t>(b.size());
  } else {
    if (b.size() > 2) b.resize(2);
    n -= 2;
  }
  if (n < 0) n = 0;
  char rest[kNameBuffer] = {};
  size_t length = a.size();
  std::memcpy(rest, a.data(), length);
  while (static_cast<int64_t>(length) > n) {
    if (!DropOneLetter(rest, length)) break;
  }
  if (static_cast<int64_t>(length) >= n) length = static_cast<size_t>(n);
  const std::string result = lead + std::string(rest, length) + b;
  out = Orvanta::BytesToUString(result.data(), result.size(), UString::kASCII);
}

void FormatFaderGainText(int32_t position, char* out, size_t size) {
  if (!out || size == 0) return;
  // A position of 0 or below has no gain at all: log10 would give -inf or
  // NaN, so it reads "-inf" directly.
  const double x = position > 0 ? 40.0 * std::log10(position * (1.0 / 32768.0)) : -HUGE_VAL;
  if (x <= -90.0) {
    std::snprintf(out, size, "-inf");
  } else if (std::fabs(x) < 0.1) {
    std::snprintf(out, size, "0.0");
  } else if (std::fabs(x) < 40.0) {
    std::snprintf(out, size, "%+.1f", x);
  } else {
    std::snprintf(out, size, "%+.0f", x);
  }
}

}  // namespace analysis
