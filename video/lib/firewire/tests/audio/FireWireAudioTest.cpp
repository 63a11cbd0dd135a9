// The FireWire video unit's audio on the interface driver: a test unit of
// the Quiven3's audio model code behind the real driver host. The driver's
// answers (buffer size, rate, channel counts, the unit's device value,
// engine state) come from the host; the buffer-switch and engine-state
// notifications are delivered through the callbacks the class gave the
// driver, with blocks and cycle times the test lays out, as the session's
// notification thread would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/firewire/FireWireAudioClass.h"

namespace {

using interface_testing::TestAudioUnit;

constexpr uint64_t kUnique = 0x2001;
constexpr uint32_t kInputs = 4;
constexpr uint32_t kOutputs = 2;

// The driver's selectors as they pass, to see which a rate change sends.
class SeenSwitch : public SelectorSwitch {
 public:
  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override {
    {
      std::lock_guard<std::mutex> lock(fLock);
      fSelectors.push_back(selector);
    }
    return SelectorSwitch::CallMethod(session, selector, paramBlock);
  }
  size_t Count(uint32_t selector, size_t from = 0) {
    std::lock_guard<std::mutex> lock(fLock);
    size_t n = 0;
    for (size_t i = from; i < fSelectors.size(); ++i) n += fSelectors[i] == selector;
    return n;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(fLock);
    return fSelectors.size();
  }

 private:
  std::mutex fLock;
  std::vector<uint32_t> fSelectors;
};

// A cycle time: seconds (modulo 8), cycle count, offset.
uint32_t Cycle(uint32_t seconds, uint32_t cycles, uint32_t ticks) { return (seconds << 25) | (cycles << 12) | ticks; }

class FireWireAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    TestAudioUnit::sNextOptions.inputs = kInputs;
    TestAudioUnit::sNextOptions.outputs = kOutputs;
    TestAudioUnit::sNextOptions.periodRate = fPeriodRate;
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    ASSERT_NE(host, nullptr);
    host->AddDevice(reinterpret_cast<Driver*>(&fModelToken), kUnique, FireWireAudioClass::kQuiven3ModelCode);
    fUnit = static_cast<TestAudioUnit*>(host->FindDevice(kUnique + 0x100));
    ASSERT_NE(fUnit, nullptr);
    fUnit->SetConnected(true);
  }
  void TearDown() override {
    fAudio.reset();
    zarnfw::DestroyApiSession();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }
  // Runs the work on a thread of its own while the clock is moved on to
  // each deadline the driver waits for.
  void WhileClockMoves(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread runner([&] {
      work();
      done = true;
    });
    MoveClockUntil(done);
    runner.join();
  }
  static void MoveClockUntil(const std::atomic<bool>& done) {
    while (!done) {
      const platform::Ticks next = platform::Clock::NextDeadline();
      const platform::Ticks now = platform::Clock::Now();
      if (next != platform::kNever && next > now) platform::Clock::Advance(next - now);
      else std::this_thread::yield();
    }
  }
  void SetRate(uint32_t rate) {
    StatusBlock status{};
    if (zarnfw::GetSampleRate(&status) == rate) return;
    WhileClockMoves([&] { zarnfw::SetSampleRate(&status, rate, 0); });
    ASSERT_EQ(status.code, 0u) << status.text;
    ASSERT_EQ(zarnfw::GetSampleRate(&status), rate);
  }
  void SetBufferUnits(uint32_t units) {
    StatusBlock status{};
    WhileClockMoves([&] { zarnfw::SetBufferSize(&status, units, 0); });
    ASSERT_EQ(status.code, 0u) << status.text;
    ASSERT_EQ(zarnfw::GetBufferSize(&status), units);
  }
  // Opened at the rate and buffer size, capturing the channels, the engine
  // running.
  void OpenCapturing(uint32_t rate, uint32_t units, std::vector<uint32_t> channels) {
    SetRate(rate);
    SetBufferUnits(units);
    fAudio = std::make_unique<FireWireAudioClass>();
    WhileClockMoves([&] { fAudio->Open(); });
    ASSERT_NE(fAudio->GetClientId(), 0u);
    uint32_t slots[6] = {AudioClass::kNoChannel, AudioClass::kNoChannel, AudioClass::kNoChannel,
                         AudioClass::kNoChannel, AudioClass::kNoChannel, AudioClass::kNoChannel};
    for (size_t i = 0; i < channels.size(); ++i) slots[i] = channels[i];
    fAudio->SetInputChannels(slots);
    WhileClockMoves([&] { fAudio->StartCapture(nullptr); });
    EngineRuns();
  }
  // The driver's engine is running: once what the driver posted so far has
  // been delivered, its engine-state event says so.
  void EngineRuns() {
    for (int i = 0; i < 1000000 && zarnfw::Dispatcher().SessionHasPendingNotifications(); ++i)
      std::this_thread::yield();
    FireWireAudioClass::OnDriverEvent(Context(), FireWireAudioClass::kEngineStateChanged, 0, 0);
  }
  uint64_t Context() const { return reinterpret_cast<uintptr_t>(fAudio.get()); }
  // One block of the driver's layout: groups of 16 samples of every
  // channel, outputs first; input channel c of group g, sample i, carries
  // first + g x 16 + i + c x 1000000.
  std::vector<int32_t> Block(int32_t first) const {
    const uint32_t frames = fAudio->GetBufferFrames();
    const uint32_t stride = (kInputs + kOutputs) * 16;
    std::vector<int32_t> block(frames / 16 * stride, -1);
    for (uint32_t g = 0; g < frames / 16; ++g)
      for (uint32_t c = 0; c < kInputs; ++c)
        for (uint32_t i = 0; i < 16; ++i)
          block[g * stride + (kOutputs + c) * 16 + i] = first + static_cast<int32_t>(g * 16 + i + c * 1000000);
    return block;
  }
  void Switch(const std::vector<int32_t>& block, uint32_t cycleTime) {
    uint8_t record[32] = {};
    std::memcpy(record + 16, &cycleTime, 4);
    FireWireAudioClass::OnBufferSwitch(Context(), record, reinterpret_cast<uintptr_t>(block.data()), 0);
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  SeenSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  char fModelToken = 0;
  uint32_t fPeriodRate = 0;
  TestAudioUnit* fUnit = nullptr;
  std::unique_ptr<FireWireAudioClass> fAudio;
};

