// The frame clock on the manual clock: ticks one period apart, a clock far
// behind starting again from now instead of ticking in a burst, frames
// given out and not seen within three frames counted as dropped, and the
// counter conversions against exact references.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "framework/app/Mutex.h"
#include "platform/win32/clock.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/TOFThread.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoService.h"

namespace {

using avidtest::DeviceState;

struct Tick {
  uint64_t time;
  int64_t frame;
  uint32_t dropped, expecting;
};

struct HostClock final : acf::HostFrameClock {
  acf::ACFRESULT QueryInterface(const GUID&, void**) override { return acf::kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  acf::ACFRESULT Tick(uint64_t time, int64_t frame, uint32_t dropped, uint32_t expecting) override {
    std::lock_guard<std::mutex> lock(mutex);
    ticks.push_back({time, frame, dropped, expecting});
    return acf::kOK;
  }
  std::vector<::Tick> Ticks() {
    std::lock_guard<std::mutex> lock(mutex);
    return ticks;
  }
  std::mutex mutex;
  std::vector<::Tick> ticks;
};

struct Sink final : acf::HostEventSink {
  acf::ACFRESULT QueryInterface(const GUID&, void**) override { return acf::kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  acf::ACFRESULT Post(uint32_t event, int32_t, acf::IACFUnknown*) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
    return acf::kOK;
  }
  std::vector<uint32_t> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  std::mutex mutex;
  std::vector<uint32_t> events;
};

class AvidFrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fState = std::make_shared<DeviceState>();
    fState->pci = std::make_unique<avidtest::FakePCI>();
    fState->pci->videoRunning = false;  // no frames from the hardware: the counter paces
    fResolver = std::make_unique<avidtest::Resolver>(std::vector<std::shared_ptr<DeviceState>>{fState});
    fAdaptor = AvidPlugIn::ZARNDevice::Create(avidtest::MakeService(fState), nullptr);
    ASSERT_NE(fAdaptor, nullptr);
    fClock = std::make_unique<AvidPlugIn::TOFThread>(*fAdaptor, &fHostClock);
  }
  void TearDown() override {
    fClock.reset();
    fAdaptor.reset();
    fResolver.reset();
    platform::Clock::SetManual(false);
  }
  // Moves the clock and lets the woken worker finish its tick.
  void Advance(int64_t ticks) {
    platform::Clock::Advance(ticks);
    ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  }
  // Starts the clock and waits until its worker sleeps toward its first tick
  // (a new thread counts as the machine's only once it runs).
  void StartClock() {
    const int before = platform::Clock::BlockedThreads();
    ASSERT_EQ(fClock->Start(&fSink, nullptr), acf::kOK);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(before + 1));
    ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  }
  static int64_t Period() { return AvidPlugIn::NanosecondsToTicks(static_cast<int64_t>(1e9 / 29.97)); }

  HostClock fHostClock;
  Sink fSink;
  std::shared_ptr<DeviceState> fState;
  std::unique_ptr<avidtest::Resolver> fResolver;
  std::unique_ptr<AvidPlugIn::ZARNDevice> fAdaptor;
  std::unique_ptr<AvidPlugIn::TOFThread> fClock;
};

TEST_F(AvidFrameClockTest, StartNeedsASinkAndRunsOnce) {
  EXPECT_EQ(fClock->Start(nullptr, nullptr), acf::kPointer);
  EXPECT_EQ(fClock->Start(&fSink, nullptr), acf::kOK);
  EXPECT_EQ(fClock->Start(&fSink, nullptr), acf::kUnexpected);
  fClock->Stop();
  EXPECT_FALSE(fClock->IsRunning());
  EXPECT_EQ(fClock->Start(&fSink, nullptr), acf::kOK);
}

TEST_F(AvidFrameClockTest, TicksOnePeriodApartAndRebasesWhenFarBehind) {
  StartClock();
  const uint64_t start = AvidPlugIn::CounterNow();
  for (int i = 0; i < 5; ++i) Advance(Period());
  // Each wait ends a little after its tick time (whole milliseconds): the
  // tick times still fall on the periods.
  Advance(3 * platform::kTicksPerMillisecond);
  auto ticks = fHostClock.Ticks();
  ASSERT_EQ(ticks.size(), 5u);
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].time, start + (i + 1) * static_cast<uint64_t>(Period())) << i;
    EXPECT_EQ(ticks[i].frame, static_cast<int64_t>(i) + 2) << i;  // the clock counts from frame 1
    EXPECT_EQ(ticks[i].dropped, 0u);
  }
  EXPECT_EQ(fSink.Events(), std::vector<uint32_t>(5, acf::kEventTick));

  // Twenty periods missed at once: the due tick, then one at now, no burst.
  Advance(20 * Period());
  const uint64_t now = AvidPlugIn::CounterNow();
  ticks = fHostClock.Ticks();
  ASSERT_EQ(ticks.size(), 7u);
  EXPECT_EQ(ticks[5].time, start + 6 * static_cast<uint64_t>(Period()));
  EXPECT_EQ(ticks[6].time, now);
  // Paced from there again.
  Advance(Period() + 2 * platform::kTicksPerMillisecond);
  ticks = fHostClock.Ticks();
  ASSERT_EQ(ticks.size(), 8u);
  EXPECT_EQ(ticks[7].time, now + static_cast<uint64_t>(Period()));
  fClock->Stop();
}

