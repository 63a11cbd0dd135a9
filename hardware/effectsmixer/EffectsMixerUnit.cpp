#include "hardware/effectsmixer/EffectsMixerUnit.h"

namespace hardware {

bool EffectsMixerUnit::HasEffectsMixer(uint32_t productId) {
  return productId == 21 || productId == 23 || productId == 25 || productId == 27;
}

FireWireUnit::Profile EffectsMixerUnit::MakeProfile(EffectsMixerUnit* self) {
  Profile profile;
  profile.layoutFor = [self](uint32_t rateCode) { return self->Mixer().LayoutFor(rateCode); };
  // Clock code 2 in bits 0-4 of the configuration word: the host's stream
  // (which the host also sends for SMPTE).
  profile.hostClockMask = 0x1F;
  profile.hostClockCode = 2;
  return profile;
}

EffectsMixerUnit::EffectsMixerUnit(std::string name, const ConfigRom::Fields& fields, bool ownClock)
    : FireWireUnit(std::move(name), fields, MakeProfile(this)) {
  const EffectsMixer::Model model = EffectsMixer::ModelOf(fields.softwareVersion);
  // The payload after the frame's timestamp: the message byte at 2, byte 0
  // marked as a device packet.
  MixerPort::FrameFormat frames;
  frames.messageByte = EffectsMixer::kMessageByte;
  frames.meterOffset = model.meterOffset;
  frames.markDevicePacket = true;
  StartMixer(fPort, model, frames, ownClock);
  EffectsMixer& mixer = Mixer();
  SetBlockHandler([&mixer](uint64_t address, const uint8_t* bytes, uint32_t length) {
    if ((address & 0xFFFFFFFFFFFFull) != EffectsMixer::kMessagePort) return false;
    return mixer.TakeMessage(bytes, length);
  });
  for (uint32_t offset : {EffectsMixer::kStreamCondition, EffectsMixer::kPanelCommand, EffectsMixer::kAssignment,
                          EffectsMixer::kPresetCommand, EffectsMixer::kMainConfigWord})
    SetWriteHook(offset, [&mixer](FireWireUnit&, uint32_t at, uint32_t value) { mixer.RegisterWritten(at, value); });
  SetFrameHooks(mixer.Hooks());
}

EffectsMixerUnit::~EffectsMixerUnit() {
  StopClock();
  SetBlockHandler(nullptr);
  SetFrameHooks(FrameHooks());
  for (uint32_t offset : {EffectsMixer::kStreamCondition, EffectsMixer::kPanelCommand, EffectsMixer::kAssignment,
                          EffectsMixer::kPresetCommand, EffectsMixer::kMainConfigWord})
    SetWriteHook(offset, nullptr);
  EndMixer();
}

}  // namespace hardware
