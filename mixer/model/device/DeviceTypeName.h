// The model name of an interface type (the device type of a DeviceInfo);
// an empty text for the types without a model.
#pragma once

#include <cstdint>

class UString;

UString DeviceTypeName(int32_t type);
