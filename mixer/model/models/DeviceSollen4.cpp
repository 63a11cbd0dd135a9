#include "mixer/model/models/DeviceSollen4.h"

DeviceSollen4::DeviceSollen4(DeviceInfo info) : DeviceLorvakType(std::move(info), 6, 4, 8, 8) {
  BuildValueTable();
  AdjustValueTable();
}

bool DeviceSollen4::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  if ((bits & (4 | 8)) != 0) return true;
  return channel <= 3 && (bits & (64 | 128 | 512)) != 0;
}

float DeviceSollen4::MaxTrimOfChannel(uint32_t channel) {
  if (channel <= 3) return 60.0f;
  if (channel <= 5) return 12.0f;
  return 0.0f;
}
