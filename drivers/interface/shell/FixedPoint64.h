// A signed 32.32 fixed-point number: the stream engines keep rates and
// positions in it. Stored as the fraction word followed by the integer word,
// so its memory image is the little-endian 64-bit raw value.
#pragma once

#include <cstdint>

class FixedPoint64 {
 public:
  constexpr FixedPoint64() = default;
  constexpr FixedPoint64(int32_t integer, uint32_t fraction) : fFraction(fraction), fInteger(integer) {}

  static constexpr FixedPoint64 FromRaw(int64_t raw) {
    return FixedPoint64(static_cast<int32_t>(static_cast<uint64_t>(raw) >> 32), static_cast<uint32_t>(raw));
  }
  static constexpr FixedPoint64 FromInt(int32_t value) { return FixedPoint64(value, 0); }
  static FixedPoint64 FromDouble(double value);

  constexpr int64_t Raw() const {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(fInteger)) << 32) | fFraction);
  }
  constexpr int32_t Integer() const { return fInteger; }
  constexpr uint32_t Fraction() const { return fFraction; }
  double ToDouble() const;

  // Wrapping 64-bit arithmetic, as the engines expect.
  FixedPoint64 operator+(FixedPoint64 other) const {
    return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(Raw()) + static_cast<uint64_t>(other.Raw())));
  }
  FixedPoint64 operator-(FixedPoint64 other) const {
    return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(Raw()) - static_cast<uint64_t>(other.Raw())));
  }
  FixedPoint64 operator*(FixedPoint64 other) const;
  // Normalised division; a zero divisor (after normalisation) saturates and
  // prints an overflow line through the driver's debug print.
  FixedPoint64 operator/(FixedPoint64 divisor) const;
  // The 64-bit signed remainder of the raw values; 0 for a zero divisor.
  FixedPoint64 operator%(FixedPoint64 divisor) const;

  constexpr bool operator==(const FixedPoint64& other) const = default;
  constexpr bool operator<(const FixedPoint64& other) const { return Raw() < other.Raw(); }

 private:
  uint32_t fFraction = 0;
  int32_t fInteger = 0;
};
static_assert(sizeof(FixedPoint64) == 8);
