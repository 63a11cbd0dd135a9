// The PCI card (type 19): 96 inputs, 48 buses, 96 outputs and 96 host
// inputs. Every input has a mute and a trim whose hardware number runs from
// 64 to 255 (shown as 0 to 12 dB); the mix layout follows the core device's
// output strips, each bus tied to the output pair 2·b.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceKQR : public DeviceLegacy {
 public:
  static constexpr uint32_t kFeatureMask = 0x18106;
  static constexpr float kTrimMinimum = 64.0f;
  static constexpr float kTrimMaximum = 255.0f;

  explicit DeviceKQR(DeviceInfo info);

  void ScopeInputValues(Value** left, Value** right) override;
  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool Supports(int code) override;
  bool EnablesDeviceMenuCommands() override;
  void CreateTrimValue(uint32_t channel) override;

 private:
  void AddCardValues();
};
