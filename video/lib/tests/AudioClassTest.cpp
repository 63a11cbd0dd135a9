// The audio classes on the test family: input slots, frame-by-frame
// delivery out of the rings, levels and their reports, the counted handle,
// the A/V-sync calls reaching the ASIO driver's module once it is in the
// process, and audio held through arbitration.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/com/libloaderapi.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/AudioClassPtr.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/testing/TestAudioClass.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

constexpr uint32_t kNone = AudioClass::kNoChannel;

// Checks that chunks follow each other sample by sample.
class Receiver : public AudioReceiver {
 public:
  void ReceiveAudio(AudioClass* source, uint32_t samples) override {
    chunks.push_back(samples);
    total += samples;
    if (samples == 0) return;
    const int32_t* ring = source->GetInputSamples(0);
    if (!ring) {
      ++faults;
      return;
    }
    if (expectCounting) {
      if (next >= 0 && ring[0] != next) ++faults;
      if (ring[samples - 1] != ring[0] + static_cast<int32_t>(samples) - 1) ++faults;
      next = ring[samples - 1] + 1;
    }
  }
  std::vector<uint32_t> chunks;
  uint64_t total = 0;
  int faults = 0;
  int32_t next = -1;
  bool expectCounting = true;
};

class Sink : public AudioClass::LevelMeterSink {
 public:
  void Report(uint32_t active, const float level[6], const float peak[6]) override {
    ++reports;
    lastActive = active;
    std::copy(level, level + 6, lastLevel);
    std::copy(peak, peak + 6, lastPeak);
  }
  int reports = 0;
  uint32_t lastActive = 0;
  float lastLevel[6] = {};
  float lastPeak[6] = {};
};

TEST(AudioClass, InputChannelsArePackedToTheFrontOfTheSlots) {
  TestAudioClass audio;
  audio.SetInputChannels({kNone, 3, kNone, 5, kNone, kNone});
  EXPECT_EQ(audio.GetActiveInputCount(), 2u);
  EXPECT_EQ(audio.ChannelOf(0), 3u);
  EXPECT_EQ(audio.ChannelOf(1), 5u);
  for (uint32_t slot = 2; slot < 6; ++slot) {
    EXPECT_EQ(audio.ChannelOf(slot), kNone) << slot;
    EXPECT_EQ(audio.GetInputSamples(slot), nullptr) << slot;
  }
  EXPECT_NE(audio.GetInputSamples(1), nullptr);
  EXPECT_EQ(audio.GetInputSamples(6), nullptr);
}

TEST(AudioClass, AShareEndingAtTheRingsEndIsOneChunkAndOnePassingItTwo) {
  const struct {
    uint32_t start;
    std::vector<uint32_t> chunks;
    uint32_t readIndex;
  } cases[] = {{512, {512}, 0}, {600, {424, 88}, 88}, {0, {512}, 512}};
  for (const auto& c : cases) {
    TestAudioClass audio(1024, 48000);
    audio.SetInputChannels({1, kNone, kNone, kNone, kNone, kNone});
    audio.StartCapture(nullptr);
    Receiver receiver;
    receiver.expectCounting = false;
    audio.AttachReceiver(&receiver, 48000.0 / 512);  // 512 samples a frame
    audio.fFrameIndex = c.start;
    audio.SetWriteIndex((c.start + 1000) % 1024);
    EXPECT_TRUE(audio.WriteAudioFrame(1));
    EXPECT_EQ(receiver.chunks, c.chunks) << "from " << c.start;
    EXPECT_EQ(audio.GetReadIndex(), c.readIndex) << "from " << c.start;
    EXPECT_EQ(receiver.faults, 0);
  }
}

TEST(AudioClass, NoSampleIsLostOrDoubledOverManyFrames) {
  TestAudioClass audio(8192, 48000);
  audio.SetInputChannels({0, 1, kNone, kNone, kNone, kNone});
  audio.StartCapture(nullptr);
  Receiver receiver;
  audio.AttachReceiver(&receiver, 29.97);
  constexpr uint64_t kFrames = 100000;
  // The device keeps exactly one sample ahead of what the frames are due.
  uint64_t pushed = 0;
  for (uint64_t frame = 1; frame <= kFrames; ++frame) {
    const uint64_t due = (frame * 48000 * 100 + 2996) / 2997;
    audio.PushCounting(static_cast<uint32_t>(due + 1 - pushed));
    pushed = due + 1;
    ASSERT_TRUE(audio.WriteAudioFrame(static_cast<uint32_t>(frame)));
  }
  const uint64_t expected = (kFrames * 48000 * 100 + 2996) / 2997;  // ceil(100000 x 48000 / 29.97)
  EXPECT_EQ(receiver.total, expected);
  EXPECT_EQ(audio.GetSamplesDelivered(), expected);
  EXPECT_EQ(receiver.faults, 0) << "every chunk starts where the last one ended";
}