TEST_F(FireWireAudioTest, TheRingHoldsNearlyHalfASecondOfWholeBlocks) {
  struct Case {
    uint32_t rate, units, history;
  };
  for (const Case& c : {Case{48000, 64, 22}, Case{44100, 64, 20}, Case{48000, 32, 43}}) {
    SCOPED_TRACE(c.rate);
    OpenCapturing(c.rate, c.units, {0});
    EXPECT_EQ(fAudio->GetBufferFrames(), c.units * 16);
    EXPECT_EQ(fAudio->GetHistoryLength(), c.history);
    EXPECT_EQ(fAudio->GetRingSamples(), c.history * c.units * 16);
    WhileClockMoves([&] { fAudio->StopCapture(); });
    fAudio.reset();
  }
}

TEST_F(FireWireAudioTest, BlocksGoToTheRingOneAfterAnotherAndWrapAtItsEnd) {
  OpenCapturing(48000, 64, {2, 0});
  const uint32_t ring = fAudio->GetRingSamples();
  ASSERT_EQ(ring, 22528u);
  // Slot 0 takes input 2, slot 1 input 0; the first sample goes after the
  // write index, which starts at 0.
  for (uint32_t b = 0; b < 21; ++b) Switch(Block(static_cast<int32_t>(b * 1024)), Cycle(0, b * 171, 0));
  EXPECT_EQ(fAudio->GetWriteIndex(), 21u * 1024);
  const int32_t* slot0 = fAudio->GetInputSamples(0);
  ASSERT_NE(slot0, nullptr);
  // The read index is 0: the ring from its start.
  EXPECT_EQ(slot0[1], 2000000);
  EXPECT_EQ(slot0[1024], 2000000 + 1023);
  EXPECT_EQ(fAudio->GetInputSamples(1)[1025], 1024);
  // The 22nd block fills the ring to its end and its last sample wraps to
  // position 0, where the write index then stands; the next block starts
  // after it.
  Switch(Block(21 * 1024), Cycle(0, 21 * 171, 0));
  EXPECT_EQ(slot0[ring - 1], 2000000 + 22 * 1024 - 2);
  EXPECT_EQ(slot0[0], 2000000 + 22 * 1024 - 1);
  EXPECT_EQ(fAudio->GetWriteIndex(), 0u);
  Switch(Block(22 * 1024), Cycle(0, 22 * 171, 0));
  EXPECT_EQ(slot0[1], 2000000 + 22 * 1024);
  EXPECT_EQ(fAudio->GetWriteIndex(), 1024u);
  EXPECT_EQ(fAudio->GetHistorySize(), 22u) << "the history keeps one entry per block of the ring";
}

TEST_F(FireWireAudioTest, WithNoActiveSlotTheWriteIndexStaysAtZero) {
  OpenCapturing(48000, 64, {});
  for (uint32_t b = 0; b < 3; ++b) Switch(Block(0), Cycle(0, b * 171, 0));
  EXPECT_EQ(fAudio->GetWriteIndex(), 0u);
  EXPECT_EQ(fAudio->GetHistorySize(), 3u);
  EXPECT_EQ(fAudio->GetBufferCallbacks(), 3u);
}

