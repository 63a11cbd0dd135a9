// The USB bus clock on the simulated bus: the device ratios from observed
// count stamps, the frame sampler on the manual clock, the refresh's retry
// and the lengthening averaging interval.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/interface/transports/usb/USBBusTime.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBFrameSampler.h"
#include "drivers/interface/transports/usb/tests/UsbTestSupport.h"
#include "platform/win32/clock.h"

namespace usb_test {
namespace {

class USBClockTest : public UsbBench {
 protected:
  void TearDown() override {
    USBFrameSampler::SetStall(nullptr);
    UsbBench::TearDown();
  }
  // A stall that lets the manual clock move, as time passes in a real one.
  static void MovingStall(ULONG microseconds) { platform::Clock::Advance(microseconds * 10); }
};

TEST_F(USBClockTest, ObservedStampsSetTheDeviceRatioUnlessTheyAreEqualOrTooFarApart) {
  USBClock clock(fProvider, fPdo, USBClock::kFirstGenerationRate);
  const FixedPoint64 nominal = clock.DeviceToBus();
  EXPECT_NEAR(static_cast<double>(nominal.Raw()) / 4294967296.0, 65536.0 * 8000 / 60e6, 1e-6);
  const uint32_t c0 = 0x10000000;
  struct Step {
    uint64_t cycles;  // after the previous observation
    int64_t counts;
    bool updated;
    double ratio;  // cycles16 a count afterwards
  };
  const double unity = 65536.0 * 8000 / 60e6;
  const std::vector<Step> steps = {
      {1000, 0, false, unity},                      // the first: nothing to compare
      {8, 60000, true, unity},                      // 8 cycles of 7500 counts
      {8, 0, false, unity},                         // no counts between: kept
      {8, 60600, true, unity * 60000 / 60600},      // a device 1 % fast
      {4001, 4001 * 7500, false, unity * 60000 / 60600},  // more than half a second: re-anchored only
      {0, 100, false, unity * 60000 / 60600},       // the same bus time
  };
  uint64_t bus = 0;
  uint32_t count = c0;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    bus += steps[i].cycles;
    count += static_cast<uint32_t>(steps[i].counts);
    EXPECT_EQ(clock.ObserveDeviceCount(bus, count), steps[i].updated);
    EXPECT_NEAR(static_cast<double>(clock.DeviceToBus().Raw()) / 4294967296.0, steps[i].ratio, 1e-6);
    // The observation is the reference: its count is its bus time.
    EXPECT_EQ(clock.DeviceCountToBusTime(count), static_cast<int64_t>(bus) << 16);
    EXPECT_EQ(clock.BusTimeToDeviceCount(static_cast<int64_t>(bus) << 16), count);
  }
  // A period of 7500 counts later at the last ratio.
  const int64_t ahead = clock.DeviceCountToBusTime(count + 60600) - (static_cast<int64_t>(bus) << 16);
  EXPECT_NEAR(static_cast<double>(ahead), 8 * 65536.0, 2.0);
  const FixedPoint64 time = clock.DeviceCountToCycleTime(count);
  EXPECT_EQ(time.Raw() >> 32, static_cast<int64_t>(bus % 8000));
  EXPECT_EQ(clock.CycleTimeToDeviceCount(time), count);
}

TEST_F(USBClockTest, WithoutAnAcceptedSampleTheRefreshKeepsTheLastAndRetriesAfter10Ms) {
  USBClock clock(fProvider, fPdo, USBClock::kFirstGenerationRate);
  ASSERT_NE(clock.Sampler(), nullptr);
  // The clock stands still: the frame never moves within the 2 ms of tries.
  EXPECT_FALSE(clock.Sampler()->TakeSample());
  uint64_t microframes = 1;
  int64_t counter = 1;
  clock.Sampler()->LastSample(&microframes, &counter);
  EXPECT_EQ(microframes, 0u);
  EXPECT_EQ(clock.Refresh(), USBClock::kRetryMs);
  // Time moving in the stalls: the frame's start is caught within 5 us.
  USBFrameSampler::SetStall(&MovingStall);
  const uint64_t frame = clock.BusTime()->GetBusTime();
  EXPECT_TRUE(clock.Sampler()->TakeSample());
  clock.Sampler()->LastSample(&microframes, &counter);
  EXPECT_EQ(microframes, (frame + 1) * 8);
  EXPECT_LE(platform::Clock::Now() - counter, 50) << "the sample's counter is within a stall of the frame's start";
  EXPECT_EQ(clock.Refresh(), USBClock::kRefreshMs);
  EXPECT_EQ(clock.Refresh(), USBClock::kRetryMs) << "the same sample is used once";
}

TEST_F(USBClockTest, TheAveragingIntervalLengthensTo60SecondsAndTheRatioFollowsTheCounter) {
  USBFrameSampler::SetStall(&MovingStall);
  USBClock clock(fProvider, fPdo, USBClock::kFirstGenerationRate);
  std::vector<uint32_t> intervals = {clock.Interval()};
  // Four minutes in steps of 250 ms; the sampler and the refresh run on
  // their own timers.
  for (int step = 0; step < 4 * 60 * 4; ++step) {
    platform::Clock::AdvanceMs(250);
    platform::wdm::SettleKernel();
    if (clock.Interval() != intervals.back()) intervals.push_back(clock.Interval());
  }
  EXPECT_EQ(intervals, (std::vector<uint32_t>{1, 2, 4, 7, 11, 17, 26, 40, 60}));
  // The counter runs at the bus's own rate here: 0x1F400000 cycles16 a
  // second of 10,000,000 counter ticks.
  const double expected = static_cast<double>(0x1F400000) / 1e7;
  EXPECT_NEAR(static_cast<double>(clock.SmoothedRatio().Raw()) / 4294967296.0, expected, expected * 1e-4);
  // Counter and cycle time convert both ways, within the second of the
  // last observed stamp.
  const int64_t now = platform::Clock::Now();
  clock.ObserveDeviceCount(static_cast<uint64_t>(now / 1250), 12345);
  const FixedPoint64 t = clock.CounterToCycleTime(now);
  EXPECT_NEAR(static_cast<double>(clock.CycleTimeToCounter(t) - now), 0.0, 20.0);
}

}  // namespace
}  // namespace usb_test
