// The simulated interface on PCI Express (the Tavrikx, product 71) with its
// effects mixer: the mixer's packets arrive as block commands to the
// message port (0x00010000) and leave as status blocks (kind 1) in the
// message ring; the mixer's registers are the unit's at 0xF0000000 +
// offset; the byte of its meter stream rides at data byte 2 of every
// receive frame and its analysis samples where they sit on FireWire (the
// data area is laid out as the FireWire payload: inputs from byte 6,
// outputs from byte 6, or 12 at the doubled and quadrupled rates).
#pragma once

#include <cstdint>
#include <string>

#include "hardware/effectsmixer/MixerCarrier.h"
#include "hardware/effectsmixer/MixerPort.h"
#include "hardware/pcie/ThunderboltUnit.h"

namespace hardware {

class PcieEffectsMixerUnit final : public ThunderboltUnit, public MixerCarrier {
 public:
  // `ownClock` as for MixerCarrier.
  PcieEffectsMixerUnit(std::string name, const Identity& identity, uint64_t serial, uint32_t firmware, bool ownClock);
  ~PcieEffectsMixerUnit() override;

  // The rate code (0-5) of a rate in Hz.
  static uint32_t RateCodeOf(uint32_t hz);

 private:
  class Port final : public MixerPort {
   public:
    explicit Port(ThunderboltUnit& unit) : fUnit(unit) {}
    uint32_t Register(uint32_t offset) const override { return fUnit.Register(kRegisterBase + offset); }
    void SetRegister(uint32_t offset, uint32_t value) override { fUnit.SetRegister(kRegisterBase + offset, value); }
    void SendStatusBlock(const uint8_t* bytes, uint32_t length) override { fUnit.PostStatusBlock(bytes, length); }
    // The message ring has 12 slots, which also carry the command replies.
    int MostBlocksAtOnce() const override { return 2; }

   private:
    ThunderboltUnit& fUnit;
  };
  static constexpr uint32_t kRegisterBase = 0xF0000000u;
  static constexpr uint32_t kRegisterSpan = 0x10000u;

  Port fPort{*this};
};

}  // namespace hardware