TEST(AudioClass, AFrameThatCannotBePlacedDeliversNothingAndTheNextTries) {
  TestAudioClass audio;
  audio.SetInputChannels({0, kNone, kNone, kNone, kNone, kNone});
  Receiver receiver;
  audio.AttachReceiver(&receiver, 25);
  EXPECT_FALSE(audio.WriteAudioFrame(1)) << "no device audio yet";
  audio.StartCapture(nullptr);
  audio.fFindsFrame = false;
  audio.PushCounting(4000);
  EXPECT_FALSE(audio.WriteAudioFrame(1));
  EXPECT_TRUE(receiver.chunks.empty());
  audio.fFindsFrame = true;
  audio.fFrameIndex = 1;
  EXPECT_TRUE(audio.WriteAudioFrame(2));
  EXPECT_EQ(receiver.total, 1920u);
  EXPECT_EQ(audio.fDeviceStarts, 1);
}

TEST(AudioClass, LevelsFallBy1In6000ASecondAndReportsGoOutEvery32ndOfASecond) {
  TestAudioClass audio(8192, 48000);
  audio.SetInputChannels({0, 1, kNone, kNone, kNone, kNone});
  Sink sink;
  audio.StartCapture(&sink);
  audio.PushLevel(1500, 1 << 30);  // 1/32 s at half scale
  EXPECT_EQ(sink.reports, 1);
  EXPECT_FLOAT_EQ(sink.lastLevel[0], 0.5f);
  EXPECT_FLOAT_EQ(sink.lastPeak[1], 0.5f);
  EXPECT_EQ(sink.lastActive, 2u);
  audio.PushLevel(1500, 0);
  EXPECT_NEAR(sink.lastLevel[0], 0.5 * std::pow(6000.0, -1.0 / 32), 1e-6);
  EXPECT_FLOAT_EQ(sink.lastPeak[0], sink.lastLevel[0]) << "the report's peak starts again after each report";
  for (int i = 1; i < 32; ++i) audio.PushLevel(1500, 0);  // one second of silence in all
  EXPECT_EQ(sink.reports, 33) << "one report every 1/32 s of audio";
  EXPECT_NEAR(sink.lastLevel[0], 0.5 / 6000, 1e-7);
  EXPECT_NEAR(sink.lastLevel[1], 0.5 / 6000, 1e-7);
  for (int i = 0; i < 10; ++i) audio.PushLevel(480, 0);  // 0.1 s in 10 ms blocks: due at 0, 30, 60, 90 ms
  EXPECT_EQ(sink.reports, 33 + 4) << "reports follow the audio, not the blocks";
  const int before = sink.reports;
  audio.StopCapture();
  EXPECT_EQ(sink.reports, before + 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sink.lastLevel[i], 0.0f);
    EXPECT_EQ(sink.lastPeak[i], 0.0f);
  }
  EXPECT_EQ(audio.fDeviceStops, 1);
}

TEST(AudioClass, DetachingFlushesWhatTheReceiverIsDue) {
  platform::testing::ScopedManualClock clock;
  TestAudioClass audio;
  audio.SetInputChannels({0, kNone, kNone, kNone, kNone, kNone});
  audio.StartCapture(nullptr);
  Receiver receiver;
  audio.AttachReceiver(&receiver, 25);
  audio.PushCounting(1000);
  ASSERT_TRUE(audio.WriteAudioFrame(1));
  EXPECT_EQ(receiver.total, 999u) << "the newest sample waits for the next block";
  audio.PushCounting(1000);
  std::atomic<bool> done{false};
  std::thread detach([&] {
    audio.DetachReceiver();
    done = true;
  });
  while (!done) {
    platform::Clock::AdvanceMs(10);
    std::this_thread::yield();
  }
  detach.join();
  EXPECT_EQ(receiver.total, 1920u);
  EXPECT_EQ(receiver.faults, 0);
  audio.PushCounting(1000);
  audio.WriteAudioFrame(2);
  EXPECT_EQ(receiver.total, 1920u) << "no delivery once detached";
}

