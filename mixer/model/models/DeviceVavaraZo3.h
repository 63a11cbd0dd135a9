// The effects-mixer interface of type 15: 28 inputs, 8 mixes, 30 outputs.
// Inputs 0-3 have pad and the limiter set, inputs 4-7 a reference level;
// its monitor configurations start at the main outputs and it has no
// separate stereo configuration.
#pragma once

#include "mixer/model/tables/DeviceFX.h"

class DeviceVavaraZo3 : public DeviceFX {
 public:
  explicit DeviceVavaraZo3(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool HasMonitorConfiguration(int configuration) override;
  bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override;
  bool ChannelHasMeter(uint32_t channel, int flag, bool postFader) override;
  bool SquelchesMeterFloor(uint32_t channel, int flag) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
  bool FeatureAvailableNow(int n) override;
};
