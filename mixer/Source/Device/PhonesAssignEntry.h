// One entry of an interface's phones menu.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

struct PhonesAssignEntry {
  UString fName;
  // The code passed back to CoreDevice::SetPhonesAssign; 255 follows the
  // active mix.
  int32_t fValue = 0;
  bool fSelected = false;
};
