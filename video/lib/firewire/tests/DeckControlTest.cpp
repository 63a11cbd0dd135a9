// The deck controller over a FireWire interface's RS-422 node: the
// FireWire video driver carries its commands to the simulated deck on the
// unit and the deck's answers back, each behind the driver's frame-info
// header.
#include <gtest/gtest.h>

#include "hardware/decks/NinePinDeck.h"
#include "platform/win32/clock.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoServiceFactory.h"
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
    // Ten milliseconds at a time: the machine settles through each.
    for (int i = 0; i < 200; ++i) Sleep(10);
    EXPECT_GT(deck->Commands().size(), before + 10) << "the polls go on";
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

}  // namespace
