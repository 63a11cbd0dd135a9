// SMPTE timecode and frame counts: non-drop-frame at the rounded-up
// nominal rate, drop-frame at 29.97 (two frame numbers dropped each minute
// but every tenth) and 59.94 (four).
#pragma once

#include <cstdint>

// Plain numbers, not BCD.
struct TimeCodeTime {
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t frames;
};
static_assert(sizeof(TimeCodeTime) == 4);

// The rate code the configuration stores with a timecode offset.
using TCOffsetRate = uint32_t;

struct TCOffset {
  TCOffsetRate rate;
  TimeCodeTime time;
};
static_assert(sizeof(TCOffset) == 8);

// Above 30 frames a second (50, 59.94, 60) the frames value counts frame
// pairs, as FramesToTimeCode gives it: the first frame of the pair, or with
// the second-frame flag the second, so that a frame count comes back from
// its timecode at every rate.
uint32_t TimeCodeToFrames(double rate, bool dropFrame, const TimeCodeTime& time);
uint32_t TimeCodeToFrames(double rate, bool dropFrame, const TimeCodeTime& time, bool secondFrame);
// Answers the second-frame flag for rates above 30 (the frames value is
// halved there).
bool FramesToTimeCode(uint32_t frames, double rate, bool dropFrame, TimeCodeTime& time);
uint32_t TCOffsetToFrames(const TCOffset& offset, double rate, bool dropFrame);
void TimeCodeTimeToTCOffset(const TimeCodeTime& time, TCOffsetRate rate, TCOffset& offset);
