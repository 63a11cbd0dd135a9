// The older FireWire interface of type 21: 6 inputs, 4 buses, 8 outputs and
// 8 host inputs. Every input has a trim and a phase switch; channels 0 to 3
// are microphone and instrument inputs with pad, phantom power and
// instrument mode.
#pragma once

#include "mixer/model/models/DeviceLorvakType.h"

class DeviceSollen4 : public DeviceLorvakType {
 public:
  explicit DeviceSollen4(DeviceInfo info);

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  float MaxTrimOfChannel(uint32_t channel) override;
};
