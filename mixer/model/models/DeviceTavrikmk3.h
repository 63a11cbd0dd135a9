// The effects-mixer interface of type 12: 28 inputs, 8 mixes, 30 outputs.
// Channels 0 and 1 are the microphone inputs with the limiter set and the
// widest trim; channels 10 and up are line inputs.
#pragma once

#include "mixer/model/tables/DeviceFX.h"

class DeviceTavrikmk3 : public DeviceFX {
 public:
  explicit DeviceTavrikmk3(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool HasMonitorConfiguration(int configuration) override;
  bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override;
  bool ChannelHasMeter(uint32_t channel, int flag, bool postFader) override;
  bool SquelchesMeterFloor(uint32_t channel, int flag) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
  bool FeatureAvailableNow(int n) override;

 protected:
  // For a model built on this one: the counts only; the derived constructor
  // builds the table with its own answers.
  struct NoTable {};
  DeviceTavrikmk3(DeviceInfo info, NoTable);
};
