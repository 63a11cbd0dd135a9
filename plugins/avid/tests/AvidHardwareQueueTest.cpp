// The hardware queue over the test family's modes: playback held back once
// it is the family's depth ahead of the tick, capture buffers too narrow or
// too small failing, black once and then the host's own pictures without
// frames from the device, and the 10-bit picture sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostVideoBuffer.h"
#include "platform/win32/clock.h"
#include "plugins/avid/HardwareQueue.h"
#include "plugins/avid/TOFThread.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoService.h"
#include "video/lib/testing/TestVideoMode.h"

namespace {

using avidhost::HostVideoBuffer;
using avidtest::DeviceState;

constexpr unsigned long kTwoVuy = 0x32767579;
constexpr unsigned long kV210 = 0x76323130;
// 1080 lines at 29.97 (interlaced), and the NTSC 486-line format.
constexpr unsigned long k1080 = 272;
constexpr unsigned long kNTSC = 4;

class AvidHardwareQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    acf::HostLog* log = avidhost::MakeLog(fHost.SharedRecord());
    AvidPlugIn::SetHostLog(log);
    log->Release();
  }
  void TearDown() override {
    fQueue.reset();
    fClock.reset();
    fAdaptor.reset();
    fResolver.reset();
    for (HostVideoBuffer* buffer : fBuffers) EXPECT_EQ(buffer->Release(), 0u);
    AvidPlugIn::SetHostLog(nullptr);
    platform::Clock::SetManual(false);
  }

  void Open(bool fireWire, bool hardwareFrames) {
    fState = std::make_shared<DeviceState>();
    if (fireWire) {
      fState->device->softwareID = 36;
      fState->fireWire = std::make_unique<avidtest::FakeFireWire>();
    } else {
      fState->pci = std::make_unique<avidtest::FakePCI>();
      fState->pci->videoRunning = hardwareFrames;
    }
    fResolver = std::make_unique<avidtest::Resolver>(std::vector<std::shared_ptr<DeviceState>>{fState});
    fAdaptor = AvidPlugIn::ZARNDevice::Create(avidtest::MakeService(fState), nullptr);
    ASSERT_NE(fAdaptor, nullptr);
    fClock = std::make_unique<AvidPlugIn::TOFThread>(*fAdaptor, nullptr);
    fQueue = std::make_unique<AvidPlugIn::HardwareQueue>(*fAdaptor, *fClock);
  }
  TestVideoMode* StartMode(bool capture, unsigned long code, unsigned long flags) {
    VideoIsoc* isoc = fAdaptor->GetIsoc().get();
    EXPECT_TRUE(fAdaptor->AcquireHardware());
    VideoMode* mode = capture ? isoc->GetCaptureMode() : isoc->GetPlaybackMode();
    mode->SetFormat(VideoFormat(fAdaptor->GetConfig(), code, flags | (capture ? 0xC00 : 0xC80)), 29.97);
    EXPECT_TRUE(fAdaptor->StartMode(mode, UString()));
    return static_cast<TestVideoMode*>(mode);
  }
  HostVideoBuffer* Buffer(uint32_t width, uint32_t height, uint32_t depth, uint32_t bytes = 0) {
    fBuffers.push_back(new HostVideoBuffer(width, height, depth, bytes));
    return fBuffers.back();
  }
  // Runs a step that wakes the queue's worker and lets the worker finish
  // it: the worker has waited again, and sleeps.
  template <typename Step>
  void Woken(Step step) {
    const uint64_t before = fQueue->WaitsEntered();
    step();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fQueue->WaitsEntered() == before && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_GT(fQueue->WaitsEntered(), before);
    ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  }
  void Tick(int64_t frame) {
    Woken([&] { fQueue->Tick(frame); });
  }
  size_t Done() {
    size_t done = 0;
    for (HostVideoBuffer* buffer : fBuffers) done += buffer->State() == acf::kBufferDone;
    return done;
  }
  bool Logged(acf::ACFRESULT code) {
    for (const auto& entry : fHost.Record().log)
      if (entry.code == code && entry.source == "ZARN/AvidPlugInHardwareQueue") return true;
    return false;
  }

  avidhost::AvidHost fHost;
  std::shared_ptr<DeviceState> fState;
  std::unique_ptr<avidtest::Resolver> fResolver;
  std::unique_ptr<AvidPlugIn::ZARNDevice> fAdaptor;
  std::unique_ptr<AvidPlugIn::TOFThread> fClock;
  std::unique_ptr<AvidPlugIn::HardwareQueue> fQueue;
  std::vector<HostVideoBuffer*> fBuffers;
};

