// The FireWire video interfaces with an on-board audio mixer, the Quiven3
// (product 17) and the Quiven4 (product 33), as far as their register map
// gives their audio banks and video settings:
//
//   0x0C94  main configuration word: input banks in bits 0-3 (analog,
//           AES/EBU, ADAT, SDI), output banks in bits 8-11 in the same
//           order; the unit powers up with every bank on (0x0F0F)
//   0x0C90  sample-rate conversion mode
//   0x0C98  video status
//   0x0C9C  timecode word (BCD hours, minutes, seconds, frames)
//   0x0B14  configuration word: bit 16 set while a video reference is
//           locked (a host's write does not change it)
//
// Every register reads back what was written last. The mixer's byte
// stream in status blocks is not simulated.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

class QuivenUnit final : public FireWireUnit {
 public:
  static constexpr uint32_t kQuiven3ProductId = 17;
  static constexpr uint32_t kQuiven4ProductId = 33;
  static constexpr uint32_t kMainConfigRegister = 0x0C94;
  static constexpr uint32_t kConversionModeRegister = 0x0C90;
  static constexpr uint32_t kVideoStatusRegister = 0x0C98;
  static constexpr uint32_t kTimecodeRegister = 0x0C9C;
  static constexpr uint32_t kVideoLockBit = 0x10000;
  static constexpr uint32_t kPowerOnBanks = 0x0F0F;

  static bool IsQuiven(uint32_t productId) {
    return productId == kQuiven3ProductId || productId == kQuiven4ProductId;
  }

  QuivenUnit(std::string name, const ConfigRom::Fields& fields);

  uint32_t MainConfigWord() const { return Register(kMainConfigRegister); }
  uint32_t TimecodeWord() const { return Register(kTimecodeRegister); }
  uint32_t VideoStatus() const { return Register(kVideoStatusRegister); }
  // A video reference plugged in (true) or pulled out.
  void SetVideoReference(bool locked);
  bool HasVideoReference() const { return (Register(kConfigWord) & kVideoLockBit) != 0; }

 private:
  std::atomic<bool> fLocked{false};
};

// The unit of a Quiven product; null for another one.
std::shared_ptr<FireWireUnit> MakeQuivenUnit(uint32_t productId, const std::string& name,
                                             const ConfigRom::Fields& fields);

}  // namespace hardware
