// A simulated mk3 FireWire unit with its effects mixer: the unit's frames
// follow its rate and optical banks, its mixer takes the block writes to
// the message port and the writes of its registers, and sends its status
// blocks to the host address of 0x0B38/0x0B3C (see MixerCarrier for its
// clock).
#pragma once

#include <cstdint>
#include <string>

#include "hardware/effectsmixer/MixerCarrier.h"
#include "hardware/effectsmixer/MixerPort.h"
#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

class EffectsMixerUnit final : public FireWireUnit, public MixerCarrier {
 public:
  // The products whose units carry the effects mixer (21, 23, 25, 27).
  static bool HasEffectsMixer(uint32_t productId);

  // `ownClock`: a thread sends the status blocks on the machine clock;
  // without it the caller drives EffectsMixer::Service.
  EffectsMixerUnit(std::string name, const ConfigRom::Fields& fields, bool ownClock);
  ~EffectsMixerUnit() override;


 private:
  // The mixer's way into the unit: its register file and status blocks.
  class Port final : public MixerPort {
   public:
    explicit Port(FireWireUnit& unit) : fUnit(unit) {}
    uint32_t Register(uint32_t offset) const override { return fUnit.Register(offset); }
    void SetRegister(uint32_t offset, uint32_t value) override { fUnit.SetRegister(offset, value); }
    void SendStatusBlock(const uint8_t* bytes, uint32_t length) override { fUnit.SendStatusBlock(bytes, length); }

   private:
    FireWireUnit& fUnit;
  };
  static Profile MakeProfile(EffectsMixerUnit* self);

  Port fPort{*this};
};

}  // namespace hardware
