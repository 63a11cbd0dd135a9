// The host's loop over an opened instance on the manual clock: a format
// chosen from the instance's list, playback of numbered pictures started
// with method 7 and topped up on every tick, all of them handed back done
// in their order, while the host's frame clock hears one tick a period.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostLoop.h"
#include "platform/win32/clock.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/Device.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoService.h"

namespace {

const int64_t kPeriod = AvidPlugIn::NanosecondsToTicks(static_cast<int64_t>(1e9 / 29.97));

TEST(AvidHostLoopTest, PlaysNumberedPicturesInOrderOnePerTick) {
  platform::Clock::SetManual(true);
  avidtest::DriverRegistration drivers;
  avidhost::AvidHost host;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  AvidPlugIn::SetHostLog(log);
  log->Release();
  auto state = std::make_shared<avidtest::DeviceState>();
  state->pci = std::make_unique<avidtest::FakePCI>();
  state->pci->videoRunning = false;  // paced by the counter
  {
    avidtest::Resolver resolver({state});
    acf::HostComponentFactory* factory = nullptr;
    ASSERT_EQ(host.Unknown()->QueryInterface(acf::kIID_HostComponentFactory, reinterpret_cast<void**>(&factory)),
              acf::kOK);
    acf::IHw_Control* control = nullptr;
    ASSERT_EQ(AvidPlugIn::Device::Create(avidtest::MakeService(state), nullptr, factory, &control), acf::kOK);
    constexpr uint32_t kCount = 20;
    {
      avidhost::HostLoop loop(control);
      ASSERT_EQ(loop.ChooseFormat(false, 486, 1, 29), acf::kOK);  // '2vuy' NTSC
      ASSERT_EQ(loop.Start(false, 100, kCount, 3), acf::kOK);
      for (int step = 0; step < 200 && loop.Finished().size() < kCount; ++step) {
        // One period a step, and the next only once the clock has ticked
        // (a thread waiting for a lock counts as asleep).
        const size_t before = host.Record().Ticks().size();
        platform::Clock::Advance(kPeriod + 2 * platform::kTicksPerMillisecond);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (host.Record().Ticks().size() == before && std::chrono::steady_clock::now() < end)
          std::this_thread::yield();
        ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
      }
      const auto finished = loop.Finished();
      ASSERT_EQ(finished.size(), kCount);
      for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(finished[i].number, 100 + i);
        EXPECT_EQ(finished[i].state, acf::kBufferDone) << finished[i].number;
      }
      // One a tick at the most: no burst.
      EXPECT_GE(loop.Ticks(), static_cast<size_t>(kCount));
      loop.Stop();
      // The first start was posted, and every tick.
      size_t starts = 0, ticks = 0;
      for (const auto& e : loop.Events()) {
        starts += e.event == acf::kEventConfiguration;
        ticks += e.event == acf::kEventTick && e.withData;
      }
      EXPECT_EQ(starts, 1u);
      EXPECT_EQ(ticks, loop.Ticks());
    }
    // The host's frame clock: consecutive frames, one period apart.
    const auto clockTicks = host.Record().Ticks();
    ASSERT_GE(clockTicks.size(), static_cast<size_t>(kCount));
    for (size_t i = 1; i < clockTicks.size(); ++i) {
      EXPECT_EQ(clockTicks[i].frame, clockTicks[i - 1].frame + 1);
      EXPECT_EQ(clockTicks[i].time - clockTicks[i - 1].time, static_cast<uint64_t>(kPeriod));
    }
    control->Release();
    factory->Release();
  }
  AvidPlugIn::SetHostLog(nullptr);
  platform::Clock::SetManual(false);
}

}  // namespace
