// IEEE 1394 cycle times: offset in bits 0-11 (0-3071), cycle count in bits
// 12-24 (0-7999) and seconds from bit 25, kept modulo 8; bits 28-31 are
// ignored on input and zero on output.
#pragma once

#include <cstdint>

namespace zarnfw {

uint32_t AddTimestamp(uint32_t x, uint32_t y);
// x - y.
uint32_t SubTimestamp(uint32_t x, uint32_t y);

}  // namespace zarnfw

// a - b in seconds, brought into -0.5 .. 0.5 (the seconds field counts
// modulo 8; callers clear it to compare within one second).
double CycleTimeDifference(uint32_t a, uint32_t b);