TEST_F(AvidFrameClockTest, CaptureCountsFramesOlderThanThreeAsDropped) {
  fClock->SetMode(AvidPlugIn::TOFThread::kCapture);
  {
    Orvanta::Mutex::WithLock lock(fClock->FrameLock());
    fClock->SetExpecting(true);
  }
  fClock->AddExpectedFrame(2, false);
  fClock->AddExpectedFrame(3, false);
  fClock->AddExpectedFrame(6, true);  // 4 and 5 skipped
  {
    Orvanta::Mutex::WithLock lock(fClock->FrameLock());
    EXPECT_EQ(fClock->GetSkipped(), 2u);
  }
  StartClock();
  for (int i = 0; i < 5; ++i) Advance(Period() + platform::kTicksPerMillisecond);
  const auto ticks = fHostClock.Ticks();
  ASSERT_EQ(ticks.size(), 5u);
  // Frame 2 is dropped at the tick of frame 5, 3 at 6; 6 is not yet old at 6.
  const uint32_t dropped[] = {0, 0, 0, 1, 1};
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].frame, static_cast<int64_t>(i) + 2);
    EXPECT_EQ(ticks[i].dropped, dropped[i]) << ticks[i].frame;
    EXPECT_EQ(ticks[i].expecting, 1u);
  }
  // No frames from the hardware: the input was never present, so neither
  // presence event is posted.
  fClock->Stop();
  const auto events = fSink.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), acf::kEventInputAbsent), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), acf::kEventInputPresent), 0);
}

TEST_F(AvidFrameClockTest, FramesAndTimesConvertFromTheLastTick) {
  const int64_t frame = fClock->CurrentFrame();
  EXPECT_EQ(frame, 1);
  const uint64_t t = fClock->TimeOfFrame(31);
  EXPECT_EQ(fClock->FrameOfTime(t), 31);
  EXPECT_EQ(fClock->FrameOfTime(fClock->TimeOfFrame(-4)), -4);
  EXPECT_NEAR(AvidPlugIn::TicksToSeconds(static_cast<int64_t>(t - fClock->TimeOfFrame(1))), 30 / 29.97, 1e-6);
}

// The counter runs at 10 MHz here: a tick is exactly 100 ns.
TEST(AvidCounterTimeTest, ConversionsMatchExactReferencesAcrossTheRange) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  ASSERT_EQ(frequency.QuadPart, 10'000'000);
  const int64_t values[] = {0,          1,          -1,         99,         100,         -101,
                            333'667,    1LL << 32,  -(1LL << 32), (1LL << 62) / 100, -((1LL << 62) / 100),
                            1LL << 62,  -(1LL << 62), (1LL << 62) + 12345, INT64_MAX / 100, INT64_MIN / 100 + 1};
  for (int64_t v : values) {
    SCOPED_TRACE(v);
    int64_t ns = 0;
    const bool overflows = __builtin_mul_overflow(v, int64_t{100}, &ns);
    if (overflows) {
      EXPECT_EQ(AvidPlugIn::TicksToNanoseconds(v), v < 0 ? -INT64_MAX : INT64_MAX);
    } else {
      EXPECT_EQ(AvidPlugIn::TicksToNanoseconds(v), ns);
    }
    EXPECT_EQ(AvidPlugIn::NanosecondsToTicks(v), v / 100);
    // Negative spans are the negation of positive ones.
    if (v != INT64_MIN) {
      EXPECT_EQ(AvidPlugIn::NanosecondsToTicks(-v), -(v / 100));
    }
  }
}

}  // namespace

namespace {

// In capture the clock posts the input's presence when it changes: present
// while the device gives frames, absent once it stops.
TEST_F(AvidFrameClockTest, CaptureReportsTheInputComingAndGoing) {
  avidtest::FakePCI& pci = *fState->pci;
  const uint64_t now = AvidPlugIn::CounterNow();
  pci.frameTimeStep = static_cast<uint64_t>(Period());
  // Frame n of the device is due n periods after now.
  pci.frameTimeBase = now;
  pci.paced = true;
  pci.videoRunning = true;
  // The device's frame counter as each wait reads it: the frame now on.
  for (uint32_t n = 0; n < 100; ++n) pci.counter.push_back(n);
  fClock->SetMode(AvidPlugIn::TOFThread::kCapture);
  StartClock();
  for (int i = 0; i < 3; ++i) Advance(Period() + 2 * platform::kTicksPerMillisecond);
  auto count = [&](uint32_t event) {
    const auto events = fSink.Events();
    return std::count(events.begin(), events.end(), event);
  };
  EXPECT_EQ(count(acf::kEventInputPresent), 1);
  EXPECT_EQ(count(acf::kEventInputAbsent), 0);
  ASSERT_GE(fHostClock.Ticks().size(), 2u);
  // Ticks on the device's frames: their times.
  const auto ticks = fHostClock.Ticks();
  EXPECT_EQ((ticks.back().time - now) % static_cast<uint64_t>(Period()), 0u);
  pci.videoRunning = false;
  for (int i = 0; i < 3; ++i) Advance(Period() + 2 * platform::kTicksPerMillisecond);
  EXPECT_EQ(count(acf::kEventInputPresent), 1);
  EXPECT_EQ(count(acf::kEventInputAbsent), 1);
  fClock->Stop();
}

}  // namespace
