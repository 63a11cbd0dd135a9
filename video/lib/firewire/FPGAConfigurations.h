// The FPGA configurations the FireWire engine loads: the first entry whose
// mask holds every bit a format needs names the file to load from the
// resources folder; the flag marks the entries the engine has used.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

struct FPGAConfiguration {
  uint32_t mask;
  UString name;
  bool marked;
};

inline constexpr int kFPGAConfigurationCount = 10;
// The table, entry 0 marked at load.
FPGAConfiguration* FPGAConfigurations();
// The first entry whose mask contains all the bits, or -1.
int FindFPGAConfiguration(uint32_t bits);
