#include "mixer/model/models/DeviceTavrikmk3Hybrid.h"

#include "mixer/model/models/FXModelAnswers.h"

DeviceTavrikmk3Hybrid::DeviceTavrikmk3Hybrid(DeviceInfo info)
    : DeviceTavrikmk3(std::move(info), NoTable{}) {
  BuildValueTable();
}

uint32_t DeviceTavrikmk3Hybrid::FeatureMask() { return 0x70C5; }

bool DeviceTavrikmk3Hybrid::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features = channel <= 1
                                ? 0x1 | fx_model::kHybridMicFeatures | fx_model::kLineFeatures
                                : fx_model::kLineFeatures;
  return (features & bits) != 0;
}
