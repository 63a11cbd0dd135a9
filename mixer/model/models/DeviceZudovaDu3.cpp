#include "mixer/model/models/DeviceZudovaDu3.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceZudovaDu3::DeviceZudovaDu3(DeviceInfo info, NoTable) : DeviceFX(std::move(info), 10, 8, 14) {}

DeviceZudovaDu3::DeviceZudovaDu3(DeviceInfo info) : DeviceZudovaDu3(std::move(info), NoTable{}) {
  BuildValueTable();
}

uint32_t DeviceZudovaDu3::FeatureMask() { return 0x7004; }

bool DeviceZudovaDu3::ChannelHasFeature(uint32_t, uint32_t bits) {
  return (fx_model::kLineFeatures & bits) != 0;
}

bool DeviceZudovaDu3::HasMonitorConfiguration(int configuration) {
  return fx_model::OffersSurroundConfigurations(configuration, true);
}

bool DeviceZudovaDu3::IsMonitorConfigurationOutput(int configuration, uint32_t output) {
  return fx_model::IsSurroundOutput(configuration, output, 2);
}

bool DeviceZudovaDu3::ChannelHasMeter(uint32_t channel, int flag, bool postFader) {
  return fx_model::HasInputMeter(channel, flag, postFader, 7, 27);
}

bool DeviceZudovaDu3::SquelchesMeterFloor(uint32_t channel, int) { return channel <= 7; }

void DeviceZudovaDu3::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  if (channel <= 1)
    fx_model::SetRange(minimum, maximum, 0.0f, 24.0f);
  else if (channel <= 7)
    fx_model::SetRange(minimum, maximum, -96.0f, 22.0f);
  else
    fx_model::SetRange(minimum, maximum, 0.0f, 12.0f);
}

bool DeviceZudovaDu3::FeatureAvailableNow(int n) {
  float rate = 0.0f;
  if (!CurrentSampleRate(&rate)) return false;
  return fx_model::AvailableAtRate(n, rate, fx_model::kAlways, fx_model::kBaseRate,
                                   fx_model::kBelowQuadRate);
}
