// The hybrid editions of the type-12 interface (types 18 and 24): the same
// counts, trims and rules, with pad and phantom power on the microphone
// inputs 0 and 1.
#pragma once

#include "mixer/model/models/DeviceTavrikmk3.h"

class DeviceTavrikmk3Hybrid : public DeviceTavrikmk3 {
 public:
  explicit DeviceTavrikmk3Hybrid(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
};
