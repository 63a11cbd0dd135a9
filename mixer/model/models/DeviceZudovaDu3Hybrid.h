// The hybrid edition of the type-14 interface (type 16): pad, phantom power
// and instrument trim on inputs 0 and 1, whose trim spans 0 to 60 dB and
// whose instrument trim 0 to 32 dB.
#pragma once

#include "mixer/model/models/DeviceZudovaDu3.h"

class DeviceZudovaDu3Hybrid : public DeviceZudovaDu3 {
 public:
  explicit DeviceZudovaDu3Hybrid(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
};
