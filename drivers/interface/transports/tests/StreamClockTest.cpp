// The stream clocks on the manual machine clock: the 1394 clock against
// cycle-time sources with a set drift and read delay, and the Thunderbolt
// clock fed timing entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drivers/interface/transports/CycleTimeSampler.h"
#include "drivers/interface/transports/CycleTimeSource.h"
#include "drivers/interface/transports/StreamUnits.h"
#include "drivers/interface/transports/ThunderboltClock.h"
#include "platform/wdm/ke.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr double kCounterHz = 1e7;
constexpr double kOffsetTick = 1.0 / 3072;

int64_t Now() { return KeQueryPerformanceCounter(nullptr).QuadPart; }

// A bus whose cycle clock runs `ppm` fast against the counter; a chosen
// read takes `delay` counter ticks after the register was read.
class DriftingBus final : public CycleTimeSource {
 public:
  DriftingBus(double ppm, double startCycles) : fPpm(ppm), fStart(startCycles) {}
  // Bus time in cycles (not folded into one second) at a counter value.
  long double CyclesAt(int64_t counter) const {
    return fStart + counter * 8000.0L * (1.0L + fPpm * 1e-6L) / kCounterHz;
  }
  double SecondCyclesAt(int64_t counter) const { return static_cast<double>(std::fmod(CyclesAt(counter), 8000.0L)); }
  uint32_t GetCycleTime() override {
    const uint64_t offsets = static_cast<uint64_t>(std::floor(CyclesAt(Now()) * 3072.0L));
    const uint64_t cycles = offsets / 3072;
    const uint32_t word = static_cast<uint32_t>((((cycles / 8000) % 128) << 25) | ((cycles % 8000) << 12) |
                                                (offsets % 3072));
    ++reads;
    if (delayEvery || reads == delayRead) platform::Clock::Advance(delay);
    return word;
  }
  void AddClockListener(StreamClock* listener) override { listeners.push_back(listener); }
  void RemoveClockListener(StreamClock* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  int reads = 0;
  int delayRead = 0;
  bool delayEvery = false;
  platform::Ticks delay = 0;
  std::vector<StreamClock*> listeners;

 private:
  double fPpm;
  long double fStart;
};

double CycleError(FixedPoint64 time, double truth) {
  return WrapCycles(time - FixedPoint64::FromDouble(truth)).ToDouble();
}

TEST(CycleTimeSampler, TheShortestOfFourBracketedReadsIsKept) {
  platform::testing::ScopedManualClock manual;
  platform::Clock::Advance(12345);
  for (bool every : {false, true}) {
    SCOPED_TRACE(every);
    DriftingBus bus(0, 1234.5);
    bus.delayRead = 1;
    bus.delayEvery = every;
    bus.delay = 400;  // 40 us between the register read and the counter
    CycleTimeSampler* sampler = new (std::nothrow) CycleTimeSampler(&bus, nullptr);
    sampler->SetReference(nullptr);
    EXPECT_EQ(bus.reads, 4);
    const int64_t now = Now();
    const double error = CycleError(sampler->CounterToCycleTime(now), bus.SecondCyclesAt(now));
    if (every) {
      // Every bracket delayed: the sample really is 0.32 cycles off.
      EXPECT_NEAR(error, -0.32, 0.01);
      EXPECT_EQ(sampler->SmoothedLatency(), 400);
    } else {
      EXPECT_LE(std::fabs(error), kOffsetTick);
      EXPECT_EQ(sampler->SmoothedLatency(), 0);
    }
    delete sampler;
  }
}

// The bus register floors to an offset tick, so a sample lies up to one
// offset tick early; the rate measured between two such samples 30 seconds
// apart is as good as one offset tick over that span, and carries that over
// the distance from the sample it was measured at (at most half a second
// older than the last sample). The bound is both.
double ExtrapolationBound(int64_t counterDistance) {
  const double seconds = std::fabs(static_cast<double>(counterDistance)) / kCounterHz + 0.5;
  return kOffsetTick * (1.0 + seconds / 30.0);
}

TEST(CycleTimeSampler, CalibratesAgainstA50PpmFastBusIn30Seconds) {
  // At 50 ppm the bus runs a whole number of offset ticks in every 10
  // seconds of counter, so a start at a multiple of 10 s plus an offset
  // gives the same phase between counter and bus in every run. The offsets
  // are the start phases where the samples' floor errors line up worst
  // (found by a scan over 2000 phases), and one where they do not.
  for (platform::Ticks phase : {13, 230 * 24571 + 13, 467 * 24571 + 13, 1525 * 24571 + 13}) {
    SCOPED_TRACE(phase);
    platform::testing::ScopedManualClock manual;
    const int64_t start = Now();
    const int64_t tenSeconds = 10 * static_cast<int64_t>(kCounterHz);
    platform::Clock::Advance((start / tenSeconds + 1) * tenSeconds - start + phase);
    DriftingBus bus(50, 7000.25);
    CycleTimeSampler* sampler = new (std::nothrow) CycleTimeSampler(&bus, nullptr);
    sampler->SetReference(nullptr);
    platform::wdm::AdvanceAndSettle(30 * platform::kTicksPerSecond + 1000);
    EXPECT_EQ(sampler->CalibrationStep(), 30u);
    // One second of counter is 8000 cycles and 50 ppm.
    const double ratio = sampler->CounterToDuration(10'000'000).ToDouble() / 8000.0 - 1.0;
    EXPECT_NEAR(ratio, 50e-6, 1e-6);
    EXPECT_NEAR(sampler->CounterToDuration(-10'000'000).ToDouble(),
                -sampler->CounterToDuration(10'000'000).ToDouble(), 1e-9);
    const int64_t now = Now();
    // Within half a second either way (times are cycles within one second).
    for (int64_t q : {now, now - 3'000'000, now + 2'500'000, now - 4'900'000}) {
      SCOPED_TRACE(q - now);
      const FixedPoint64 t = sampler->CounterToCycleTime(q);
      EXPECT_LE(std::fabs(CycleError(t, bus.SecondCyclesAt(q))), ExtrapolationBound(q - now));
      // Counter to time and back gives the counter value again; time to
      // counter and back is as close as one counter tick (0.0008 cycles at
      // the machine's 10 MHz) allows.
      const int64_t back = sampler->CycleTimeToCounter(t);
      EXPECT_LE(std::llabs(back - q), 1);
      const double perCounterTick = 8000 * (1 + 50e-6) / kCounterHz;
      EXPECT_LE(std::fabs(CycleError(sampler->CounterToCycleTime(back), t.ToDouble())), perCounterTick + 1e-7);
    }
    const FixedPoint64 d = FixedPoint64::FromInt(800);
    EXPECT_NEAR(static_cast<double>(sampler->DurationToCounter(d)), 1e6 / (1 + 50e-6), 1.0);
    delete sampler;
  }
}

TEST(CycleTimeSampler, FollowsAnotherBusBusToBus) {
  platform::testing::ScopedManualClock manual;
  DriftingBus own(10, 100.0), other(40, 5000.0);
  CycleTimeSampler* a = new (std::nothrow) CycleTimeSampler(&own, nullptr);
  CycleTimeSampler* b = new (std::nothrow) CycleTimeSampler(&other, nullptr);
  b->SetReference(nullptr);
  a->SetOtherBus(b);
  EXPECT_TRUE(a->IsCrossBus());
  EXPECT_EQ(a->Reference(), b);
  ASSERT_EQ(other.listeners.size(), 1u);
  EXPECT_EQ(other.listeners[0], a);
  // The same clock again changes nothing.
  a->SetOtherBus(b);
  EXPECT_EQ(other.listeners.size(), 1u);
  platform::wdm::AdvanceAndSettle(12 * platform::kTicksPerSecond);
  const double expected = (1 + 40e-6) / (1 + 10e-6);
  EXPECT_NEAR(a->OtherPerOwn().ToDouble(), expected, 1e-6);
  EXPECT_NEAR(a->OwnPerOther().ToDouble(), 1 / expected, 1e-6);
  const int64_t now = Now();
  const FixedPoint64 ownTime = FixedPoint64::FromDouble(own.SecondCyclesAt(now));
  EXPECT_LE(std::fabs(CycleError(a->TimeToReference(ownTime), other.SecondCyclesAt(now))), 2 * kOffsetTick);
  EXPECT_LE(std::fabs(CycleError(a->TimeFromReference(FixedPoint64::FromDouble(other.SecondCyclesAt(now))),
                                 own.SecondCyclesAt(now))),
            2 * kOffsetTick);
  EXPECT_NEAR(a->DurationToReference(FixedPoint64::FromInt(8000)).ToDouble(), 8000 * expected, 1e-2);
  // The other clock going away leaves this one on its own.
  a->OnClockRemoved(b, true);
  EXPECT_TRUE(a->IsCrossBus());
  a->OnClockRemoved(b, false);
  EXPECT_FALSE(a->IsCrossBus());
  EXPECT_EQ(a->Reference(), nullptr);
  EXPECT_TRUE(other.listeners.empty());
  EXPECT_DOUBLE_EQ(a->TimeToReference(FixedPoint64::FromInt(123)).ToDouble(), 123.0);
  delete a;
  delete b;
}

// ---- Thunderbolt ----

constexpr double kNsPerCount = 1e9 / 124'691'000.0;

// Feeds the clock one entry every `spacing` counter ticks, the device count
// following host time exactly plus `error`.
struct Feed {
  ThunderboltClock& clock;
  int64_t base = Now();
  int64_t spacing = 500'000;  // 50 ms
  int64_t index = 0;
  int64_t Counter() const { return base + index * spacing; }
  uint32_t CountAt(int64_t counter) const {
    return static_cast<uint32_t>(static_cast<int64_t>(std::llround((counter - base) * 100.0 / kNsPerCount)));
  }
  void Next(bool engine, int32_t error = 0) {
    ++index;
    clock.Update(Counter(), CountAt(Counter()) + static_cast<uint32_t>(error), engine);
  }
};

uint32_t MeasuredRatioFor(int64_t dn, uint32_t dd) {
  return static_cast<uint32_t>((static_cast<__int128>(dn) * (1 << 24) + dd / 2) / dd);
}

TEST(ThunderboltClock, AcceptsMeasuredRatiosFromSevenUpToButNotNineNanoseconds) {
  platform::testing::ScopedManualClock manual;
  // 0.9 s against 100,000,000 counts is exactly 9.0 ns per count.
  ThunderboltClock nine(nullptr);
  ASSERT_EQ(MeasuredRatioFor(900'000'000, 100'000'000), 0x9000000u);
  nine.Update(1000, 5, false);
  nine.Update(1000 + 9'000'000, 5 + 100'000'000, false);
  EXPECT_EQ(nine.Ratio(), 0x1000000u);
  // Find a count span for 7 + 2^-24 ns per count over one second.
  uint32_t dd = 0;
  for (uint32_t candidate = 142'857'100; candidate < 142'857'200; ++candidate) {
    if (MeasuredRatioFor(1'000'000'000, candidate) == 0x7000001u) dd = candidate;
  }
  ASSERT_NE(dd, 0u);
  ThunderboltClock seven(nullptr);
  seven.Update(1000, 5, false);
  seven.Update(1000 + 10'000'000, 5 + dd, false);
  EXPECT_EQ(seven.Ratio(), 0x7000001u);
  // Exactly 7.0 is outside as well.
  ThunderboltClock low(nullptr);
  ASSERT_EQ(MeasuredRatioFor(700'000'000, 100'000'000), 0x7000000u);
  low.Update(1000, 5, false);
  low.Update(1000 + 7'000'000, 5 + 100'000'000, false);
  EXPECT_EQ(low.Ratio(), 0x1000000u);
}

TEST(ThunderboltClock, EveryTwelfthGoodSampleRaisesTheLevelUpTo32) {
  platform::testing::ScopedManualClock manual;
  ThunderboltClock clock(nullptr);
  Feed feed{clock};
  clock.Update(feed.Counter(), feed.CountAt(feed.Counter()), true);
  feed.Next(true);  // the first measured ratio; no error counted yet
  EXPECT_EQ(clock.CalibrationLevel(), 1u);
  for (uint32_t level = 1; level < 32; ++level) {
    for (int i = 0; i < 11; ++i) feed.Next(true);
    EXPECT_EQ(clock.CalibrationLevel(), level) << "after 11 more";
    feed.Next(true);
    EXPECT_EQ(clock.CalibrationLevel(), level + 1);
    EXPECT_EQ(clock.Level(), level + 1 == 32 ? 2u : level + 1 > 16 ? 1u : 0u);
  }
  for (int i = 0; i < 30; ++i) feed.Next(true);
  EXPECT_EQ(clock.CalibrationLevel(), 32u);
  EXPECT_NEAR(clock.Ratio() / double(1 << 24), kNsPerCount, 1e-5);
  // At the calibrated ratio one second of counter is 8000 cycles, both ways.
  EXPECT_NEAR(clock.CounterToDuration(10'000'000).ToDouble(), 8000.0, 0.05);
  EXPECT_NEAR(double(clock.DurationToCounter(FixedPoint64::FromInt(8000))), 1e7, 10.0);
}

TEST(ThunderboltClock, HistoryOlderThan30SecondsNeverEntersTheRatio) {
  platform::testing::ScopedManualClock manual;
  ThunderboltClock clock(nullptr);
  Feed feed{clock};
  feed.spacing = 10'000'000;  // one entry a second
  // The first entry is 5 ms of counts off; every ratio against it is wrong.
  clock.Update(feed.Counter(), feed.CountAt(feed.Counter()) + 623'455, false);
  const uint32_t truth = static_cast<uint32_t>(std::llround(kNsPerCount * (1 << 24)));
  for (int s = 1; s <= 30; ++s) {
    feed.Next(false);
    EXPECT_GT(std::abs(int64_t{clock.Ratio()} - truth), 1000) << s;
  }
  feed.Next(false);  // 31 s: the first entry is gone
  EXPECT_NEAR(double(clock.Ratio()), double(truth), 2.0);
}

TEST(ThunderboltClock, TheAnchorTakesItsShareOfTheError) {
  platform::testing::ScopedManualClock manual;
  const struct {
    bool engine;
    int updates;  // perfect updates before the error
    int32_t divisor;
  } cases[] = {{false, 2, 1}, {false, 2 + 12 * 5, 6}, {false, 2 + 12 * 25, 16}, {true, 2 + 12 * 31, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.updates);
    ThunderboltClock clock(nullptr);
    Feed feed{clock};
    clock.Update(feed.Counter(), 0, c.engine);
    for (int i = 1; i < c.updates; ++i) feed.Next(c.engine);
    const int32_t error = 3200;
    const int64_t nextNs = ThunderboltClock::CounterToNs(feed.base + (feed.index + 1) * feed.spacing);
    const uint32_t predicted = clock.DeviceCountAt(nextNs);
    feed.Next(c.engine, error);
    const int32_t moved = static_cast<int32_t>(clock.DeviceCountAt(nextNs) - predicted);
    EXPECT_NEAR(moved, error / c.divisor, 2);
  }
  // With an engine at the top level, an error of at least twice the
  // average error is weighted down further: 3 |e| / (2 x average).
  ThunderboltClock clock(nullptr);
  Feed feed{clock};
  clock.Update(feed.Counter(), 0, true);
  for (int i = 1; i < 2 + 12 * 31; ++i) feed.Next(true);
  for (int i = 0; i < 40; ++i) feed.Next(true, i % 2 ? 300 : -300);
  const uint32_t average = clock.AverageError();
  ASSERT_GT(average, 100u);
  ASSERT_LT(average, 1600u);
  const int64_t next = feed.base + (feed.index + 1) * feed.spacing;
  const int64_t nextNs = ThunderboltClock::CounterToNs(next);
  const uint32_t predicted = clock.DeviceCountAt(nextNs);
  // The entry lands 3200 counts away from the clock's prediction.
  const int32_t error = 3200;
  feed.Next(true, static_cast<int32_t>(predicted - feed.CountAt(next)) + error);
  const int32_t moved = static_cast<int32_t>(clock.DeviceCountAt(nextNs) - predicted);
  const int64_t divisor = 32 * (int64_t{std::abs(error)} * 3 / (2 * average));
  EXPECT_LT(std::abs(moved), std::abs(error) / 32);
  EXPECT_NEAR(moved, error / divisor, 2);
}

TEST(ThunderboltClock, DeviceCountForCycleTimeLiesWithinHalfASecondOfNow) {
  platform::testing::ScopedManualClock manual;
  ThunderboltClock clock(nullptr);
  Feed feed{clock};
  // Start near a count wrap so the extension is exercised.
  for (int i = 0; i < 100; ++i) feed.Next(false);
  platform::Clock::Advance(feed.Counter() - Now());
  const uint32_t now = clock.DeviceCountAtCounter(Now());
  for (double t : {0.0, 0.5, 1999.25, 4000.0, 6000.0, 7999.9}) {
    SCOPED_TRACE(t);
    const uint32_t count = clock.DeviceCountForCycleTime(FixedPoint64::FromDouble(t));
    EXPECT_LE(std::abs(static_cast<int64_t>(static_cast<int32_t>(count - now))), 62'345'500);
    // And it is that bus time within the second.
    EXPECT_NEAR(clock.CycleTimeForDeviceCount(count).ToDouble(), t, 1e-3);
  }
  clock.Reset();
  EXPECT_FALSE(clock.HasAnchor());
  EXPECT_EQ(clock.Ratio(), 0x1000000u);
  EXPECT_EQ(clock.CalibrationLevel(), 1u);
}

}  // namespace