TEST(AudioClass, TheLastHandleLetGoByCopyAssignmentDeletesTheObject) {
  int deletions = 0;
  AudioClassPtr first(new TestAudioClass(64, 48000, &deletions));
  AudioClassPtr second(new TestAudioClass(64, 48000, &deletions));
  AudioClassPtr copy(first);
  first = second;
  EXPECT_EQ(deletions, 0);
  copy = second;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(copy.get(), second.get());
  first.reset();
  second.reset();
  copy = copy;
  EXPECT_EQ(deletions, 1);
  copy.reset();
  EXPECT_EQ(deletions, 2);
}

// What the stand-in driver module records.
struct StandInCalls {
  int isInUse, enables, lastEnable, mutes, lastMute, prepares, lastPrepare, starts;
  uint32_t lastStartTime;
  int lastStartDelay, overrides, lastOverride;
};

TEST(AudioClass, AVSyncCallsReachTheDriverOnlyOnceItsModuleIsInTheProcess) {
  TestAudioClass audio;
  EXPECT_FALSE(audio.IsASIOInUse()) << "no driver module loaded";
  audio.EnableASIOAVSyncDelay(true);
  ASSERT_TRUE(platform::com::InstallModule(ZARN_VIDEO_ASIO_STANDIN, u"C:\\Program Files\\ZARN\\Video\\ZARNPCIVideoASIO.drv"));
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"C:\\Program Files\\ZARN\\Video\\ZARNPCIVideoASIO.drv"));
  ASSERT_NE(module, nullptr) << "the stand-in module loads";
  auto callsOf = reinterpret_cast<void* (*)()>(GetProcAddress(module, "ZarnStandInCalls"));
  ASSERT_NE(callsOf, nullptr);
  const auto* calls = static_cast<const StandInCalls*>(callsOf());
  EXPECT_EQ(calls->enables, 0) << "nothing reached it before it was loaded";
  audio.EnableASIOAVSyncDelay(true);
  EXPECT_EQ(calls->enables, 1) << "the binding was tried again";
  EXPECT_EQ(calls->lastEnable, 1);
  EXPECT_TRUE(audio.IsASIOInUse());
  audio.MuteCallbacksForASIOAVSyncDelay(true);
  audio.PrepareASIOAVSyncDelay(3);
  EXPECT_EQ(calls->lastMute, 1);
  EXPECT_EQ(calls->lastPrepare, 3);
  audio.fFrameTime = 123456;
  audio.StartASIOAVSyncDelay(7, 480);
  EXPECT_EQ(calls->starts, 1);
  EXPECT_EQ(calls->lastStartTime, 123456u);
  EXPECT_EQ(calls->lastStartDelay, 480);
  audio.fTimesFrame = false;
  audio.StartASIOAVSyncDelay(8, 480);
  EXPECT_EQ(calls->starts, 1);
  EXPECT_EQ(calls->enables, 2) << "a frame the device cannot time turns the delay off";
  EXPECT_EQ(calls->lastEnable, 0);
  EXPECT_EQ(audio.SetSampleRate(44100), 44100u);
  EXPECT_EQ(calls->lastOverride, 44100);
  FreeLibrary(module);
  audio.EnableASIOAVSyncDelay(true);
  EXPECT_EQ(calls->enables, 3) << "the binding pinned the module";
}

TEST(AudioClass, AudioGoesToTheLastClientThatAsks) {
  auto device = std::make_shared<TestVideoDevice>();
  PreferredDevice::SetFactoryMaker([device] {
    return std::make_unique<TestVideoServiceFactory>(std::vector<std::shared_ptr<TestVideoDevice>>{device});
  });
  {
    PreferredDevice::Client first(1, ~uint64_t{0});
    PreferredDevice::Client second(1, ~uint64_t{0});
    EXPECT_EQ(first.GetAudioDevice().get(), nullptr) << "not attached yet";
    first.AcquireAudio();
    EXPECT_TRUE(first.AcquiredAudio());
    AudioClass* audio = first.GetAudioDevice().get();
    ASSERT_NE(audio, nullptr);
    second.AcquireAudio();
    EXPECT_FALSE(first.AcquiredAudio());
    EXPECT_TRUE(second.AcquiredAudio());
    EXPECT_EQ(device->audioObjectsMade, 2) << "giving audio up drops the object";
    second.ReleaseAudio();
    EXPECT_FALSE(second.AcquiredAudio());
  }
  PreferredDevice::SetFactoryMaker(nullptr);
  EXPECT_EQ(PreferredDevice::DeviceCount(), 0u);
}

}  // namespace
