// The A/V sync hand-shake with the interface's ASIO driver: a stand-in of
// the driver's module, loaded into this program of its own (once loaded it
// stays, and every device's audio is then on its ASIO driver), records the
// calls the playback instance makes of it from Play to Stop.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/com/libloaderapi.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "video/lib/AudioClassPtr.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestAudioClass.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"

using namespace premiere_host;

namespace {

constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001

// What the stand-in driver module records.
struct StandInCalls {
  int isInUse, enables, lastEnable, mutes, lastMute, prepares, lastPrepare, starts;
  uint32_t lastStartTime;
  int lastStartDelay, overrides, lastOverride;
};

class FamilyService : public TestVideoServiceImpl {
 public:
  FamilyService(int32_t service, std::shared_ptr<TestVideoDevice> device) : TestVideoServiceImpl(service, device) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override {
    return std::make_unique<FamilyService>(fService, GetDevice());
  }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    return VideoConfigPtr(new premiere_test::FamilyTestConfig(service, GetDevice(), premiere_test::Family::kPCI));
  }
};

class FamilyFactory : public VideoServiceFactory {
 public:
  explicit FamilyFactory(std::shared_ptr<TestVideoDevice> device) : fDevice(std::move(device)) {}

 protected:
  void SetupList() override { Append(std::make_unique<FamilyService>(1, fDevice)); }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
};

const StandInCalls* LoadStandIn() {
  static const StandInCalls* calls = [] {
    const char16_t* path = u"C:\\Program Files\\ZARN\\Video\\ZARNPCIVideoASIO.drv";
    if (!platform::com::InstallModule(ZARN_VIDEO_ASIO_STANDIN, path)) return static_cast<const StandInCalls*>(nullptr);
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path));
    auto callsOf = module ? reinterpret_cast<void* (*)()>(GetProcAddress(module, "ZarnStandInCalls")) : nullptr;
    return callsOf ? static_cast<const StandInCalls*>(callsOf()) : nullptr;
  }();
  return calls;
}

// Runs the work while another thread moves the manual clock on: the
// hand-shake's pauses and polls wait on it.
void RunAdvancing(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      platform::Clock::WaitForBlockedThreads(1, 50);
      platform::Clock::AdvanceMs(1);
    }
  });
  work();
  done = true;
  clock.join();
}

}  // namespace

