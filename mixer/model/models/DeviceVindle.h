// The older FireWire interface of type 7: 10 inputs, 4 buses, 14 outputs.
// Every input has a trim and a phase switch; the trim reaches 24 dB on
// channels 0-1, 18 dB on 2-7 and 12 dB on 8-9.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceVindle : public DeviceLegacy {
 public:
  explicit DeviceVindle(DeviceInfo info);

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  void CreateTrimValue(uint32_t channel) override;

  // The top of the channel's trim range in dB.
  static float TrimTopOfChannel(uint32_t channel);
};
