#include "mixer/model/display/NumberFormat.h"

#include <cstdio>
#include <string>

#include "framework/core/UString.h"

namespace {

template <class T>
UString Format(const char* format, T v) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, v);
  UString text;
  if (n < 0) return text;
  if (size_t(n) < sizeof buffer) {
    Orvanta::MacBytesToWide(buffer, size_t(n), text);
    return text;
  }
  std::string large(size_t(n) + 1, '\0');
  std::snprintf(large.data(), large.size(), format, v);
  Orvanta::MacBytesToWide(large.data(), size_t(n), text);
  return text;
}

}  // namespace

UString FormatNumberText(const char* format, double v) { return Format(format, v); }

UString FormatIntegerText(const char* format, int v) { return Format(format, v); }

int ClampedInt(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return int(x);
}

uint32_t ClampedUnsigned(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(x);
}
