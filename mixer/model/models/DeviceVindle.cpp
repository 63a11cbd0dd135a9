#include "mixer/model/models/DeviceVindle.h"

#include "mixer/model/legacy/ValueLegacyTrim.h"

DeviceVindle::DeviceVindle(DeviceInfo info) : DeviceLegacy(std::move(info), 10, 4, 14, 0) {
  BuildValueTable();
  AddInputPrePostValue();
  AddHWFollowsConsoleValue();
}

bool DeviceVindle::ChannelHasFeature(uint32_t, uint32_t bits) { return (bits & (4 | 8)) != 0; }

float DeviceVindle::TrimTopOfChannel(uint32_t channel) {
  if (channel <= 1) return 24.0f;
  if (channel <= 7) return 18.0f;
  if (channel <= 9) return 12.0f;
  return 0.0f;
}

void DeviceVindle::CreateTrimValue(uint32_t channel) {
  auto* trim = new ValueLegacyTrim(this, BuildParamID(kInputProperty, channel, kInput, kInputTrim),
                                   1, 2, 0, int(channel));
  trim->SetMinimum(0.0f);
  trim->SetMaximum(TrimTopOfChannel(channel));
  InstallTrim(channel, trim);
}