TEST_F(FireWireAudioTest, AFrameJustAfterTheCycleCountWrappedMatchesTheBlockBeforeTheWrap) {
  OpenCapturing(48000, 64, {0});
  uint32_t index = 0;
  EXPECT_FALSE(fAudio->FindSampleOfFrame(Cycle(4, 5, 1000), index)) << "no history yet";
  // A block at cycle 7990 of second 3, the next 1024 samples (170.67
  // cycles) later, after the count wrapped to 0 in second 4.
  Switch(Block(0), Cycle(3, 7990, 0));
  Switch(Block(1024), Cycle(4, 160, 2048));
  // The unit's device value 1 moves every frame time earlier by that many
  // samples: the test unit answers 0x51.
  const uint32_t unitValue = fAudio->GetUnitValue(1);
  ASSERT_EQ(unitValue, 0x51u);
  // Cycle 5 + 1000 ticks of second 4 is 15 cycles and 1000 ticks after
  // the first block: 91.95 samples, less the unit's 81.
  ASSERT_TRUE(fAudio->FindSampleOfFrame(Cycle(4, 5, 1000), index));
  const double samples = (15 / 8000.0 + 1000 / 24576000.0) * 48000 - unitValue;
  EXPECT_EQ(index, static_cast<uint32_t>(samples));
  // After the second block's start it is that block's.
  ASSERT_TRUE(fAudio->FindSampleOfFrame(Cycle(4, 200, 0), index));
  EXPECT_EQ(index, static_cast<uint32_t>(((200 - 160) / 8000.0 - 2048 / 24576000.0) * 48000 - unitValue + 1024));
  EXPECT_FALSE(fAudio->FindSampleOfFrame(0xFFFFFFFFu, index)) << "no time";
  EXPECT_FALSE(fAudio->FindSampleOfFrame(Cycle(5, 4000, 0), index)) << "half a second later than any block";
}

TEST_F(FireWireAudioTest, TheUnitValueIsTheFirstConnectedVideoInterfacesAndNoASIODriverIsBound) {
  OpenCapturing(48000, 64, {0});
  struct Case {
    uint32_t model;
    bool connected;
    uint32_t value;
  };
  // The test unit answers its device value at index 1 as 0x51.
  for (const Case& c : {Case{10, true, 0x51}, Case{11, true, 0x51}, Case{10, false, 0}, Case{5, true, 0}}) {
    fUnit->ReportModelCode(c.model);
    fUnit->SetConnected(c.connected);
    EXPECT_EQ(fAudio->GetUnitValue(1), c.value) << c.model << " " << c.connected;
  }
  // No program of the system provides the unit's ASIO driver module: the
  // A/V-sync calls find nothing and do nothing.
  EXPECT_EQ(fAudio->GetASIODriverName(), u"ZFWAASIO.DRV");
  EXPECT_FALSE(fAudio->IsASIOInUse());
  fAudio->StartASIOAVSyncDelay(Cycle(1, 2, 3), 100);
}

// Takes each frame's samples as a clip writer does: slot 0 at the read
// position.
class Receiver : public AudioReceiver {
 public:
  void ReceiveAudio(AudioClass* source, uint32_t samples) override {
    if (samples == 0) return;
    firsts.push_back(source->GetInputSamples(0)[0]);
    counts.push_back(samples);
  }
  std::vector<int32_t> firsts;
  std::vector<uint32_t> counts;
};

TEST_F(FireWireAudioTest, AReceiverWaitsForTheEngineAndThreeBlocksThenGetsEachFramesSamples) {
  OpenCapturing(48000, 64, {0});
  Receiver receiver;
  // Without blocks the attach gives up after 15 s of the machine clock.
  platform::Ticks start = platform::Clock::Now();
  WhileClockMoves([&] { fAudio->AttachReceiver(&receiver, 25); });
  EXPECT_GE(platform::Clock::Now() - start, 15 * platform::kTicksPerSecond);
  EXPECT_LT(platform::Clock::Now() - start, 16 * platform::kTicksPerSecond);
  WhileClockMoves([&] { fAudio->DetachReceiver(); });

  // With blocks arriving it returns once a third has come.
  start = platform::Clock::Now();
  std::atomic<bool> attached{false};
  std::thread attach([&] {
    fAudio->AttachReceiver(&receiver, 25);
    attached = true;
  });
  for (uint32_t b = 0; b < 3; ++b) Switch(Block(static_cast<int32_t>(b * 1024)), Cycle(1, 1000 + b * 171, 0));
  MoveClockUntil(attached);
  attach.join();
  EXPECT_LT(platform::Clock::Now() - start, platform::kTicksPerSecond);
  // A frame 181 cycles and 1000 ticks after the first block, less the
  // unit's 81 samples, starts 1006.95 samples into the ring: position 1006,
  // which holds input 0's sample 1005 (the first block went to 1 on).
  ASSERT_TRUE(fAudio->WriteAudioFrame(Cycle(1, 1000 + 181, 1000)));
  ASSERT_EQ(receiver.counts.size(), 1u);
  EXPECT_EQ(receiver.counts[0], 1920u) << "48000 / 25 samples a frame";
  EXPECT_EQ(receiver.firsts[0], 1005);
  EXPECT_EQ(fAudio->GetReadIndex(), 1006u + 1920);
}

