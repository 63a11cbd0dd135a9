// MulDiv: a x b / c rounded to the nearest integer, with a 64-bit product;
// -1 when c is 0 or the result does not fit in 32 bits.
#pragma once

#include <cstdint>

inline int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t half = (denominator > 0 ? denominator : -denominator) / 2;
  // Round half away from zero, as the system does.
  bool negative = (product < 0) != (denominator < 0);
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t result = magnitude / (denominator > 0 ? denominator : -static_cast<int64_t>(denominator));
  if (negative) result = -result;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}
