#include "mixer/model/models/DeviceVavaraZo3.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceVavaraZo3::DeviceVavaraZo3(DeviceInfo info) : DeviceFX(std::move(info), 28, 8, 30) {
  BuildValueTable();
}

uint32_t DeviceVavaraZo3::FeatureMask() { return 0x7065; }

bool DeviceVavaraZo3::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  uint32_t features = fx_model::kLineFeatures;
  if (channel <= 3)
    features |= 0x1 | 0x40;
  else if (channel <= 7)
    features |= 0x20;
  return (features & bits) != 0;
}

bool DeviceVavaraZo3::HasMonitorConfiguration(int configuration) {
  return fx_model::OffersSurroundConfigurations(configuration, false);
}

bool DeviceVavaraZo3::IsMonitorConfigurationOutput(int configuration, uint32_t output) {
  return fx_model::IsSurroundOutput(configuration, output, 0);
}

bool DeviceVavaraZo3::ChannelHasMeter(uint32_t channel, int flag, bool postFader) {
  return fx_model::HasInputMeter(channel, flag, postFader, 7, 27);
}

bool DeviceVavaraZo3::SquelchesMeterFloor(uint32_t channel, int) { return channel <= 7; }

void DeviceVavaraZo3::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  if (channel <= 3)
    fx_model::SetRange(minimum, maximum, 0.0f, 53.0f);
  else
    fx_model::SetRange(minimum, maximum, 0.0f, 12.0f);
}

bool DeviceVavaraZo3::FeatureAvailableNow(int n) {
  float rate = 0.0f;
  if (!CurrentSampleRate(&rate)) return false;
  return fx_model::AvailableAtRate(n, rate, fx_model::kAlways, fx_model::kBaseRate,
                                   fx_model::kBaseRate);
}
