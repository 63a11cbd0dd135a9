// The console's default names of mixes and buses, until the console shell's
// bus names land: the localised word and the number counted from 1.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

class BusNames {
 public:
  // "Mix" (localised), a blank and b + 1.
  static UString MakeDefaultName(uint32_t b);
  // "Bus" (localised), a blank and m + 1.
  static UString MakeDefaultBusName(uint32_t m);
};