// Started 20 frames on, playback gives its first buffer at the next tick
// and then waits until the tick is within the family's depth of the last
// frame queued: 5 frames on PCI, 7 on FireWire.
TEST_F(AvidHardwareQueueTest, PlaybackWaitsForTicksOnceItIsTheDepthAhead) {
  for (bool fireWire : {false, true}) {
    SCOPED_TRACE(fireWire ? "FireWire" : "PCI");
    TearDown();
    SetUp();
    fBuffers.clear();
    Open(fireWire, false);
    StartMode(false, kTwoVuy, kNTSC);
    for (int i = 0; i < 10; ++i) fQueue->Queue(Buffer(720, 486, 8));
    int64_t actual = 0;
    Woken([&] { fQueue->Start(20, &actual); });
    EXPECT_EQ(actual, 20);
    EXPECT_EQ(Done(), 0u);
    Tick(1);
    EXPECT_EQ(Done(), 1u);
    const int64_t ahead = fireWire ? 7 : 5;
    for (int64_t tick = 2; tick <= 20 - ahead; ++tick) {
      Tick(tick);
      EXPECT_EQ(Done(), 1u) << tick;
    }
    Tick(20 - ahead + 1);
    EXPECT_EQ(Done(), 2u);
    Tick(20 - ahead + 2);
    EXPECT_EQ(Done(), 3u);
    fQueue->Flush();
    EXPECT_EQ(fBuffers.back()->State(), acf::kBufferFlushed);
  }
}

// A playback picture the device refuses is not lost: it stays first and
// goes to the device at the next tick, and the ones behind it wait.
TEST_F(AvidHardwareQueueTest, APlaybackPictureTheDeviceRefusesGoesAgainAtTheNextTick) {
  Open(false, true);
  TestVideoMode* mode = StartMode(false, kTwoVuy, kNTSC);
  for (uint32_t n = 1; n <= 3; ++n) {
    HostVideoBuffer* buffer = Buffer(720, 486, 8);
    buffer->Number(n);
    fQueue->Queue(buffer);
  }
  mode->RefuseReleases(true);
  int64_t actual = 0;
  Woken([&] { fQueue->Start(0, &actual); });
  Tick(1);
  EXPECT_EQ(Done(), 0u) << "nothing went out, nothing was dropped";
  for (HostVideoBuffer* buffer : fBuffers) EXPECT_EQ(buffer->State(), acf::kBufferQueued);
  EXPECT_TRUE(mode->Output().empty());
  mode->RefuseReleases(false);
  Tick(2);
  ASSERT_FALSE(mode->Output().empty());
  EXPECT_EQ(fBuffers[0]->State(), acf::kBufferDone);
  // The first picture the device took is the first buffer's.
  const TestVideoFrame* first = mode->FrameAt(mode->Output().front());
  ASSERT_NE(first, nullptr);
  uint32_t word = 0;
  std::memcpy(&word, first->GetFramePtr(), 4);
  EXPECT_EQ(word, 1u);
  fQueue->Flush();
}

