// The older FireWire interface of type 2: 20 inputs, 4 buses, 22 outputs.
// Channels 0 to 7 have boost and a reference level; no input has a trim.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceTavrikmk2 : public DeviceLegacy {
 public:
  explicit DeviceTavrikmk2(DeviceInfo info);

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
};
