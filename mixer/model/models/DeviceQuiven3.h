// The older FireWire interfaces of types 10 and 11 (one class; the type
// number tells them apart): 32 inputs, 16 buses, 32 outputs, none of the
// optional input parameters. Their mixes follow the core device's output
// strips.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceQuiven3 : public DeviceLegacy {
 public:
  explicit DeviceQuiven3(DeviceInfo info);

  bool Supports(int code) override;
};
