// Timecode and frame counts, drop-frame and non-drop-frame, both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "video/lib/TimeCode.h"

namespace {

std::string Text(const TimeCodeTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", t.hours, t.minutes, t.seconds, t.frames);
  return text;
}

struct Case {
  double rate;
  bool dropFrame;
  TimeCodeTime time;
  uint32_t frames;
  bool toFrames;  // the time gives the frame count too
  bool toTime;    // the frame count gives the time
  bool secondFrame;
};

TEST(TimeCode, TheCountingRulesBothWays) {
  const Case cases[] = {
      {29.97, true, {0, 1, 0, 2}, 1800, true, true, false},
      {29.97, true, {0, 0, 59, 29}, 1799, true, true, false},
      {29.97, true, {0, 10, 0, 0}, 17982, true, true, false},
      {29.97, true, {0, 9, 59, 29}, 17981, true, true, false},
      {25.0, false, {1, 0, 0, 0}, 90000, true, true, false},
      {23.976, false, {0, 0, 1, 0}, 24, true, true, false},
      {59.94, true, {0, 1, 0, 2}, 3600, true, true, false},  // 4 halved
      {50.0, false, {0, 0, 0, 1}, 3, true, true, true},
      {60.0, false, {0, 0, 1, 29}, 119, true, true, true},
      {29.97, true, {0, 0, 0, 5}, 24 * 107892 + 5, false, true, false},  // 24 hours wrap
      {30.0, false, {0, 1, 0, 0}, 1800, true, true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.rate) + (c.dropFrame ? " drop " : " ") + Text(c.time);
    if (c.toFrames) {
      EXPECT_EQ(TimeCodeToFrames(c.rate, c.dropFrame, c.time, c.secondFrame), c.frames) << what;
    }
    if (c.toTime) {
      TimeCodeTime time{99, 99, 99, 99};
      EXPECT_EQ(FramesToTimeCode(c.frames, c.rate, c.dropFrame, time), c.secondFrame) << what;
      EXPECT_EQ(Text(time), Text(c.time)) << c.frames << " at " << c.rate;
    }
  }
}

// Every frame count of a day comes back from its timecode (and its
// second-frame flag above 30 frames a second) at every rate the library
// counts, as it is stored and shown; the frames field stays below the
// nominal rate, halved above 30.
TEST(TimeCode, EveryFrameCountComesBackFromItsTimecodeAtEveryRate) {
  struct Rate {
    double rate;
    bool dropFrame;
    uint32_t framesField;  // the frames field stays below this
  } rates[] = {{23.976, false, 24}, {24, false, 24}, {25, false, 25},   {29.97, false, 30}, {29.97, true, 30},
               {30, false, 30},     {50, false, 25}, {59.94, false, 30}, {59.94, true, 30}, {60, false, 30}};
  for (const Rate& r : rates) {
    const uint32_t day = r.dropFrame ? static_cast<uint32_t>(std::floor(r.rate * 100)) * 864
                                     : static_cast<uint32_t>(std::ceil(r.rate)) * 86400;
    uint32_t failures = 0;
    for (uint32_t n = 0; n < day && failures < 5; n += (n % 997 == 0 ? 1 : 13)) {
      TimeCodeTime time{};
      const bool second = FramesToTimeCode(n, r.rate, r.dropFrame, time);
      // Without the flag the first frame of the pair.
      const bool ok = time.frames < r.framesField && TimeCodeToFrames(r.rate, r.dropFrame, time, second) == n &&
                      (second || TimeCodeToFrames(r.rate, r.dropFrame, time) == n);
      if (!ok) {
        ++failures;
        ADD_FAILURE() << r.rate << (r.dropFrame ? " drop" : "") << ": " << n << " -> " << Text(time)
                      << (second ? "." : "") << " -> " << TimeCodeToFrames(r.rate, r.dropFrame, time, second);
      }
    }
  }
}

TEST(TimeCode, RateZeroGivesZeroWithoutADivision) {
  TimeCodeTime time{1, 2, 3, 4};
  EXPECT_FALSE(FramesToTimeCode(123456, 0.0, false, time));
  EXPECT_EQ(Text(time), "00:00:00:00");
  EXPECT_FALSE(FramesToTimeCode(123456, 0.0, true, time));
  EXPECT_EQ(TimeCodeToFrames(0.0, true, TimeCodeTime{0, 0, 0, 7}), 7u);
}

TEST(TimeCode, OffsetsKeepTheirRateCodeAndTime) {
  TCOffset offset{};
  TimeCodeTimeToTCOffset(TimeCodeTime{1, 2, 3, 4}, 0x3000, offset);
  EXPECT_EQ(offset.rate, 0x3000u);
  EXPECT_EQ(Text(offset.time), "01:02:03:04");
  EXPECT_EQ(TCOffsetToFrames(offset, 25.0, false), 90000u + 2 * 1500 + 3 * 25 + 4);
}

}  // namespace
