// The effects-mixer interface of type 14: 10 inputs, 8 mixes, 14 outputs;
// trims on every channel, no limiter set.
#pragma once

#include "mixer/model/tables/DeviceFX.h"

class DeviceZudovaDu3 : public DeviceFX {
 public:
  explicit DeviceZudovaDu3(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool HasMonitorConfiguration(int configuration) override;
  bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override;
  bool ChannelHasMeter(uint32_t channel, int flag, bool postFader) override;
  bool SquelchesMeterFloor(uint32_t channel, int flag) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
  bool FeatureAvailableNow(int n) override;

 protected:
  struct NoTable {};
  DeviceZudovaDu3(DeviceInfo info, NoTable);
};
