// The first USB interface model, type 17: 6 inputs, 5 mixes, 8 outputs.
#pragma once

#include "mixer/model/usb/DevicePennaplexBase.h"

class DevicePennaplex : public DevicePennaplexBase {
 public:
  explicit DevicePennaplex(DeviceInfo info);
};
