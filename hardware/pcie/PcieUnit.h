// A simulated PCI Express endpoint: its 4096-byte configuration space (type
// 0 header, little-endian). Registers that hardware fixes (identity, class,
// header type, capability pointer) ignore writes; the command and status
// words, BARs and the rest take them. Memory BARs, interrupts and DMA join
// this class as the PCI Express transport needs them.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "hardware/Unit.h"

namespace hardware {

class PcieUnit : public Unit {
 public:
  static constexpr uint32_t kConfigSpaceBytes = 4096;
  // Type 0 header offsets.
  static constexpr uint32_t kVendorId = 0x00;
  static constexpr uint32_t kDeviceId = 0x02;
  static constexpr uint32_t kCommand = 0x04;
  static constexpr uint32_t kRevisionId = 0x08;
  static constexpr uint32_t kClassCode = 0x09;
  static constexpr uint32_t kHeaderType = 0x0E;
  static constexpr uint32_t kSubsystemVendorId = 0x2C;
  static constexpr uint32_t kSubsystemId = 0x2E;

  struct Identity {
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    uint16_t subsystemVendorId = 0;
    uint16_t subsystemId = 0;  // the product number the transport reads
    uint8_t revision = 1;
    uint32_t classCode = 0x040100;  // multimedia, audio
  };

  PcieUnit(std::string name, const Identity& identity, uint64_t serial);

  uint32_t ProductId() const override { return fIdentity.subsystemId; }
  uint64_t UniqueId() const override { return fSerial; }
  const Identity& GetIdentity() const { return fIdentity; }

  // Bytes of configuration space; answers how many were read or written
  // (fewer at the end of the space). Writes to fixed registers are dropped
  // but counted as written, as a real function answers them.
  uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length) const;
  uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length);

 private:
  static bool IsFixed(uint32_t offset);

  Identity fIdentity;
  uint64_t fSerial;
  mutable std::mutex fLock;
  std::array<uint8_t, kConfigSpaceBytes> fSpace{};
};

}  // namespace hardware
