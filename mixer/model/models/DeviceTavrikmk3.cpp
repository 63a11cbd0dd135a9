#include "mixer/model/models/DeviceTavrikmk3.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceTavrikmk3::DeviceTavrikmk3(DeviceInfo info, NoTable) : DeviceFX(std::move(info), 28, 8, 30) {}

DeviceTavrikmk3::DeviceTavrikmk3(DeviceInfo info) : DeviceTavrikmk3(std::move(info), NoTable{}) {
  BuildValueTable();
}

uint32_t DeviceTavrikmk3::FeatureMask() { return 0x7005; }

bool DeviceTavrikmk3::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features = channel <= 1 ? 0x1 | fx_model::kLineFeatures : fx_model::kLineFeatures;
  return (features & bits) != 0;
}

bool DeviceTavrikmk3::HasMonitorConfiguration(int configuration) {
  return fx_model::OffersSurroundConfigurations(configuration, true);
}

bool DeviceTavrikmk3::IsMonitorConfigurationOutput(int configuration, uint32_t output) {
  return fx_model::IsSurroundOutput(configuration, output, 2);
}

bool DeviceTavrikmk3::ChannelHasMeter(uint32_t channel, int flag, bool postFader) {
  return fx_model::HasInputMeter(channel, flag, postFader, 1, 27);
}

bool DeviceTavrikmk3::SquelchesMeterFloor(uint32_t channel, int) { return channel <= 9; }

void DeviceTavrikmk3::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  if (channel <= 1)
    fx_model::SetRange(minimum, maximum, 0.0f, 53.0f);
  else if (channel <= 9)
    fx_model::SetRange(minimum, maximum, -96.0f, 22.0f);
  else
    fx_model::SetRange(minimum, maximum, 0.0f, 12.0f);
}

bool DeviceTavrikmk3::FeatureAvailableNow(int n) {
  float rate = 0.0f;
  if (!CurrentSampleRate(&rate)) return false;
  return fx_model::AvailableAtRate(n, rate, fx_model::kBelowQuadRate, fx_model::kBaseRate,
                                   fx_model::kBelowQuadRate);
}
