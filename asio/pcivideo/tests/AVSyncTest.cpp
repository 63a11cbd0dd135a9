// The A/V sync delay line and clock arithmetic: a delay set on the line
// plays the output exactly that many samples late, across the ring's wrap;
// a delay past the ring's room is held to its maximum; the target time and
// the period the target falls into on the wrapping device clock.
#include <gtest/gtest.h>

#include <vector>

#include "asio/pcivideo/AVSyncDelayLine.h"
#include "asio/pcivideo/AVSyncTiming.h"

namespace {

// Plays `periods` periods of a ramp (sample n is n + 1) through a line as
// the output path does, each period written then read; the delay is set at
// the start of period `at`, as the period's count sets it before the
// host's outputs arrive. Answers what the line gave back from then on.
std::vector<int32_t> Play(AVSyncDelayLine& line, int64_t delay, uint32_t at, uint32_t periods) {
  const uint32_t frames = line.BufferFrames();
  std::vector<int32_t> played, in(frames), out(frames);
  int32_t next = 1;
  for (uint32_t p = 0; p < periods; ++p) {
    if (p == at) line.SetDelay(delay);
    for (int32_t& s : in) s = next++;
    line.Write(in.data(), frames);
    if (p >= at) {
      line.Read(out.data(), frames);
      played.insert(played.end(), out.begin(), out.end());
    }
  }
  return played;
}

TEST(AVSyncDelayLine, APlayedOutputIsExactlyTheDelayLateAcrossTheWrap) {
  // A quarter second at 48000, 192-frame periods: 62.5 periods to the ring.
  constexpr uint32_t kSize = 12000, kFrames = 192;
  const struct {
    int64_t delay;
    int64_t kept;
  } cases[] = {
      {0, 0}, {1, 1}, {191, 191}, {kFrames, kFrames}, {5000, 5000}, {kSize - kFrames, kSize - kFrames},
      {kSize - kFrames + 1, kSize - kFrames}, {kSize * 3, kSize - kFrames}, {-40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    AVSyncDelayLine line(kSize, kFrames);
    // Set in period 70: the write index has wrapped once already.
    const std::vector<int32_t> played = Play(line, c.delay, 70, 200);
    const int64_t setAt = 70 * kFrames;
    ASSERT_EQ(played.size(), 130u * kFrames);
    for (size_t n = 0; n < played.size(); ++n) {
      // The sample played at n is the one written `kept` samples before it.
      const int64_t source = setAt + static_cast<int64_t>(n) - c.kept;
      ASSERT_EQ(played[n], static_cast<int32_t>(source + 1)) << n;
    }
  }
}

TEST(AVSyncDelayLine, ANewLineReadsSilenceAndAPeriodLongerThanItOverrunsNothing) {
  AVSyncDelayLine line(1000, 256);
  std::vector<int32_t> out(256, 7);
  line.SetDelay(600);
  line.Read(out.data(), 256);
  EXPECT_EQ(out, std::vector<int32_t>(256, 0)) << "the ring starts zeroed";
  EXPECT_EQ(line.MaximumDelay(), 744u);
  // A ring smaller than a period keeps the period's last samples.
  AVSyncDelayLine small(8, 20);
  std::vector<int32_t> ramp(20);
  for (int32_t i = 0; i < 20; ++i) ramp[i] = i;
  small.Write(ramp.data(), 20);
  EXPECT_EQ(small.WriteIndex(), 4u);
  EXPECT_EQ(small.MaximumDelay(), 0u);
  std::vector<int32_t> back(8);
  small.Read(back.data(), 8);
  EXPECT_EQ(back, (std::vector<int32_t>{16, 17, 18, 19, 12, 13, 14, 15}));
}

TEST(AVSyncTiming, TheTargetTimeIsTakenInSixtyFourBitsOnTheWrappingClock) {
  const struct {
    uint32_t time, frames, rate, target;
  } cases[] = {
      {1000, 48000, 48000, 1000 + 120'000'000u},
      // 100000 x 120,000,000 passes 32 bits many times over.
      {0, 100000, 44100, 272'108'843u},
      {0xFFFFFF00u, 1, 48000, 0xFFFFFF00u + 2500u},
      {5, 7, 0, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(avsync::TargetTime(c.time, c.frames, c.rate), c.target) << c.frames;
}

TEST(AVSyncTiming, ATargetInThisPeriodEndsTheCountWithThePartBeforeIt) {
  // 48000 Hz: 2500 ticks a sample; 192-frame periods; 100 frames of latency.
  constexpr uint32_t kFrames = 192, kLatency = 100;
  constexpr uint32_t kLatencyTicks = kLatency * 2500;
  const struct {
    const char* what;
    uint32_t target, clock;
    bool reached;
    uint32_t frames;
  } cases[] = {
      {"50 samples into the period", 1'000'000 + kLatencyTicks + 50 * 2500, 1'000'000, true, 50},
      {"a part of a sample in", 1'000'000 + kLatencyTicks + 1000, 1'000'000, true, 0},
      {"at the period's start", 1'000'000 + kLatencyTicks, 1'000'000, true, 0},
      {"one period on", 1'000'000 + kLatencyTicks + kFrames * 2500, 1'000'000, false, kFrames},
      {"seconds away", 1'000'000 + 240'000'000, 1'000'000, false, kFrames},
      {"already past", 1'000'000, 1'000'000 + 10 * 2500, true, 0},
      {"past by far", 0, 2'000'000'000, true, 0},
      {"across the clock's wrap", 30 * 2500 + kLatencyTicks, 0xFFFFFFFFu - 9 * 2500 + 1, true, 39},
  };
  for (const auto& c : cases) {
    const avsync::DelayStep step = avsync::CountDelay(c.target, c.clock, kLatency, kFrames, 48000);
    EXPECT_EQ(step.reached, c.reached) << c.what;
    EXPECT_EQ(step.frames, c.frames) << c.what;
  }
}

}  // namespace
