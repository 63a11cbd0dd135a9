#include "asio/pcivideo/AVSyncTiming.h"

namespace avsync {

uint32_t TargetTime(uint32_t time, uint32_t frames, uint32_t rate) {
  if (rate == 0) return time;
  const uint64_t ticks = static_cast<uint64_t>(frames) * kDeviceClockHz / rate;
  return time + static_cast<uint32_t>(ticks);
}

DelayStep CountDelay(uint32_t target, uint32_t clock, uint32_t latencyFrames, uint32_t bufferFrames, double rate) {
  DelayStep step;
  if (rate <= 0) {
    step.reached = true;
    return step;
  }
  const double ticksPerSample = static_cast<double>(kDeviceClockHz) / rate;
  const auto latencyTicks = static_cast<uint32_t>(static_cast<int64_t>(latencyFrames * ticksPerSample));
  // The distance on the wrapping clock, signed: behind the clock is past.
  const auto ahead = static_cast<int32_t>(target - latencyTicks - clock);
  const double samples = ahead > 0 ? ahead / ticksPerSample : 0.0;
  if (static_cast<double>(bufferFrames) > samples) {
    step.reached = true;
    step.frames = static_cast<uint32_t>(samples);
  } else {
    step.frames = bufferFrames;
  }
  return step;
}

}  // namespace avsync
