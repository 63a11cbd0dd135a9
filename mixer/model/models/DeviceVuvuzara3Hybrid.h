// The hybrid edition of the type-13 interface (type 20): trims on every
// channel, and pad, phantom power and instrument trim on the preamplified
// inputs 0-7, whose trim spans 0 to 53 dB.
#pragma once

#include "mixer/model/models/DeviceVuvuzara3.h"

class DeviceVuvuzara3Hybrid : public DeviceVuvuzara3 {
 public:
  explicit DeviceVuvuzara3Hybrid(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
};
