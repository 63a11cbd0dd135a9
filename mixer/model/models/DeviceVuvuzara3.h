// The effects-mixer interface of type 13: 28 inputs, 8 mixes, 32 outputs.
// Channels 0-7 are the preamplified inputs with the limiter set; their gain
// is not a trim the console sets on this edition.
#pragma once

#include "mixer/model/tables/DeviceFX.h"

class DeviceVuvuzara3 : public DeviceFX {
 public:
  explicit DeviceVuvuzara3(DeviceInfo info);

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
  DeviceVuvuzara3(DeviceInfo info, NoTable);
};
