#include "video/lib/firewire/FPGAConfigurations.h"

FPGAConfiguration* FPGAConfigurations() {
  static FPGAConfiguration table[kFPGAConfigurationCount] = {
      {0x0C3, UString(u"VxC3"), true},   {0x068, UString(u"Vx68"), false},  {0x0A8, UString(u"VxA8"), false},
      {0x044, UString(u"Vx44"), false},  {0x084, UString(u"Vx84"), false},  {0x050, UString(u"Vx50"), false},
      {0x090, UString(u"Vx90"), false},  {0x140, UString(u"Vx140"), false}, {0x180, UString(u"Vx180"), false},
      {0x280, UString(u"Vx280"), false},
  };
  return table;
}

int FindFPGAConfiguration(uint32_t bits) {
  const FPGAConfiguration* table = FPGAConfigurations();
  for (int i = 0; i < kFPGAConfigurationCount; ++i)
    if ((table[i].mask & bits) == bits) return i;
  return -1;
}
