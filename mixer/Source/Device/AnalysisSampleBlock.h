// The block of analysis samples a core device hands to the EQ analysis: a
// count of valid bytes per channel area, then two areas of packed 3-byte
// samples (first and second analysis channel).
#pragma once

#include <cstdint>

struct AnalysisSampleBlock {
  uint32_t fCount;
  uint8_t fFirst[192];
  uint8_t fSecond[192];
};
static_assert(sizeof(AnalysisSampleBlock) == 388);
