// Value types of the MXF layer: 16-byte universal labels, UUIDs, basic
// UMIDs, rationals, positions and data chunks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mxf/SmartPtr.h"

namespace mxflib {

using Position = int64_t;
using Length = int64_t;

// A SMPTE 336M universal label (also used for keys of KLV items).
struct UL {
  std::array<uint8_t, 16> bytes{};

  UL() = default;
  explicit UL(const uint8_t* data);
  UL(std::initializer_list<uint8_t> data);
  const uint8_t* GetValue() const { return bytes.data(); }
  bool operator==(const UL& other) const = default;
  bool operator<(const UL& other) const { return bytes < other.bytes; }
  // "06.0e.2b.34...." in lower-case hex.
  std::string GetString() const;
};
using ULPtr = SmartPtr<UL>;

// A 16-byte identifier of a set instance (InstanceUID, GenerationUID).
struct UUID {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const UUID& other) const = default;
  bool operator<(const UUID& other) const { return bytes < other.bytes; }
  bool IsZero() const;
};
using UUIDPtr = SmartPtr<UUID>;

// A SMPTE 330M basic UMID: 32 bytes.
struct UMID {
  std::array<uint8_t, 32> bytes{};
  const uint8_t* GetValue() const { return bytes.data(); }
  bool operator==(const UMID& other) const = default;
};
using UMIDPtr = SmartPtr<UMID>;

struct Rational {
  int32_t Numerator = 0;
  int32_t Denominator = 0;
  bool operator==(const Rational& other) const = default;
};

// A block of bytes handed between the layer's objects.
struct DataChunk {
  std::vector<uint8_t> Data;
  size_t Size() const { return Data.size(); }
};
using DataChunkPtr = SmartPtr<DataChunk>;

// A new random (version 4) UUID.
UUID MakeUUID();

// A basic UMID for a new material: the SMPTE 330M universal label with the
// given material type code, no instance number and a new UUID as the
// material number.
UMIDPtr MakeUMID(uint8_t type);

// The text of a 64-bit number in hexadecimal, as messages show positions.
std::string Int64toHexString(int64_t value, int digits = 0);

// The layer's version, as it writes it into Identification sets.
extern const char* const LibraryProductVersion;
// The name of the system the layer runs on.
std::string OSName();

}  // namespace mxflib
