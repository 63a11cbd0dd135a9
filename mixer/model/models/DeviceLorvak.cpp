#include "mixer/model/models/DeviceLorvak.h"

DeviceLorvak::DeviceLorvak(DeviceInfo info) : DeviceLorvakType(std::move(info), 6, 4, 8, 8) {
  BuildValueTable();
  AdjustValueTable();
}

bool DeviceLorvak::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  if ((bits & (4 | 8)) != 0) return true;
  return channel <= 1 && (bits & (64 | 128 | 512)) != 0;
}

float DeviceLorvak::MaxTrimOfChannel(uint32_t channel) {
  if (channel <= 1) return 60.0f;
  if (channel <= 3) return 22.0f;
  if (channel <= 5) return 12.0f;
  return 0.0f;
}
