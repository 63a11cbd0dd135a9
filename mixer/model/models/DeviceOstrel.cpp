#include "mixer/model/models/DeviceOstrel.h"

#include "mixer/model/legacy/ValueLegacyTrim.h"

DeviceOstrel::DeviceOstrel(DeviceInfo info) : DeviceLegacy(std::move(info), 20, 4, 22, 0) {
  BuildValueTable();
  AddInputPrePostValue();
  AddHWFollowsConsoleValue();
}

bool DeviceOstrel::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  if (channel <= 3) return (bits & (4 | 64)) != 0;
  if (channel <= 7) return (bits & (16 | 32)) != 0;
  return false;
}

void DeviceOstrel::CreateTrimValue(uint32_t channel) {
  auto* trim = new ValueLegacyTrim(this, BuildParamID(kInputProperty, channel, kInput, kInputTrim),
                                   1, 2, 0, int(channel));
  trim->SetMinimum(0.0f);
  trim->SetMaximum(kMaxTrim);
  InstallTrim(channel, trim);
}
