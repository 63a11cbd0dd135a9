// The PCI-to-PCI bridge in front of the audio card: vendor 0x104C, device
// 0x8231, with its chip's configuration dword 0x84 (0x2137A on the
// revision the card's driver tunes; a test may give another).
#pragma once

#include "hardware/pcie/PcieUnit.h"

namespace hardware {

class CardBridge : public PcieUnit {
 public:
  static constexpr uint16_t kVendorId = 0x104C;
  static constexpr uint16_t kDeviceId = 0x8231;
  static constexpr uint32_t kChipWord = 0x2137A;

  CardBridge(std::string name, uint64_t serial, uint32_t chipWord = kChipWord)
      : PcieUnit(std::move(name), Identity{kVendorId, kDeviceId, kVendorId, kDeviceId, 1, 0x060400}, serial) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(chipWord), static_cast<uint8_t>(chipWord >> 8),
                              static_cast<uint8_t>(chipWord >> 16), static_cast<uint8_t>(chipWord >> 24)};
    PresetConfig(0x84, bytes, 4);
  }
};

}  // namespace hardware
