#include "video/lib/TimeCode.h"

#include <cmath>

namespace {

// Frames per 100 seconds at the counting rate, and what follows from it.
struct Counting {
  Counting(double rate, bool dropFrame)
      : base(dropFrame ? static_cast<uint32_t>(std::floor(rate * 100.0))
                       : static_cast<uint32_t>(std::ceil(rate)) * 100),
        nominal((base + 50) / 100),
        perTenMinutes(6 * base),
        perMinute(perTenMinutes / 10),
        perHour(36 * base),
        perTenHours(360 * base) {}
  uint32_t base;
  uint32_t nominal;
  uint32_t perTenMinutes;
  uint32_t perMinute;
  uint32_t perHour;
  uint32_t perTenHours;
};

// Integer division where a zero divisor (rate 0) gives 0.
uint32_t Div(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }
uint32_t Mod(uint32_t a, uint32_t b) { return b == 0 ? 0 : a % b; }

// Above 30 frames a second a timecode counts frame pairs: its frames
// field is half the frame count, the second frame of a pair told apart by
// a flag of its own.
bool CountsPairs(double rate) { return rate > 30.0 && std::fabs(rate - 30.0) > 0.02; }

}  // namespace

uint32_t TimeCodeToFrames(double rate, bool dropFrame, const TimeCodeTime& time) {
  return TimeCodeToFrames(rate, dropFrame, time, false);
}

uint32_t TimeCodeToFrames(double rate, bool dropFrame, const TimeCodeTime& time, bool secondFrame) {
  const Counting c(rate, dropFrame);
  const uint32_t frames = CountsPairs(rate) ? 2u * time.frames + (secondFrame ? 1u : 0u) : time.frames;
  return frames + time.seconds * c.nominal + (time.minutes % 10) * c.perMinute +
         (time.minutes / 10 + 6 * time.hours) * c.perTenMinutes;
}

bool FramesToTimeCode(uint32_t frames, double rate, bool dropFrame, TimeCodeTime& time) {
  const Counting c(rate, dropFrame);
  uint32_t hours = 10 * Div(frames, c.perTenHours);
  uint32_t left = Mod(frames, c.perTenHours);
  hours += Div(left, c.perHour);
  left = Mod(left, c.perHour);
  if (hours > 23) hours -= 24;

  const uint32_t minuteTens = Div(left, c.perTenMinutes);
  left -= minuteTens * c.perTenMinutes;
  uint32_t minuteUnits;
  if (dropFrame) {
    uint32_t dropped = c.nominal <= 30 ? 2 : 4;
    if (left < dropped) dropped = 0;
    minuteUnits = Div(left - dropped, c.perMinute);
  } else {
    minuteUnits = Div(left, c.perMinute);
  }
  left -= minuteUnits * c.perMinute;

  const uint32_t seconds = Div(left, 10 * c.nominal) * 10 + Div(Mod(left, 10 * c.nominal), c.nominal);
  uint32_t frameCount = Mod(Mod(left, 10 * c.nominal), c.nominal);

  bool secondFrame = false;
  if (CountsPairs(rate)) {
    secondFrame = (frameCount & 1) != 0;
    frameCount /= 2;
  }
  time.hours = static_cast<uint8_t>(hours);
  time.minutes = static_cast<uint8_t>(10 * minuteTens + minuteUnits);
  time.seconds = static_cast<uint8_t>(seconds);
  time.frames = static_cast<uint8_t>(frameCount);
  return secondFrame;
}

uint32_t TCOffsetToFrames(const TCOffset& offset, double rate, bool dropFrame) {
  return TimeCodeToFrames(rate, dropFrame, offset.time);
}

void TimeCodeTimeToTCOffset(const TimeCodeTime& time, TCOffsetRate rate, TCOffset& offset) {
  offset.rate = rate;
  offset.time = time;
}
