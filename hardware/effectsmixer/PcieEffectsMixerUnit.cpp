#include "hardware/effectsmixer/PcieEffectsMixerUnit.h"

namespace hardware {

uint32_t PcieEffectsMixerUnit::RateCodeOf(uint32_t hz) {
  constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
  for (uint32_t code = 0; code < 6; ++code)
    if (kRates[code] == hz) return code;
  return 1;
}

PcieEffectsMixerUnit::PcieEffectsMixerUnit(std::string name, const Identity& identity, uint64_t serial,
                                           uint32_t firmware, bool ownClock)
    : ThunderboltUnit(std::move(name), identity, serial, firmware) {
  const EffectsMixer::Model model = EffectsMixer::ModelOf(EffectsMixer::MixerProductOf(identity.subsystemId));
  // The data area is the FireWire payload's twin, byte 0 the timecode
  // word's: no device-packet mark (the host takes every frame).
  MixerPort::FrameFormat frames;
  frames.messageByte = EffectsMixer::kMessageByte;
  frames.meterOffset = model.meterOffset;
  frames.markDevicePacket = false;
  StartMixer(fPort, model, frames, ownClock);
  EffectsMixer& mixer = Mixer();
  SetBlockHandler([&mixer](uint32_t address, const uint8_t* bytes, uint32_t length) {
    if (address != EffectsMixer::kMessagePort32) return true;
    return mixer.TakeMessage(bytes, length);
  });
  SetWriteHook([&mixer](uint32_t address, uint32_t value) {
    if (address < kRegisterBase || address - kRegisterBase >= kRegisterSpan) return;
    if (EffectsMixer::Watches(address - kRegisterBase)) mixer.RegisterWritten(address - kRegisterBase, value);
  });
  SetFrameLayout([&mixer](uint32_t rate) { return mixer.LayoutFor(RateCodeOf(rate)); });
  SetFrameHooks(mixer.Hooks());
}

PcieEffectsMixerUnit::~PcieEffectsMixerUnit() {
  StopClock();
  SetBlockHandler(nullptr);
  SetWriteHook(nullptr);
  SetFrameHooks(FrameHooks());
  SetFrameLayout(nullptr);
  EndMixer();
}

}  // namespace hardware
