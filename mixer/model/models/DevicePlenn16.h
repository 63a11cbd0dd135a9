// The effects-mixer interface of type 22: 16 inputs, 8 mixes, 14 outputs,
// without reverb, talkback, signal generator or monitor configurations.
// Each mix is tied to one output bus: its bus assignment is a constant.
#pragma once

#include "mixer/model/tables/DeviceFX.h"

class DevicePlenn16 : public DeviceFX {
 public:
  // The assignment of the last mix.
  static constexpr float kLastMixAssignment = 254.0f;

  explicit DevicePlenn16(DeviceInfo info);

  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool Supports(int code) override;
  bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override;
  bool ChannelHasMeter(uint32_t channel, int flag, bool postFader) override;
  bool SquelchesMeterFloor(uint32_t channel, int flag) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
  bool FeatureAvailableNow(int n) override;

 private:
  void FixBusAssignments();
};
