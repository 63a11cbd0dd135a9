// Picks the effects-mixer model of an interface by its device type.
#pragma once

#include <memory>

#include "mixer/model/tables/DeviceFX.h"

// The model of the interface's type; null for a type without the effects
// mixer.
std::unique_ptr<DeviceFX> CreateDeviceFX(DeviceInfo info);