TEST(AVSyncHandshakeTest, TheDriverHoldsTheSoundUntilTheFirstFrameAndThenDelaysItByTheLeadFrames) {
  const StandInCalls* calls = LoadStandIn();
  ASSERT_NE(calls, nullptr) << "the stand-in driver module loads";
  struct Case {
    const char* name;
    int32_t version;
    float speed;
    int prepared;
  };
  const Case cases[] = {{"an editor of 1100 on", 1100, 1.0f, 3},
                        {"an older editor, forward", 1000, 1.0f, 2},
                        {"an older editor, in reverse", 1000, -1.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedManualClock manual;
    auto device = std::make_shared<TestVideoDevice>();
    device->softwareID = 2;
    PreferredDevice::SetFactoryMaker([device] { return std::make_unique<FamilyFactory>(device); });
    {
      PremiereHost host;
      PlaybackHost playback(host);
      host.GetStandardParms().fInterfaceVersion = c.version;
      playback.SetRenderFormat(zarn::HostPixelFormat("v210"));
      playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
      zarn::Player player(kPCIFamilyMask);
      zarn::PlayerOpenRecord record{};
      record.fRateNumerator = 30000;
      record.fRateDenominator = 1001;
      record.fPlaybackID = 5;
      record.fWidth = 720;
      record.fHeight = 486;
      record.fAspectNumerator = 10;
      record.fAspectDenominator = 11;
      record.fFieldType = 2;
      record.fCodec = 0x76323130;  // 'v210'
      ASSERT_EQ(player.Open(&host.GetStandardParms(), &record), 0);
      player.Activate(true);
      ASSERT_TRUE(player.IsActivated());
      const zarn::PlayRangeRecord range{0, 100 * kD, 50 * kD, 0, c.speed, 0, 0};
      ASSERT_EQ(player.PrepareToPlay(&range), 0);
      const StandInCalls before = *calls;
      RunAdvancing([&] { ASSERT_EQ(player.Play(50 * kD), 0); });
      // Play resets the host audio first (the delay off), then arms it.
      EXPECT_EQ(calls->enables, before.enables + 2);
      EXPECT_EQ(calls->lastEnable, 1);
      EXPECT_EQ(calls->prepares, before.prepares + 1);
      EXPECT_EQ(calls->lastPrepare, c.prepared);
      EXPECT_EQ(calls->mutes, before.mutes + 1);
      EXPECT_EQ(calls->lastMute, 1) << "the driver's callbacks are muted until the picture";
      EXPECT_EQ(playback.CallsOf("Premiere Playmod Audio Suite 2", kAudioStart), 1);
      // Play's own pump sent the first frame with its vertical sync: the
      // driver's sound starts delayed by the lead frames (one frame of 48000
      // Hz at 29.97, as two buffers of 256 samples last less).
      EXPECT_EQ(calls->starts, before.starts + 1);
      EXPECT_EQ(calls->lastStartDelay, 1601);
      EXPECT_EQ(player.GetASIOState(), 3);
      RunAdvancing([&] { player.Stop(); });
      EXPECT_EQ(calls->lastEnable, 0) << "the delay is off again";
      EXPECT_EQ(player.GetASIOState(), 0);
      player.Close();
      playback.CheckFramesDisposed("the instance's close");
      EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
    }
    PreferredDevice::SetFactoryMaker(nullptr);
  }
}

namespace {

// Asks for the cancel at once: an export set up this way keeps its
// record-in frame and ends in the cancelled state without the deck cueing.
class CancellingExport : public zarn::Sony9PinMaster::ExportToTapeClient {
 public:
  bool ShouldCancel() override { return true; }
};

}  // namespace

// An export to tape with the sound on the interface's ASIO driver: its
// sync is prepared (state 2) and waits for the first picture that starts.
// While the deck runs up to the record-in frame the device holds no more
// than three frames, of the first picture; once the deck's position and
// the pictures ahead reach the record-in frame, that picture starts the
// driver's delay from its vertical sync, the sync runs and the device
// fills up.
TEST(AVSyncHandshakeTest, WhileTheDeckRunsUpToAnExportTheDeviceHoldsThreeFramesAndTheSoundWaits) {
  const StandInCalls* calls = LoadStandIn();
  ASSERT_NE(calls, nullptr) << "the stand-in driver module loads";
  platform::testing::ScopedManualClock manual;
  auto device = std::make_shared<TestVideoDevice>();
  device->softwareID = 2;
  PreferredDevice::SetFactoryMaker([device] { return std::make_unique<FamilyFactory>(device); });
  {
    PremiereHost host;
    PlaybackHost playback(host);
    host.GetStandardParms().fInterfaceVersion = 1100;
    playback.SetRenderFormat(zarn::HostPixelFormat("v210"));
    playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
    zarn::Player player(kPCIFamilyMask);
    zarn::PlayerOpenRecord record{};
    record.fRateNumerator = 30000;
    record.fRateDenominator = 1001;
    record.fPlaybackID = 5;
    record.fWidth = 720;
    record.fHeight = 486;
    record.fAspectNumerator = 10;
    record.fAspectDenominator = 11;
    record.fFieldType = 2;
    record.fCodec = 0x76323130;  // 'v210'
    ASSERT_EQ(player.Open(&host.GetStandardParms(), &record), 0);
    player.Activate(true);
    ASSERT_TRUE(player.IsActivated());
    // The deck on the device's port, answering once, at frame 0.
    auto deck = std::make_unique<zarn::Sony9PinMaster>(kPCIFamilyMask);
    const int blocked = platform::Clock::BlockedThreads();
    ASSERT_TRUE(deck->Open());
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blocked + 1));
    const uint8_t ack[] = {0x10, 0x01, 0x11};
    device->QueuePortRead(std::vector<uint8_t>(std::begin(ack), std::end(ack)));
    for (int ms = 0; ms < 3; ++ms) {
      platform::Clock::AdvanceMs(1);
      platform::Clock::WaitForMachineThreadsAsleep(2000);
    }
    ASSERT_EQ(deck->GetCurrentFrame(), 0u) << "the deck answered";
    CancellingExport cancel;
    ASSERT_EQ(deck->StartExportToTape(1, 150, 1000, 150, &cancel), UString(u"Canceled"));
    const zarn::PlayRangeRecord range{0, 100 * kD, 10 * kD, 0, 1.0f, 1, 42};
    ASSERT_EQ(player.PrepareToPlay(&range), 0);
    const StandInCalls before = *calls;
    RunAdvancing([&] { ASSERT_EQ(player.Play(10 * kD), 0); });
    ASSERT_TRUE(player.IsDeviceActive());
    AudioClassPtr audioPtr = player.GetAudioDevice();
    auto* audio = static_cast<TestAudioClass*>(audioPtr.get());
    ASSERT_NE(audio, nullptr);
    audio->fFrameTime = 0x5A5A5;
    VideoIsocPtr isoc = player.GetIsoc();
    auto& mode = static_cast<TestVideoMode&>(*isoc->GetPlaybackMode());
    // The first picture's pattern in its device frames.
    const auto firstPictureOnly = [&] {
      for (unsigned index : mode.Output())
        if (mode.FrameAt(index)->GetFramePtr()[0] != PlaybackHost::PatternOf(10 * kD)) return false;
      return true;
    };
    EXPECT_EQ(player.GetASIOState(), 2) << "the sync prepared, waiting for the first picture";
    EXPECT_EQ(calls->mutes, before.mutes + 1) << "the driver's callbacks muted";
    EXPECT_TRUE(player.IsExportPending());
    EXPECT_EQ(mode.Output().size(), 3u) << "three frames on the device before the sync";
    EXPECT_TRUE(firstPictureOnly());
    // The deck runs up: frame after frame leaves the device, and the
    // pump keeps it at three of the first picture; the sound waits.
    for (int n = 0; n < 5; ++n) {
      mode.Play(1);
      player.PumpToDevice();
      player.RequestRenders();
      EXPECT_EQ(mode.Output().size(), 3u) << "pass " << n;
    }
    EXPECT_TRUE(firstPictureOnly());
    EXPECT_EQ(calls->starts, before.starts) << "no delay started while the deck runs up";
    EXPECT_EQ(player.GetASIOState(), 2);
    EXPECT_TRUE(player.IsExportPending());
    // The deck is as far before the record-in frame as the pictures ahead
    // of the next one sent: the lead frames, that picture, the device's
    // latency and the two frames left queued.
    const auto ahead = static_cast<uint32_t>(player.GetLeadFrames() + 1 + player.GetDeviceLatency() + 2);
    ASSERT_EQ(deck->StartExportToTape(1, 150, ahead, 150, &cancel), UString(u"Canceled"));
    mode.Play(1);
    const uint64_t played = 5 + 1;
    const size_t queued = mode.Output().size();
    player.PumpToDevice();
    EXPECT_FALSE(player.IsExportPending());
    EXPECT_EQ(player.GetASIOState(), 3) << "the sync runs";
    EXPECT_EQ(calls->starts, before.starts + 1);
    EXPECT_EQ(audio->fTimedFrame, 2 * (played + queued)) << "from the vertical sync of the picture that started";
    EXPECT_EQ(calls->lastStartTime, 0x5A5A5u) << "its time on the device";
    EXPECT_EQ(calls->lastStartDelay, 1601) << "one lead frame of 48000 Hz at 29.97";
    EXPECT_GT(mode.Output().size(), 3u) << "the device fills up once the sync runs";
    deck.reset();
    audio = nullptr;
    audioPtr = AudioClassPtr();
    mode.Play(TestVideoMode::kRingFrames);
    RunAdvancing([&] { player.Stop(); });
    player.Close();
    playback.CheckFramesDisposed("the instance's close");
    EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
  }
  PreferredDevice::SetFactoryMaker(nullptr);
}
