// The PCI Express switch port in front of a video card: a type 1 header
// (PCI-to-PCI bridge) whose secondary bus (byte 25) is the card's bus, and
// a PCI Express capability at 0x40 whose link control (+0x10) has both
// ASPM states on at reset.
#pragma once

#include "hardware/pcie/PcieUnit.h"

namespace hardware {

class VideoCardBridge : public PcieUnit {
 public:
  static constexpr uint16_t kVendorId = 0x524E;
  static constexpr uint16_t kDeviceId = 0x01FF;
  static constexpr uint32_t kCapability = 0x40;

  VideoCardBridge(std::string name, uint64_t serial, uint32_t secondaryBus)
      : PcieUnit(std::move(name), Identity{kVendorId, kDeviceId, kVendorId, kDeviceId, 1, 0x060400}, serial) {
    const uint8_t header = 1;
    PresetConfig(kHeaderType, &header, 1);
    const uint8_t buses[3] = {0, static_cast<uint8_t>(secondaryBus), static_cast<uint8_t>(secondaryBus)};
    PresetConfig(24, buses, 3);
    const uint8_t status[2] = {0x10, 0x00};
    PresetConfig(0x06, status, 2);
    const uint8_t pointer = kCapability;
    PresetConfig(0x34, &pointer, 1);
    const uint8_t capability[4] = {0x10, 0x00, 0x62, 0x00};
    PresetConfig(kCapability, capability, 4);
    const uint8_t link[2] = {0x03, 0x00};
    PresetConfig(kCapability + 0x10, link, 2);
  }
};

}  // namespace hardware
