// Rate and time arithmetic that every stream engine shares: sample-rate
// codes, bus time words, 16.16 tick counts and FixedPoint64 cycle counts.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/FixedPoint64.h"

namespace stream_units {

constexpr int32_t kCyclesPerSecond = 8000;
constexpr int32_t kOffsetsPerCycle = 3072;
// One bus cycle in 16.16 offset ticks.
constexpr int64_t kTicksPerCycle = 0x0C000000;
// The cycle field of a bus time word wraps at 8000 cycles of 4096.
constexpr uint32_t kCycleFieldWrap = 8000u * 4096u;

}  // namespace stream_units

// 44100, 48000, 88200, 96000, 176400 or 192000 Hz for codes 0 to 5; 0 Hz
// for any other code.
uint32_t RateFromCode(int32_t rateCode);
// 1 for codes 0 and 1, 2 for codes 2 and 3, 4 for codes 4 and 5 (1 for
// any other code, so no caller divides by 0).
uint32_t RateMultiplierFromCode(int32_t rateCode);

// A number of cycles as 16.16 ticks (the integer part of the product).
int32_t CyclesToTicks(FixedPoint64 cycles);
// {bus time word, 16.16 ticks} as cycles: (word >> 12) + ticks / 0x0C000000.
FixedPoint64 BusTimeToCycles(uint32_t word, int32_t ticks);
// Count + offset / 3072 of a bus time word's cycle and offset fields.
FixedPoint64 BusWordToCycles(uint32_t word);
// A cycle difference folded modulo 8000 into -4000 .. +4000.
FixedPoint64 WrapCycles(FixedPoint64 difference);

// The window into which measured frame periods are clamped for n frames
// per packet: from 95 % of 44.1 kHz to 104.5 % of 48 kHz, scaled by n / 8.
struct TickWindow {
  int32_t maxTicksPerFrame;
  int32_t minTicksPerFrame;
  // Below the minimum gives the minimum, above the maximum the maximum.
  int32_t Clamp(int32_t ticks) const {
    if (ticks < minTicksPerFrame) return minTicksPerFrame;
    return ticks > maxTicksPerFrame ? maxTicksPerFrame : ticks;
  }
};
TickWindow ComputeTickWindow(int32_t framesPerPacket);
