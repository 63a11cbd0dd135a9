#include "mixer/model/models/DeviceTavrikmk2.h"

DeviceTavrikmk2::DeviceTavrikmk2(DeviceInfo info) : DeviceLegacy(std::move(info), 20, 4, 22, 0) {
  BuildValueTable();
  AddInputPrePostValue();
  AddHWFollowsConsoleValue();
}

bool DeviceTavrikmk2::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  return channel <= 7 && (bits & (16 | 32)) != 0;
}
