#include "mixer/model/models/DeviceZudovaDu3Hybrid.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceZudovaDu3Hybrid::DeviceZudovaDu3Hybrid(DeviceInfo info)
    : DeviceZudovaDu3(std::move(info), NoTable{}) {
  BuildValueTable();
}

uint32_t DeviceZudovaDu3Hybrid::FeatureMask() { return 0x70C4; }

bool DeviceZudovaDu3Hybrid::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features = channel <= 1
                                ? 0x200 | fx_model::kHybridMicFeatures | fx_model::kLineFeatures
                                : fx_model::kLineFeatures;
  return (features & bits) != 0;
}

void DeviceZudovaDu3Hybrid::GetTrimRange(uint32_t channel, float* minimum, float* maximum,
                                         bool instrument) {
  if (channel <= 1)
    fx_model::SetRange(minimum, maximum, 0.0f, instrument ? 32.0f : 60.0f);
  else
    DeviceZudovaDu3::GetTrimRange(channel, minimum, maximum, instrument);
}
