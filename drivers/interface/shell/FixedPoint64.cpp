#include "drivers/interface/shell/FixedPoint64.h"

#include <cmath>

#include "drivers/interface/shell/SystemInfo.h"

FixedPoint64 FixedPoint64::FromDouble(double value) {
  return FromRaw(static_cast<int64_t>(std::llround(value * 4294967296.0)));
}

double FixedPoint64::ToDouble() const { return static_cast<double>(Raw()) / 4294967296.0; }

FixedPoint64 FixedPoint64::operator*(FixedPoint64 other) const {
  const int64_t ah = fInteger, bh = other.fInteger;
  const uint64_t al = fFraction, bl = other.fFraction;
  uint64_t sum = static_cast<uint64_t>(ah * static_cast<int64_t>(bl));
  sum += static_cast<uint64_t>(static_cast<int64_t>(al) * bh);
  sum += static_cast<uint64_t>(ah * bh) << 32;
  sum += (al * bl) >> 32;
  return FromRaw(static_cast<int64_t>(sum));
}

FixedPoint64 FixedPoint64::operator/(FixedPoint64 divisor) const {
  const int64_t dividend = Raw();
  uint64_t shifted = static_cast<uint64_t>(dividend);
  int shift = 0;
  while (shift < 32) {
    const uint64_t top3 = shifted >> 61;
    const uint64_t top2 = shifted >> 62;
    if (top3 == 0 || top3 == 7) {
      shifted <<= 2;
      shift += 2;
    } else if (top2 == 0 || top2 == 3) {
      shifted <<= 1;
      shift += 1;
    } else {
      break;
    }
  }
  const int64_t numerator = static_cast<int64_t>(shifted);
  const int64_t denominator = divisor.Raw() >> (32 - shift);
  // The one quotient that does not fit in 64 bits (and traps on the
  // processor) saturates like a division by zero.
  if (denominator == 0 || (numerator == INT64_MIN && denominator == -1)) {
    DebugPrint("Overflow in FixedPoint64 operator/\n");
    if (denominator == -1) return FixedPoint64(0x7FFFFFFF, 0);
    return dividend >= 0 ? FixedPoint64(0x7FFFFFFF, 0) : FixedPoint64(static_cast<int32_t>(0x80000001u), 0);
  }
  return FromRaw(numerator / denominator);
}

FixedPoint64 FixedPoint64::operator%(FixedPoint64 divisor) const {
  const int64_t d = divisor.Raw();
  // x % -1 is 0 but traps for the most negative x; answer it directly.
  if (d == 0 || d == -1) return FixedPoint64();
  return FromRaw(Raw() % d);
}
