// Picks the model of an older FireWire or PCI interface by its device type.
#pragma once

#include <memory>

#include "mixer/model/tables/DeviceLegacy.h"

// The model of the interface's type; null for a type that is not one of the
// older interfaces.
std::unique_ptr<DeviceLegacy> CreateDeviceLegacy(DeviceInfo info);
