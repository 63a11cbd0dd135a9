// The meter block a core device fills for its Device: a byte count, then two
// blocks of 192 bytes.
#pragma once

#include <cstdint>

struct MeterBlockRecord {
  uint32_t fCount = 0;
  uint8_t fBlocks[2][192] = {};
};
static_assert(sizeof(MeterBlockRecord) == 388);
