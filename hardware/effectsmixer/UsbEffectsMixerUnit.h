// A simulated first-generation USB interface of the mk3 family (products
// 48, 53, 55, 57 and 71) with its effects mixer: the mixer's packets arrive
// as block writes to the message port (0x00010000) on the command pipe and
// leave as block notifications (tag 0x888800) on the response pipe; the
// mixer watches the unit's register writes; the byte of its meter stream
// rides at byte 8 of every frame the unit talks and its two analysis
// samples 6 bytes after where they sit on FireWire (the USB frames' samples
// start at byte 12, not 6).
#pragma once

#include <cstdint>
#include <string>

#include "hardware/effectsmixer/MixerCarrier.h"
#include "hardware/effectsmixer/MixerPort.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"

namespace hardware {

class UsbEffectsMixerUnit final : public FirstGenerationUsbUnit, public MixerCarrier {
 public:
  static constexpr uint32_t kMessageByte = 8;
  static constexpr uint32_t kMeterShift = 6;

  // Products of the family on USB (EffectsMixer::MixerProductOf answers).
  static bool HasEffectsMixer(uint32_t productId);

  // `ownClock` as for MixerCarrier.
  UsbEffectsMixerUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial, bool ownClock);
  ~UsbEffectsMixerUnit() override;

 private:
  class Port final : public MixerPort {
   public:
    explicit Port(FirstGenerationUsbUnit& unit) : fUnit(unit) {}
    uint32_t Register(uint32_t offset) const override { return fUnit.Register(offset); }
    void SetRegister(uint32_t offset, uint32_t value) override { fUnit.SetRegister(offset, value); }
    void SendStatusBlock(const uint8_t* bytes, uint32_t length) override { fUnit.SendStatusBlock(bytes, length); }

   private:
    FirstGenerationUsbUnit& fUnit;
  };

  Port fPort{*this};
};

}  // namespace hardware
