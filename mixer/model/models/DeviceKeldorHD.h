// The older FireWire interface of type 3: 18 inputs, 4 buses, 22 outputs,
// with none of the optional input parameters.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceKeldorHD : public DeviceLegacy {
 public:
  explicit DeviceKeldorHD(DeviceInfo info);
};
