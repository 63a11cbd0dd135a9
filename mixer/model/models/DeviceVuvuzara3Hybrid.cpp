#include "mixer/model/models/DeviceVuvuzara3Hybrid.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceVuvuzara3Hybrid::DeviceVuvuzara3Hybrid(DeviceInfo info)
    : DeviceVuvuzara3(std::move(info), NoTable{}) {
  BuildValueTable();
}

uint32_t DeviceVuvuzara3Hybrid::FeatureMask() { return 0x70C5; }

bool DeviceVuvuzara3Hybrid::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features =
      channel <= 7 ? 0x1 | 0x200 | fx_model::kHybridMicFeatures | fx_model::kLineFeatures
                   : fx_model::kLineFeatures;
  return (features & bits) != 0;
}

void DeviceVuvuzara3Hybrid::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  if (channel <= 7)
    fx_model::SetRange(minimum, maximum, 0.0f, 53.0f);
  else
    fx_model::SetRange(minimum, maximum, 0.0f, 12.0f);
}
