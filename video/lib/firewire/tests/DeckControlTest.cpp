// The deck controller over a FireWire interface's RS-422 node: the
// FireWire video driver carries its commands to the simulated deck on the
// unit and the deck's answers back, each behind the driver's frame-info
// header.
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware/decks/NinePinDeck.h"
#include "platform/win32/clock.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"

namespace {

class DeckControlTest : public FireWireConfigFixture {
 protected:
  void SetUp() override {
    FireWireConfigFixture::SetUp();
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<FireWireVideoServiceFactory>(); });
  }
  void TearDown() override {
    PreferredDevice::SetFactoryMaker(nullptr);
    FireWireConfigFixture::TearDown();
  }
};

TEST_F(DeckControlTest, TheDecksTimecodeAndStatusComeBackAndPlayMovesIt) {
  Open(20, nullptr, " deck=9pin:01:00:00:00");
  std::shared_ptr<hardware::NinePinDeck> deck = Node().Deck();
  ASSERT_TRUE(deck);
  zarn::Sony9PinMaster master(uint64_t{1} << 20);
  bool opened = false;
  uint32_t parked = 0, played = 0;
  bool standby = false, playing = false;
  double seconds = 0;
  bool tracked = false;
  RunWhile([&] {
    if (!(opened = master.Open())) return;
    zarn::Sony9PinMaster::SetRateInfo(master.GetConfig(), 25, false);
    for (int i = 0; i < 200 && master.GetCurrentFrame() != 90000; ++i) Sleep(10);
    parked = master.GetCurrentFrame();
    for (int i = 0; i < 200 && !master.IsStandby(); ++i) Sleep(10);
    standby = master.IsStandby();
    const size_t before = deck->Commands().size();
    master.Play();
    const int64_t start = platform::Clock::Now();
    // Ten milliseconds at a time: the machine settles through each. The
    // controller reads the deck's replies on the session's own thread,
    // which a loaded computer may leave behind the machine's clock: its
    // position is waited for, a second more at the most.
    for (int i = 0; i < 200; ++i) Sleep(10);
    EXPECT_GT(deck->Commands().size(), before + 10) << "the polls go on";
    for (int i = 0; i < 100 && master.GetCurrentFrame() <= 90000u + 25; ++i) Sleep(10);
    played = master.GetCurrentFrame();
    seconds = static_cast<double>(platform::Clock::Now() - start) / platform::kTicksPerSecond;
    playing = master.IsPlaying();
    // The controller's position follows the moving deck, a poll behind.
    for (int i = 0; i < 100 && !tracked; ++i) {
      const int64_t gap = static_cast<int64_t>(deck->Frame(platform::Clock::Now())) - master.GetCurrentFrame();
      tracked = gap >= 0 && gap <= 4;
      if (!tracked) Sleep(1);
    }
    master.Close();
  });
  ASSERT_TRUE(opened);
  EXPECT_EQ(parked, 90000u) << "01:00:00:00 at 25 frames per second";
  EXPECT_TRUE(standby);
  EXPECT_TRUE(playing);
  EXPECT_GE(seconds, 2.0);
  EXPECT_GT(played, 90000u + 25) << "the deck played";
  EXPECT_TRUE(tracked) << "the position follows the deck's";
}

// A deck cued 60 frames on shuttles at speed 0x40, where the controller
// tracks the unit's vertical syncs: while the interface plays (its isoc
// held by the program that plays), its time requests go out at the
// middle of a frame by the syncs the unit reports, the replies carry the
// frame info, and the deck lands on its frame.
TEST_F(DeckControlTest, ADeckCuedWithVerticalSyncTrackingLandsOnItsFrame) {
  Open(20, [](hardware::FwVideoNode& node) {
    node.SetRegister(768, 0x0CA2);
    node.SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0x680C);  // SD DV playback runs
  }, " deck=9pin:01:00:00:00 speed=s400");
  std::shared_ptr<hardware::NinePinDeck> deck = Node().Deck();
  ASSERT_TRUE(deck);
  // The program that plays holds the interface's video.
  PreferredDevice::Client player(10, uint64_t{1} << 20);
  VideoIsocPtr isoc;
  RunWhile([&] {
    player.AcquireVideo();
    isoc = player.GetIsoc();
  });
  auto* fireWire = dynamic_cast<FireWireVideoIsoc*>(isoc.get());
  ASSERT_NE(fireWire, nullptr);
  VideoMode* playback = isoc->GetPlaybackMode();
  VideoConfigPtr config = isoc->GetConfig();
  playback->SetFormat(VideoFormat(config, 0x64767070, VideoFormat::k625Lines | VideoFormat::kInterlaced), 25);
  bool started = false;
  RunWhile([&] { started = playback->Start(0); });
  ASSERT_TRUE(started);
  EXPECT_EQ(Node().VSyncRate(), 25.0);

  zarn::Sony9PinMaster master(uint64_t{1} << 20);
  constexpr uint32_t kTarget = 90000 + 60;
  bool opened = false, landed = false, known = false;
  size_t mostClients = 0;
  uint32_t at = 0, deviceFrame = 0, frame = 0;
  const uint64_t syncsBefore = Node().VSyncsReported();
  RunWhile([&] {
    if (!(opened = master.Open())) return;
    zarn::Sony9PinMaster::SetRateInfo(master.GetConfig(), 25, false);
    for (int i = 0; i < 200 && master.GetCurrentFrame() != 90000; ++i) Sleep(10);
    master.Goto(kTarget);
    for (int i = 0; i < 1000 && !landed; ++i) {
      Sleep(10);
      {
        Orvanta::GlobalMutex::WithLock lock;
        mostClients = std::max(mostClients, fireWire->GetVSyncClients().size());
      }
      landed = master.GetCurrentFrame() == kTarget && master.GetTransportState() == zarn::Sony9PinMaster::kIdle;
    }
    at = master.GetCurrentFrame();
    known = zarn::Sony9PinMaster::GetTimecodeInfo(master.GetConfig(), zarn::Sony9PinMaster::kCurrentFrame, frame,
                                                   deviceFrame);
    master.Close();
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(landed) << "at " << at << ", transport state " << master.GetTransportState();
  EXPECT_EQ(deck->Frame(platform::Clock::Now()), kTarget) << "the deck parks on the frame";
  EXPECT_EQ(mostClients, 2u) << "the playback's program and the controller's sync tracking";
  EXPECT_GT(Node().VSyncsReported(), syncsBefore + 10);
  EXPECT_TRUE(known) << "a request went out at a frame's middle";
  EXPECT_EQ(frame, at);
  RunWhile([&] { playback->Stop(); });
  player.ReleaseVideo();
}

}  // namespace
