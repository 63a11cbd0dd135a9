// The configuration base on the test family: polling on the pumped UI
// thread, listeners, register mirrors and their write modes, the
// timecode offset and the slot order of the 81 operations.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "framework/app/RemoveLock.h"
#include "platform/ui/messages.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/testing/TestVideoConfig.h"
#include "video/lib/testing/TestVideoService.h"
#include "video/lib/tests/SlotOf.h"

namespace {

int Pump() {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

class Recorder : public VideoConfig::Listener {
 public:
  using Listener::Listener;
  void StatusChanged(unsigned long status) override {
    ++fStatusCalls;
    fStatus = status;
  }
  void ConfigChanged() override { ++fConfigCalls; }
  int fStatusCalls = 0;
  int fConfigCalls = 0;
  unsigned long fStatus = 0;
};

class VideoConfigTest : public ::testing::Test {
 protected:
  VideoConfigTest() {
    Pump();
    fConfig = MakeTestVideoService(fDevice).CreateVideoConfig();
    Pump();  // the UI thread sets the timer
  }
  ~VideoConfigTest() override {
    fConfig.reset();
    Pump();
  }
  TestVideoConfig& Config() { return static_cast<TestVideoConfig&>(*fConfig); }
  // One poll period on the UI thread.
  void Poll() {
    platform::Clock::AdvanceMs(100);
    Pump();
  }

  platform::testing::ScopedManualClock fClock;
  std::shared_ptr<TestVideoDevice> fDevice = std::make_shared<TestVideoDevice>();
  VideoConfigPtr fConfig;
};

TEST_F(VideoConfigTest, TheFirstPollTellsAListenerOfStatusAndSettingsOnce) {
  Recorder listener(fConfig.get());
  ASSERT_EQ(fDevice->polls, 0);
  Poll();
  EXPECT_EQ(fDevice->polls, 1);
  EXPECT_EQ(listener.fStatusCalls, 1);
  EXPECT_EQ(listener.fConfigCalls, 1);
  Poll();
  EXPECT_EQ(fDevice->polls, 2);
  EXPECT_EQ(listener.fStatusCalls, 1) << "nothing changed since";
  EXPECT_EQ(listener.fConfigCalls, 1);
  fDevice->connected = false;
  Poll();
  EXPECT_EQ(listener.fStatusCalls, 2);
  EXPECT_EQ(listener.fStatus & VideoConfig::kStatusDisconnected, VideoConfig::kStatusDisconnected);
  EXPECT_FALSE(fConfig->IsConnected());
}

TEST_F(VideoConfigTest, AModeChangeIsHeardAsStatusWithBit24) {
  Recorder listener(fConfig.get());
  Poll();
  Config().MarkModeChanged();
  Poll();
  EXPECT_EQ(listener.fStatusCalls, 2);
  EXPECT_EQ(listener.fStatus, VideoConfig::kStatusModeChanged);
  EXPECT_EQ(listener.fConfigCalls, 1) << "the settings did not change";
  Poll();
  EXPECT_EQ(listener.fStatusCalls, 2) << "told once";
}

TEST_F(VideoConfigTest, BeginListeningTwiceChangesNothingAndNullOnlyDetaches) {
  Recorder listener;
  listener.BeginListening(fConfig.get());
  listener.BeginListening(fConfig.get());
  EXPECT_EQ(fConfig->ListenerCount(), 1u);
  {
    Recorder copy(listener);
    EXPECT_EQ(fConfig->ListenerCount(), 2u);
  }
  EXPECT_EQ(fConfig->ListenerCount(), 1u);
  listener.BeginListening(nullptr);
  EXPECT_EQ(fConfig->ListenerCount(), 0u);
  EXPECT_EQ(listener.GetConfig(), nullptr);
  Poll();
  EXPECT_EQ(listener.fStatusCalls, 0);
  EXPECT_EQ(listener.fConfigCalls, 0);
}

TEST_F(VideoConfigTest, ATimecodeOffsetAlreadyMirroredWritesNothingButStillTellsListeners) {
  Recorder listener(fConfig.get());
  Poll();
  const size_t before = fDevice->WriteCount();
  fConfig->SetTCOffset(TCOffset{0x3000, {1, 2, 3, 4}});
  EXPECT_EQ(fDevice->WriteCount(), before + 2);
  EXPECT_EQ(fDevice->registers[800], 0x01020304u);
  EXPECT_EQ(fDevice->registers[796], 0x3000u);
  Poll();
  ASSERT_EQ(listener.fConfigCalls, 2);
  fConfig->SetTCOffset(TCOffset{0x3000, {1, 2, 3, 4}});
  EXPECT_EQ(fDevice->WriteCount(), before + 2);
  Poll();
  EXPECT_EQ(listener.fConfigCalls, 3);
  TCOffset back{};
  fConfig->GetTCOffset(back);
  EXPECT_EQ(back.rate, 0x3000u);
  EXPECT_EQ(back.time.seconds, 3);
  EXPECT_EQ(back.time.frames, 4);
}

TEST_F(VideoConfigTest, WriteModeZeroStoresAndMarksUntilALaterWrite) {
  Recorder listener(fConfig.get());
  Poll();
  fConfig->SetSDHue(0x11, VideoConfig::kStoreOnly);
  EXPECT_EQ(fDevice->WritesTo(544), 0u);
  EXPECT_EQ(fConfig->GetSDHue(), 0x11u);
  Poll();
  EXPECT_EQ(listener.fConfigCalls, 2) << "the change is heard although nothing was written";
  fConfig->SetSDBrightness(0x22, VideoConfig::kWriteAlways);
  ASSERT_EQ(fDevice->WritesTo(544), 1u);
  EXPECT_EQ(fDevice->registers[544], 0x2211u);
  fConfig->SetSDBrightness(0x22, VideoConfig::kWriteAlways);
  EXPECT_EQ(fDevice->WritesTo(544), 2u) << "mode 1 writes whatever was written";
}

TEST_F(VideoConfigTest, WriteModeTwoWritesOnlyWhatDiffersFromTheLastWrite) {
  VideoConfig::RegisterMirror& mirror = Config().Register544();
  EXPECT_EQ(mirror.GetLastWritten(), 0xDEADCAFEu);
  fConfig->SetSDContrast(0, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(fDevice->WritesTo(544), 1u) << "0 differs from nothing written";
  fConfig->SetSDContrast(0, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(fDevice->WritesTo(544), 1u);
  fConfig->SetSDContrast(9, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(fDevice->WritesTo(544), 2u);
  EXPECT_EQ(fDevice->registers[544], 0x090000u);
  mirror.SetForceWrite(true);
  fConfig->SetSDContrast(9, VideoConfig::kStoreOnly);
  EXPECT_EQ(fDevice->WritesTo(544), 3u) << "forced: every mode writes";
}

TEST_F(VideoConfigTest, AFailedWriteIsNotCountedAsWrittenSoModeTwoRetriesIt) {
  fDevice->failWrites = true;
  fConfig->SetPlaybackDropFrame(true);
  EXPECT_TRUE(fConfig->GetPlaybackDropFrame());
  EXPECT_EQ(Config().Register792().GetLastWritten(), 0xDEADCAFEu);
  fDevice->failWrites = false;
  fConfig->SetPlaybackDropFrame(true);
  EXPECT_EQ(fDevice->WritesTo(792), 1u);
  EXPECT_EQ(fDevice->registers[792], 0x100u);
  fConfig->SetPlaybackDropFrame(true);
  EXPECT_EQ(fDevice->WritesTo(792), 1u);
  // The timecode offset likewise.
  fDevice->failWrites = true;
  fConfig->SetTCOffset(TCOffset{0x2000, {0, 0, 1, 0}});
  fDevice->failWrites = false;
  fConfig->SetTCOffset(TCOffset{0x2000, {0, 0, 1, 0}});
  EXPECT_EQ(fDevice->WritesTo(796), 1u);
  EXPECT_EQ(fDevice->registers[800], 0x100u);
}

TEST_F(VideoConfigTest, PollsComeEveryTenthOfASecondOnThePumpedUIThreadOnly) {
  platform::Clock::AdvanceMs(99);
  Pump();
  EXPECT_EQ(fDevice->polls, 0);
  platform::Clock::AdvanceMs(1);
  // Another thread that pumps its own messages never polls.
  std::thread other([] { Pump(); });
  other.join();
  EXPECT_EQ(fDevice->polls, 0);
  Pump();
  EXPECT_EQ(fDevice->polls, 1);
  for (int i = 0; i < 4; ++i) Poll();
  EXPECT_EQ(fDevice->polls, 5);
  std::lock_guard<std::mutex> lock(fDevice->mutex);
  for (const auto& id : fDevice->pollThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

// A configuration whose removal a test starts while a handle still holds
// it, as a family destructor starts it.
class RemovedConfig : public TestVideoConfig {
 public:
  explicit RemovedConfig(std::shared_ptr<TestVideoDevice> device)
      : TestVideoConfig(MakeTestVideoService(device), device) {}
  void StartRemoval() {
    GetRemoveLock().Acquire();
    GetRemoveLock().ReleaseAndWait(0);
  }
};

TEST_F(VideoConfigTest, AfterRemovalHasStartedTheTimerDoesNothing) {
  auto device = std::make_shared<TestVideoDevice>();
  auto* config = new RemovedConfig(device);
  VideoConfigPtr handle(config);
  Recorder listener(config);
  Pump();
  config->StartRemoval();
  config->TimerFired();
  Poll();
  EXPECT_EQ(device->polls, 0);
  EXPECT_EQ(listener.fStatusCalls, 0);
  listener.EndListening();
  handle.reset();
  EXPECT_EQ(device->configsDeleted, 1);
}

TEST_F(VideoConfigTest, ADeviceWithoutItsSignatureGetsIt) {
  EXPECT_EQ(fDevice->registers[768], TestVideoDevice::kSignature);
  EXPECT_EQ(fConfig->GetShadow(768), TestVideoDevice::kSignature);
  EXPECT_EQ(fDevice->configsMade, 1);
}

TEST(VideoConfigSlots, TheOperationsStandInTheirOrder) {
  using C = VideoConfig;
  const size_t slots[] = {
      SlotOf(&C::TimerFired), SlotOf(&C::GetFireWireVideoConfig), SlotOf(&C::GetPCIVideoConfig),
      SlotOf(&C::ReadRegisterTriple), SlotOf(&C::ReadRegister64), SlotOf(&C::ReadRegister),
      SlotOf(&C::WriteRegisterTriple), SlotOf(&C::WriteRegister64), SlotOf(&C::WriteRegister),
      SlotOf(&C::LoadSettings), SlotOf(&C::GetSoftwareID), SlotOf(&C::GetName), SlotOf(&C::GetShortName),
      SlotOf(&C::IsConnected), SlotOf(&C::Retain), SlotOf(&C::Release), SlotOf(&C::GetFrameDelay),
      SlotOf(&C::GetCaptureFrameDelay), SlotOf(&C::GetPlaybackFrameDelay), SlotOf(&C::GetConversionFrameDelay),
      SlotOf(&C::SetOperationMode), SlotOf(&C::SetInputSource), SlotOf(&C::SetTimecodeDestination),
      SlotOf(&C::SetSDITimecodeType), SlotOf(&C::SetSDHue), SlotOf(&C::SetSDBrightness),
      SlotOf(&C::SetSDContrast), SlotOf(&C::SetPlaybackDropFrame), SlotOf(&C::GetHDMIOutputDVI),
      SlotOf(&C::GetTimecodeSource), SlotOf(&C::GetTimecodeDestination), SlotOf(&C::GetSDITimecodeType),
      SlotOf(&C::GetNTSCSetup), SlotOf(&C::GetHDMIOutputColor), SlotOf(&C::GetComponentAnalogFormat),
      SlotOf(&C::GetSDHue), SlotOf(&C::GetSDBrightness), SlotOf(&C::GetSDContrast),
      SlotOf(&C::GetPlaybackDropFrame), SlotOf(&C::SetTimecodeSource), SlotOf(&C::SetPausedInterlaceMode),
      SlotOf(&C::SetPausedInterlacedField), SlotOf(&C::SetHDMIOutputDVI), SlotOf(&C::SetNTSCSetup),
      SlotOf(&C::SetHDMIOutputColor), SlotOf(&C::SetComponentAnalogFormat), SlotOf(&C::SetPlaybackClockSource),
      SlotOf(&C::SetAutoDetectFormat), SlotOf(&C::IsVideoEnabled), SlotOf(&C::IsPlaybackOnly),
      SlotOf(&C::IsDefaultModePlayback), SlotOf(&C::GetInputSource), SlotOf(&C::GetPausedInterlaceMode),
      SlotOf(&C::GetPausedInterlacedField), SlotOf(&C::GetOperationMode), SlotOf(&C::GetAutoDetectFormat),
      SlotOf(&C::GetPlaybackClockSource), SlotOf(&C::SupportsFormat), SlotOf(&C::GetFormatDescription),
      SlotOf(&C::GetInputSourceName), SlotOf(&C::GetDriverVersionString), SlotOf(&C::GetFirmwareVersion),
      SlotOf(&C::GetBootloaderVersion), SlotOf(&C::SupportsVANCCaptions), SlotOf(&C::GetCaptureConfigMode),
      SlotOf(&C::GetPlaybackConfigMode), SlotOf(&C::GetFireWireCaptureConfigMode),
      SlotOf(&C::GetFireWirePlaybackConfigMode), SlotOf(&C::GetPCIConfigMode), SlotOf(&C::GetStatus),
      SlotOf(&C::SetTCOffset), SlotOf(&C::GetTCOffset), SlotOf(&C::Update), SlotOf(&C::MarkChanged),
      SlotOf(&C::GetAuxiliaryData), SlotOf(&C::GetIsochPriority), SlotOf(&C::SetIsochPriority),
      SlotOf(&C::GetHardwareError), SlotOf(&C::CanSendTimecode), SlotOf(&C::SendTimecode),
  };
  ASSERT_EQ(std::size(slots) + 1, 81u) << "with the destructor";
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i + 2) << "operation " << i + 2;
}

}  // namespace
