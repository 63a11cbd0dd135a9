#include "hardware/effectsmixer/UsbEffectsMixerUnit.h"

namespace hardware {

bool UsbEffectsMixerUnit::HasEffectsMixer(uint32_t productId) {
  return FirstGenerationUsbUnit::IsFirstGeneration(productId) && EffectsMixer::MixerProductOf(productId) != 0;
}

UsbEffectsMixerUnit::UsbEffectsMixerUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial,
                                         bool ownClock)
    : FirstGenerationUsbUnit(std::move(name), descriptor, serial) {
  const EffectsMixer::Model model = EffectsMixer::ModelOf(EffectsMixer::MixerProductOf(descriptor.idProduct));
  // The frame is handed whole (from its device count): every frame is a
  // device packet to the host, no mark needed.
  MixerPort::FrameFormat frames;
  frames.messageByte = kMessageByte;
  frames.meterOffset = model.meterOffset + kMeterShift;
  frames.markDevicePacket = false;
  StartMixer(fPort, model, frames, ownClock);
  EffectsMixer& mixer = Mixer();
  SetBlockHandler([&mixer](uint32_t address, const uint8_t* bytes, uint32_t length) {
    if (address != EffectsMixer::kMessagePort32) return true;
    return mixer.TakeMessage(bytes, length);
  });
  SetWriteHook([&mixer](uint32_t offset, uint32_t value) {
    if (EffectsMixer::Watches(offset)) mixer.RegisterWritten(offset, value);
  });
  SetFrameHooks(mixer.Hooks());
}

UsbEffectsMixerUnit::~UsbEffectsMixerUnit() {
  StopClock();
  SetBlockHandler(nullptr);
  SetWriteHook(nullptr);
  SetFrameHooks(FrameHooks());
  EndMixer();
}

}  // namespace hardware