TEST_F(FireWireAudioTest, ARateIsSetOnlyWithinItsBandAndWhenTheDriverNeedsNoRestart) {
  OpenCapturing(48000, 64, {0});
  size_t from = fSwitch.Size();
  uint32_t answer = 0;
  WhileClockMoves([&] { answer = fAudio->SetSampleRate(96000); });
  EXPECT_EQ(answer, 48000u) << "another band";
  EXPECT_EQ(fSwitch.Count(26, from) + fSwitch.Count(28, from), 0u);
  WhileClockMoves([&] { fAudio->StopCapture(); });
  fAudio.reset();

  OpenCapturing(44100, 64, {1});
  ASSERT_EQ(fAudio->GetHistoryLength(), 20u);
  from = fSwitch.Size();
  WhileClockMoves([&] { answer = fAudio->SetSampleRate(48000); });
  EXPECT_EQ(answer, 48000u);
  EXPECT_EQ(fSwitch.Count(26, from), 1u);
  EXPECT_EQ(fSwitch.Count(28, from), 1u);
  EXPECT_EQ(fAudio->GetHistoryLength(), 22u) << "the buffers are made again for the new rate";
  // Capture went on: the device audio was started again.
  EngineRuns();
  Switch(Block(0), Cycle(0, 0, 0));
  EXPECT_EQ(fAudio->GetWriteIndex(), 1024u);
  EXPECT_EQ(fAudio->GetInputSamples(0)[1], 1000000) << "slot 0 still captures input 1";
}

// A sink that holds the session's notification thread in the first level
// report, inside a buffer switch, until the test lets it go.
class HoldingSink : public AudioClass::LevelMeterSink {
 public:
  void Report(uint32_t, const float*, const float*) override {
    inReport = true;
    while (hold) std::this_thread::yield();
  }
  std::atomic<bool> hold{true};
  std::atomic<bool> inReport{false};
};

TEST_F(FireWireAudioTest, BlocksQueuedBeforeTheBuffersAreUnmappedAreDropped) {
  // The unit ends its buffer periods on the machine clock, and the driver
  // posts each completed block to the mapped client.
  fPeriodRate = 48000;
  TearDown();
  SetUp();
  SetRate(48000);
  SetBufferUnits(64);
  fAudio = std::make_unique<FireWireAudioClass>();
  WhileClockMoves([&] { fAudio->Open(); });
  const uint32_t slots[6] = {0, AudioClass::kNoChannel, AudioClass::kNoChannel,
                             AudioClass::kNoChannel, AudioClass::kNoChannel, AudioClass::kNoChannel};
  fAudio->SetInputChannels(slots);
  HoldingSink sink;
  WhileClockMoves([&] { fAudio->StartCapture(&sink); });
  EngineRuns();
  for (int ms = 0; ms < 200 && !sink.inReport; ++ms) {
    platform::wdm::AdvanceAndSettle(platform::kTicksPerSecond / 1000);
    for (int i = 0; i < 2000 && !sink.inReport && zarnfw::Dispatcher().SessionHasPendingNotifications(); ++i)
      std::this_thread::yield();
  }
  ASSERT_TRUE(sink.inReport) << "a block of the driver reached the class " << fUnit->PeriodsEnded();
  // More blocks queue behind the one being handled.
  const uint64_t periods = fUnit->PeriodsEnded();
  for (int ms = 0; ms < 100; ++ms) platform::wdm::AdvanceAndSettle(platform::kTicksPerSecond / 1000);
  for (int i = 0; i < 100000 && fUnit->PeriodsEnded() < periods + 3; ++i) std::this_thread::yield();
  ASSERT_GE(fUnit->PeriodsEnded(), periods + 3);
  const uint32_t handled = fAudio->GetBufferCallbacks();
  WhileClockMoves([&] { fAudio->StopDeviceAudio(); });
  sink.hold = false;
  for (int i = 0; i < 1000000 && zarnfw::Dispatcher().SessionHasPendingNotifications(); ++i)
    std::this_thread::yield();
  EXPECT_EQ(fAudio->GetBufferCallbacks(), handled) << "no block queued before the unmap is delivered after it";
}

}  // namespace
