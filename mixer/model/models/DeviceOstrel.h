// The older FireWire interface of type 4: 20 inputs, 4 buses, 22 outputs.
// Channels 0 to 3 are microphone inputs with a trim of 0 to 53 dB and a pad;
// channels 4 to 7 have boost and a reference level.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceOstrel : public DeviceLegacy {
 public:
  static constexpr float kMaxTrim = 53.0f;

  explicit DeviceOstrel(DeviceInfo info);

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  void CreateTrimValue(uint32_t channel) override;
};
