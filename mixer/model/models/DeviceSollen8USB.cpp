#include "mixer/model/models/DeviceSollen8USB.h"

#include "mixer/model/legacy/ValueLegacyTrimSollen8USB.h"

DeviceSollen8USB::DeviceSollen8USB(DeviceInfo info) : DeviceLorvakType(std::move(info), 16, 4, 12, 18) {
  BuildValueTable();
  AdjustValueTable();
}

bool DeviceSollen8USB::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  return channel <= 7 && (bits & (4 | 8 | 64 | 128 | 512)) != 0;
}

bool DeviceSollen8USB::Supports(int code) { return code == 5 || code == 8; }

void DeviceSollen8USB::CreateTrimValue(uint32_t channel) {
  auto* trim = new ValueLegacyTrimSollen8USB(
      this, BuildParamID(kInputProperty, channel, kInput, kInputTrim), 1, 2, 0, int(channel));
  trim->SetMinimum(0.0f);
  trim->SetMaximum(MaxTrimOfChannel(channel));
  InstallTrim(channel, trim);
}

float DeviceSollen8USB::MaxTrimOfChannel(uint32_t channel) {
  if (channel <= 15) return 48.0f;
  return 0.0f;
}
