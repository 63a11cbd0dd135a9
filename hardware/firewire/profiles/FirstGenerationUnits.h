// The two first-generation FireWire units without an on-board mixer, as
// their register maps describe them.
//
// Tavrik (product 1, model 0): the configuration word is the control
// quadlet 0x0B00 itself; its rate field is bit 2 (0 the 44.1 kHz family,
// 1 the 48 kHz family).
//
// Keldor (product 2, model 1): the configuration word at 0x0B14 carries
// the rate code in bits 3-4. 0x0B18 answers the boot version in bits
// 24-27 and the measured word-clock period in the low 16 bits, whose low
// byte is also the level of the optical input; 0x0B28 takes the clock mode
// (8 external, 4 internal); 0x0B1C and 0x0B24 take the unmute word and the
// meter configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

class TavrikUnit final : public FireWireUnit {
 public:
  static constexpr uint32_t kProductId = 1;
  static constexpr uint32_t kRateFieldMask = 0x4;
  static constexpr uint32_t kRateFieldShift = 2;
  static Profile UnitProfile();

  TavrikUnit(std::string name, const ConfigRom::Fields& fields);
  // The last configuration word the host wrote (the control quadlet).
  uint32_t ConfigWord() const { return Register(kControlQuadlet); }
};

class KeldorUnit final : public FireWireUnit {
 public:
  static constexpr uint32_t kProductId = 2;
  static constexpr uint32_t kRateFieldMask = 0x18;
  static constexpr uint32_t kRateFieldShift = 3;
  static constexpr uint32_t kMeasureRegister = 0x0B18;
  static constexpr uint32_t kUnmuteRegister = 0x0B1C;
  static constexpr uint32_t kMeterRegister = 0x0B24;
  static constexpr uint32_t kClockModeRegister = 0x0B28;
  static constexpr uint32_t kClockExternal = 8;
  static constexpr uint32_t kClockInternal = 4;
  static Profile UnitProfile();

  KeldorUnit(std::string name, const ConfigRom::Fields& fields);

  // What 0x0B18 answers: the boot version (bits 24-27), the word-clock
  // period (the low 16 bits) and the optical level, which replaces the low
  // byte of the period.
  void SetBootVersion(uint32_t version);
  void SetWordClockPeriod(uint32_t period);
  void SetOpticalLevel(uint8_t level);
  uint32_t MeasureWord() const { return Register(kMeasureRegister); }
  // The last clock mode the host wrote to 0x0B28 (0 before any).
  uint32_t ClockMode() const { return Register(kClockModeRegister); }
  uint32_t ConfigWord() const { return Register(kConfigWord); }

 private:
  void Compose(uint32_t boot, uint32_t period);
};

// The unit of a first-generation product (1 or 2); null for another one.
std::shared_ptr<FireWireUnit> MakeFirstGenerationUnit(uint32_t productId, const std::string& name,
                                                       const ConfigRom::Fields& fields);

}  // namespace hardware
