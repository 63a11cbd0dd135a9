#include "mixer/model/models/DeviceVuvuzara3.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceVuvuzara3::DeviceVuvuzara3(DeviceInfo info, NoTable) : DeviceFX(std::move(info), 28, 8, 32) {}

DeviceVuvuzara3::DeviceVuvuzara3(DeviceInfo info) : DeviceVuvuzara3(std::move(info), NoTable{}) {
  BuildValueTable();
}

uint32_t DeviceVuvuzara3::FeatureMask() { return 0x7005; }

bool DeviceVuvuzara3::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features =
      channel <= 7 ? 0x1 | (fx_model::kLineFeatures & ~0x4u) : fx_model::kLineFeatures;
  return (features & bits) != 0;
}

bool DeviceVuvuzara3::HasMonitorConfiguration(int configuration) {
  return fx_model::OffersSurroundConfigurations(configuration, true);
}

bool DeviceVuvuzara3::IsMonitorConfigurationOutput(int configuration, uint32_t output) {
  return fx_model::IsSurroundOutput(configuration, output, 2);
}

bool DeviceVuvuzara3::ChannelHasMeter(uint32_t channel, int flag, bool postFader) {
  return fx_model::HasInputMeter(channel, flag, postFader, 7, 27);
}

bool DeviceVuvuzara3::SquelchesMeterFloor(uint32_t channel, int) { return channel <= 7; }

void DeviceVuvuzara3::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  if (channel <= 7)
    fx_model::SetRange(minimum, maximum, -96.0f, 22.0f);
  else
    fx_model::SetRange(minimum, maximum, 0.0f, 12.0f);
}

bool DeviceVuvuzara3::FeatureAvailableNow(int n) {
  float rate = 0.0f;
  if (!CurrentSampleRate(&rate)) return false;
  return fx_model::AvailableAtRate(n, rate, fx_model::kBelowQuadRate, fx_model::kBaseRate,
                                   fx_model::kBaseRate);
}
