// The configuration ROM of an IEEE 1394 node (IEEE 1212 layout): the bus
// information block, the root directory and one unit directory, with their
// CRC-16s. The ROM is kept as quadlets in host order; Bytes() gives the bus
// (big-endian) order in which a reader of the node's CSR space sees it.
//
// Layout built here, in quadlets from the ROM's start (CSR offset 0x400):
//   0        bus info header: info length 4, CRC length, CRC
//   1        "1394" (0x31333934)
//   2        bus capabilities
//   3, 4     node unique id: vendor id (24 bits) + chip id high, chip id low
//   5        root directory header: entry count, CRC
//   6..      root entries: 0x03 vendor id, 0x0C node capabilities,
//            0x17 model id, 0xD1 offset of the unit directory
//   u        unit directory header: entry count, CRC
//   u+1..    unit entries: 0x12 specifier id, 0x13 software version,
//            0x17 firmware version, then any extra entries
// A node of several units has one 0xD1 entry per unit directory in its
// root and the directories one after the other; UnitDirectoryIndex names
// the one of the unit that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hardware {

class ConfigRom {
 public:
  // Directory entry keys (key type and key id in one byte).
  static constexpr uint8_t kKeyVendorId = 0x03;
  static constexpr uint8_t kKeyNodeCapabilities = 0x0C;
  static constexpr uint8_t kKeySpecifierId = 0x12;
  static constexpr uint8_t kKeySoftwareVersion = 0x13;
  static constexpr uint8_t kKeyModelId = 0x17;
  // In the unit directory the same key carries the firmware version.
  static constexpr uint8_t kKeyFirmwareVersion = 0x17;
  static constexpr uint8_t kKeyUnitDirectory = 0xD1;
  static constexpr uint32_t kBusName = 0x31333934;  // "1394"

  struct Entry {
    uint8_t key;
    uint32_t value;  // 24 bits
  };
  struct Fields {
    uint32_t vendorId = 0;        // 24 bits
    uint64_t uniqueId = 0;        // EUI-64: vendor id in the top 24 bits
    uint32_t modelId = 0;         // 24 bits
    uint32_t specifierId = 0;     // 24 bits
    uint32_t softwareVersion = 0; // 24 bits: the product number
    uint32_t firmwareVersion = 0; // 24 bits
    uint32_t busCapabilities = 0x0083C000;
    uint32_t nodeCapabilities = 0x0083C0;
    std::vector<Entry> extraUnitEntries;
    // Added to the unit directory header's length field (a unit whose
    // header claims more entries than it has).
    uint32_t unitLengthExcess = 0;
    // A node of several units: the software versions of the unit
    // directories that follow the first (same specifier and firmware), and
    // which directory this ROM's reader is the unit of (0: the first).
    std::vector<uint32_t> moreUnitSoftwareVersions;
    uint32_t unitIndex = 0;
  };

  explicit ConfigRom(const Fields& fields);

  const std::vector<uint32_t>& Quadlets() const { return fQuadlets; }
  // The ROM in bus byte order.
  std::vector<uint8_t> Bytes() const;
  // Quadlet index of the unit directory's header and its length in quadlets
  // (header included).
  uint32_t UnitDirectoryIndex() const { return fUnitIndex; }
  uint32_t UnitDirectoryQuadlets() const { return fUnitQuadlets; }
  // Unit directories in the ROM.
  uint32_t UnitDirectories() const { return fUnitDirectories; }
  // The first entry with the key in the unit directory; false when none.
  bool FindUnitEntry(uint8_t key, uint32_t* value) const;

  // CRC-16 of IEEE 1212 over quadlets.
  static uint16_t Crc16(const uint32_t* quadlets, size_t count);

 private:
  std::vector<uint32_t> fQuadlets;
  uint32_t fUnitIndex = 0;
  uint32_t fUnitQuadlets = 0;
  uint32_t fUnitDirectories = 1;
};

}  // namespace hardware
