// The older FireWire interface of type 8: 16 inputs, 4 buses, 12 outputs,
// with none of the optional input parameters.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceSollen8 : public DeviceLegacy {
 public:
  explicit DeviceSollen8(DeviceInfo info);
};
