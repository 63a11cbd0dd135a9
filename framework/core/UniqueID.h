// UniqueID: the framework's 16-byte identifier, a sequential UUID generated
// on the machine, held in the byte order of the usual UUID text form (the
// 32-bit and the two 16-bit fields most significant byte first, then the
// last eight bytes). All zero means no identifier.
#pragma once

#include <cstddef>
#include <cstdint>

class UString;

namespace Orvanta {

// True when the bytes from `first` up to `end` equal as many bytes of `other`.
bool EqualBytes(const uint8_t* first, const uint8_t* end, const uint8_t* other);

class UniqueID {
 public:
  static constexpr size_t kSize = 16;
  // Length of the text form: 16 pairs of digits and 15 dashes.
  static constexpr size_t kTextLength = 47;

  UniqueID() = default;
  explicit UniqueID(const uint8_t (&bytes)[kSize]);

  // A new identifier from the machine's sequential UUIDs.
  static UniqueID Generate();
  // Two upper-case hexadecimal digits per byte, joined by dashes.
  UString ToString() const;
  // Reads 16 bytes of adjacent digit pairs from a text of 32 to 64 units;
  // anything may separate the pairs. On failure `out` is all zero and the
  // answer is false.
  static bool FromString(const UString& text, UniqueID& out);

  bool IsNull() const;
  const uint8_t* Bytes() const { return fBytes; }
  uint8_t* Bytes() { return fBytes; }

  bool operator==(const UniqueID& other) const { return EqualBytes(fBytes, fBytes + kSize, other.fBytes); }
  bool operator!=(const UniqueID& other) const { return !(*this == other); }
  // Byte-wise order, so identifiers can key a map.
  bool operator<(const UniqueID& other) const;

 private:
  uint8_t fBytes[kSize] = {};
};

}  // namespace Orvanta
