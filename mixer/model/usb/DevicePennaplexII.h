// The second USB interface model, type 23: 6 inputs, 4 mixes, 8 outputs, two
// host inputs, the analysis sources fixed to host inputs 0 and 1.
#pragma once

#include "mixer/model/usb/DevicePennaplexBase.h"

class DevicePennaplexII : public DevicePennaplexBase {
 public:
  explicit DevicePennaplexII(DeviceInfo info);
  // The second interface keeps no hardware presets.
  bool HasHardwarePresets() override { return false; }
};
