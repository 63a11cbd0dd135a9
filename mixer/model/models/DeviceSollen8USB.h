// The older interface of type 9: 16 inputs, 4 buses, 12 outputs and 18 host
// inputs. Channels 0 to 7 have trim, phase, pad, phantom power and
// instrument mode; the trim moves in steps of 3 dB up to 48 dB.
#pragma once

#include "mixer/model/models/DeviceLorvakType.h"

class DeviceSollen8USB : public DeviceLorvakType {
 public:
  explicit DeviceSollen8USB(DeviceInfo info);

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool Supports(int code) override;
  void CreateTrimValue(uint32_t channel) override;
  float MaxTrimOfChannel(uint32_t channel) override;
};
