// The A/V sync arithmetic on the video device's 120 MHz clock, whose 32-bit
// tick count wraps about every 36 seconds: the target time at which the
// video's first frame is shown, and how much of the period a target falls
// into.
#pragma once

#include <cstdint>

namespace avsync {

inline constexpr uint64_t kDeviceClockHz = 120'000'000;

// `time` plus `frames` samples at `rate` in device ticks, on the wrapping
// 32-bit clock. The product is taken in 64 bits: frames x 120,000,000
// passes 32 bits from 36 frames on. A rate of 0 adds nothing.
uint32_t TargetTime(uint32_t time, uint32_t frames, uint32_t rate);

struct DelayStep {
  // The target falls into this period (or has passed).
  bool reached = false;
  // What the delay count grows by: the samples of the period before the
  // target when reached, else the whole period.
  uint32_t frames = 0;
};

// One period of counting towards `target`, the period's device clock time
// `clock`: the target less the stream's latency (`latencyFrames`: both
// extra latencies and a buffer) is that many samples after the period. A
// target already past counts as now, so the count ends instead of waiting
// for the clock to wrap.
DelayStep CountDelay(uint32_t target, uint32_t clock, uint32_t latencyFrames, uint32_t bufferFrames, double rate);

}  // namespace avsync