TEST_F(AvidHardwareQueueTest, CaptureBuffersTooNarrowOrTooSmallFail) {
  Open(false, true);
  TestVideoMode* mode = StartMode(true, kV210, k1080);
  // A 'v210' line of 1920 pixels takes 5120 bytes, the frame 5,529,600.
  HostVideoBuffer* exact = Buffer(1920, 1080, 10);
  ASSERT_EQ(exact->Bytes(), 5'529'600u);
  HostVideoBuffer* halfWidth = Buffer(960, 1080, 10, 5'529'600);
  HostVideoBuffer* short1 = Buffer(1920, 1080, 10, 5'529'599);
  for (HostVideoBuffer* buffer : {halfWidth, short1, exact}) fQueue->Queue(buffer);
  mode->Deliver(3);
  fQueue->Tick(10);  // the device's latency leaves the frame past the start
  // Numbered by the tick, not by the family's device stamps.
  fQueue->SetHoldLastFrame(true);
  int64_t actual = 0;
  Woken([&] { fQueue->Start(1, &actual); });
  EXPECT_EQ(halfWidth->State(), acf::kBufferFailed);
  EXPECT_EQ(short1->State(), acf::kBufferFailed);
  EXPECT_EQ(exact->State(), acf::kBufferDone);
  EXPECT_TRUE(Logged(acf::kBufferTooSmall));
  EXPECT_EQ(fQueue->Size(), 0u);
  // The first buffer failed at the start: the start frame is the answer.
  EXPECT_EQ(actual, 1);
  // The captured frame is the tick's next, less the device's latency.
  EXPECT_EQ(exact->Time(), fClock->TimeOfFrame(11 - static_cast<int64_t>(fAdaptor->GetCaptureLatency())));
}

// Without frames from the device the first capture buffer is made black of
// its depth; the next ones, one per tick, keep what they hold.
TEST_F(AvidHardwareQueueTest, CaptureWithoutHardwareFramesBlanksOnceThenRepeats) {
  struct Case {
    uint32_t width, depth;
    uint32_t words[2];
  };
  for (const Case& c : {Case{720, 8, {0x00900090, 0x00900090}}, Case{1920, 10, {0x20010200, 0x04080040}}}) {
    SCOPED_TRACE(c.depth);
    TearDown();
    SetUp();
    fBuffers.clear();
    Open(false, false);
    StartMode(true, c.depth == 8 ? kTwoVuy : kV210, c.depth == 8 ? kNTSC : k1080);
    const uint32_t height = c.depth == 8 ? 486 : 1080;
    HostVideoBuffer* first = Buffer(c.width, height, c.depth);
    HostVideoBuffer* second = Buffer(c.width, height, c.depth);
    first->Number(0xDEADBEEF);
    second->Number(0x12345678);
    fQueue->Queue(first);
    fQueue->Queue(second);
    int64_t actual = 0;
    Woken([&] { fQueue->Start(0, &actual); });
    EXPECT_EQ(Done(), 0u);
    Tick(1);
    ASSERT_EQ(first->State(), acf::kBufferDone);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(first->Picture());
    const uint32_t lineWords = (c.depth == 8 ? 2 * c.width : ((c.width + 47) / 48) * 128) / 4;
    for (uint32_t y : {0u, 1u, height / 2, height - 1})
      for (uint32_t x : {0u, 1u, lineWords - 2, lineWords - 1})
        ASSERT_EQ(words[y * lineWords + x], c.words[x & 1]) << y << " " << x;
    EXPECT_EQ(second->State(), acf::kBufferQueued);
    Tick(2);
    ASSERT_EQ(second->State(), acf::kBufferDone);
    const uint32_t* kept = reinterpret_cast<const uint32_t*>(second->Picture());
    EXPECT_EQ(kept[0], 0x12345678u);
    EXPECT_EQ(kept[second->Bytes() / 4 - 1], 0x12345678u);
  }
}

TEST_F(AvidHardwareQueueTest, BlankingRefusesOtherDepthsAndShortBuffers) {
  HostVideoBuffer* twelve = Buffer(720, 486, 12, 720 * 486 * 2);
  HostVideoBuffer* small = Buffer(720, 486, 8, 720 * 486 * 2 - 1);
  EXPECT_EQ(AvidPlugIn::HardwareQueue::Blank(twelve), acf::kInvalidArg);
  EXPECT_EQ(AvidPlugIn::HardwareQueue::Blank(small), acf::kBufferTooSmall);
  EXPECT_EQ(small->Picture()[0], 0);  // nothing written
}

}  // namespace
