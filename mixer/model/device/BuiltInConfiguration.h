// A mixer configuration that a Device brings with it.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

struct BuiltInConfiguration {
  UString fName;
  int32_t fDeviceType = 0;
  uint8_t fIdentifier[16] = {};
};
