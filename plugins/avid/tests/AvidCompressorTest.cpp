// The compressor over a hardware queue that takes no frames yet: at most six
// converted buffers out at once, and buffers handed back reused without a
// new allocation.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostVideoBuffer.h"
#include "platform/win32/clock.h"
#include "plugins/avid/Compressor.h"
#include "plugins/avid/HardwareQueue.h"
#include "plugins/avid/TOFThread.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"

namespace {

using avidhost::HostVideoBuffer;

// Waits, in real time and bounded, for what the worker threads are to
// reach, then for them to sleep.
template <typename Condition>
bool Reaches(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  return condition() && platform::Clock::WaitForMachineThreadsAsleep();
}

TEST(AvidCompressorTest, KeepsAtMostSixOutAndReusesWhatComesBack) {
  platform::Clock::SetManual(true);
  auto state = std::make_shared<avidtest::DeviceState>();
  state->device->softwareID = 36;
  state->device->fireWireFormats = true;
  state->fireWire = std::make_unique<avidtest::FakeFireWire>();
  {
    avidtest::Resolver resolver({state});
    auto adaptor = AvidPlugIn::ZARNDevice::Create(avidtest::MakeService(state), nullptr);
    ASSERT_NE(adaptor, nullptr);
    AvidPlugIn::TOFThread clock(*adaptor, nullptr);
    AvidPlugIn::HardwareQueue queue(*adaptor, clock);
    std::vector<HostVideoBuffer*> hosts;
    {
      AvidPlugIn::Compressor compressor(queue);
      // The host's '2vuy' NTSC frames become the unit's DV frames.
      const VideoFormat host(adaptor->GetConfig(), 0x32767579, 4 | 0xC80);
      const VideoFormat dv(adaptor->GetConfig(), 0x64766320, 4 | 0xC80);
      ASSERT_TRUE(host.IsValid());
      ASSERT_TRUE(dv.IsValid());
      compressor.Settings().Change(host, dv);
      for (int i = 0; i < 10; ++i) {
        hosts.push_back(new HostVideoBuffer(720, 486, 8));
        hosts.back()->Number(static_cast<uint32_t>(i));
        compressor.Queue(hosts.back());
      }
      auto done = [&] {
        size_t n = 0;
        for (HostVideoBuffer* h : hosts) n += h->State() == acf::kBufferDone;
        return n;
      };
      ASSERT_TRUE(Reaches([&] { return queue.Size() == 6 && done() == 6; }));
      EXPECT_EQ(compressor.Outstanding(), 6u);
      EXPECT_EQ(compressor.BuffersMade(), 6u);
      EXPECT_EQ(compressor.Size(), 4u);  // waiting for a buffer to come back
      // The hardware queue gives all six back: the rest is converted into
      // them, nothing new is made.
      queue.Flush();
      ASSERT_TRUE(Reaches([&] { return queue.Size() == 4 && done() == 10; }));
      EXPECT_EQ(compressor.BuffersMade(), 6u);
      EXPECT_EQ(compressor.Outstanding(), 4u);
    }
    // The compressor took its buffers back from the hardware queue.
    EXPECT_EQ(queue.Size(), 0u);
    for (HostVideoBuffer* h : hosts) EXPECT_EQ(h->Release(), 0u);
  }
  platform::Clock::SetManual(false);
}

// A flush with nothing being converted (a stop, then a new playback) drops
// nothing the host queues after it: the first picture of the next
// playback reaches the hardware queue, and while it is on its way the
// compressor says it holds it.
TEST(AvidCompressorTest, APictureQueuedAfterAFlushReachesTheHardwareQueue) {
  platform::Clock::SetManual(true);
  auto state = std::make_shared<avidtest::DeviceState>();
  state->device->softwareID = 36;
  state->device->fireWireFormats = true;
  state->fireWire = std::make_unique<avidtest::FakeFireWire>();
  {
    avidtest::Resolver resolver({state});
    auto adaptor = AvidPlugIn::ZARNDevice::Create(avidtest::MakeService(state), nullptr);
    ASSERT_NE(adaptor, nullptr);
    AvidPlugIn::TOFThread clock(*adaptor, nullptr);
    AvidPlugIn::HardwareQueue queue(*adaptor, clock);
    std::vector<HostVideoBuffer*> hosts;
    {
      AvidPlugIn::Compressor compressor(queue);
      const VideoFormat host(adaptor->GetConfig(), 0x32767579, 4 | 0xC80);
      const VideoFormat dv(adaptor->GetConfig(), 0x64766320, 4 | 0xC80);
      compressor.Settings().Change(host, dv);
      ASSERT_TRUE(Reaches([] { return true; }));
      EXPECT_FALSE(compressor.Holds());
      for (int round = 0; round < 2; ++round) {
        compressor.Flush();
        queue.Flush();
        hosts.push_back(new HostVideoBuffer(720, 486, 8));
        hosts.back()->Number(static_cast<uint32_t>(round));
        compressor.Queue(hosts.back());
        ASSERT_TRUE(Reaches([&] { return hosts.back()->State() == acf::kBufferDone && !compressor.Holds(); }))
            << "round " << round;
        EXPECT_EQ(queue.Size(), 1u) << "round " << round;
      }
    }
    EXPECT_EQ(queue.Size(), 0u);
    for (HostVideoBuffer* h : hosts) EXPECT_EQ(h->Release(), 0u);
  }
  platform::Clock::SetManual(false);
}

}  // namespace
