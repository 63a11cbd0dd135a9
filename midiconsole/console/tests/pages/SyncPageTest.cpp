// The Sync page in a device window: the controls each model shows, the
// check boxes' inverted options and flags as the interface receives them,
// the offset's sign, the still-frame caption, and the lamps following the
// interface's sync-status reports.
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/SyncView.h"
#include "midiconsole/console/tests/pages/PagesTestSupport.h"

namespace pages_test {
namespace {

using Orvanta::SyncView;

class SyncPageTest : public PageTest {
 protected:
  SyncView& Page() { return Device(0).Sync(); }
  // The interface reports its sync status: the flags byte and a measured
  // timebase.
  void ReportStatus(uint8_t flags) {
    Bytes status(21, 0);
    const uint8_t head[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x50, 0x00, 0x01, 0x02, 0x03, 0x04};
    std::copy(std::begin(head), std::end(head), status.begin());
    status[11] = flags;
    status.back() = 0xF7;
    fInterfaces[0]->SendToHost(status);
    Step();
  }
  Bytes Held(uint8_t sub) {
    return fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, sub, 0); });
  }
  Bytes Globals() {
    return fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Stored(0, 0x02, 0x0C, 0); });
  }
  // Ticks a box the user sees unticked (unticking it first when needed).
  void Tick(int check) {
    if (Page().CheckView(check).IsOn()) Click(Page().CheckView(check), 5, 5);
    Taken();
    Click(Page().CheckView(check), 5, 5);
  }
};

TEST_F(SyncPageTest, AModel5InterfaceShowsOnlyItsControls) {
  Plug(5);
  Open("Sync");
  for (int lamp = 0; lamp < SyncView::kLampCount; ++lamp)
    EXPECT_EQ(Page().LampView(lamp).IsShown(), lamp != SyncView::kWordClockStable) << lamp;
  for (int check = 0; check < SyncView::kCheckCount; ++check)
    EXPECT_EQ(Page().CheckView(check).IsShown(), check <= SyncView::kAutoDetectRate) << check;
  EXPECT_TRUE(Page().LTCSlider().IsShown());
  EXPECT_TRUE(Page().StillFrameSlider().IsShown());
  EXPECT_TRUE(Page().FreewheelMenu().IsShown());
  EXPECT_TRUE(Page().MMCIDBox().IsShown());
  EXPECT_FALSE(Page().SampleRateMenu().IsShown());
  EXPECT_FALSE(Page().AdatHoursBox().IsShown());
  EXPECT_FALSE(Page().OffsetLabel().IsShown());
  EXPECT_FALSE(Page().Sign().IsShown());
  EXPECT_FALSE(Page().TimebaseLabel().IsShown());
  for (int field = 0; field < SyncView::kOffsetCount; ++field) EXPECT_FALSE(Page().OffsetBox(field).IsShown());
}

TEST_F(SyncPageTest, TheSynchroniserShowsTheOffsetAndSampleRateButNoAdatChainOrClockBoxes) {
  PlugSynchroniser();
  ListSynchroniser();
  Open("Sync");
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  EXPECT_TRUE(Page().OffsetLabel().IsShown());
  EXPECT_TRUE(Page().Sign().IsShown());
  for (int field = 0; field < SyncView::kOffsetCount; ++field) EXPECT_TRUE(Page().OffsetBox(field).IsShown());
  EXPECT_TRUE(Page().SampleRateMenu().IsShown());
  EXPECT_TRUE(Page().LampView(SyncView::kWordClockStable).IsShown());
  EXPECT_FALSE(Page().AdatChainLabel().IsShown());
  EXPECT_FALSE(Page().AdatHoursBox().IsShown());
  EXPECT_FALSE(Page().CheckView(SyncView::kSuperclock).IsShown());
  EXPECT_FALSE(Page().CheckView(SyncView::kLockWordClock).IsShown());
  EXPECT_TRUE(Page().CheckView(SyncView::kAdatDetection).IsShown());
}

TEST_F(SyncPageTest, TickingGenerateAndAutoDetectClearsTheOptionAndTheFlag) {
  Plug(3);
  Open("Sync");
  Tick(SyncView::kGenerateWhenStopped);
  std::vector<Bytes> sent = OfKind(Taken(), 0x0F);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[51] & 0x02, 0);
  EXPECT_EQ(Held(0x0F)[51] & 0x02, 0);
  Click(Page().CheckView(SyncView::kGenerateWhenStopped), 5, 5);
  sent = OfKind(Taken(), 0x0F);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[51] & 0x02, 0x02);

  Tick(SyncView::kAutoDetectRate);
  sent = OfKind(Taken(), 0x0C);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[14] & 16, 0);
  EXPECT_EQ(Globals()[14] & 16, 0);
  EXPECT_TRUE(Page().CheckView(SyncView::kAutoDetectRate).IsOn());
}

TEST_F(SyncPageTest, TheSignButtonSendsTheOffsetNegativeThenPositive) {
  Plug(3);
  Open("Sync");
  SYNCCOUNT offset{};
  offset.hours = 1;
  offset.minutes = 2;
  offset.seconds = 3;
  offset.frames = 4;
  Device(0).GetInterface()->GetSMPTEEngineProvider()->SetTimebaseOffset(offset);
  ReportStatus(0);
  Mmc();
  EXPECT_EQ(Page().OffsetBox(SyncView::kHours).GetStoredValue(), 1);
  EXPECT_EQ(Page().OffsetBox(SyncView::kFrames).GetStoredValue(), 4);
  ASSERT_TRUE(Page().Sign().IsOn());
  Click(Page().Sign(), 4, 8);
  std::vector<std::string> sent = Mmc();
  ASSERT_FALSE(sent.empty());
  // Field 03 written: hours with the frame format's bits (25 fps here),
  // minutes, seconds, frames with the minus bit.
  EXPECT_EQ(sent.back().substr(3), "06 40 06 03 21 02 03 44 00");
  EXPECT_FALSE(Page().Sign().IsOn());
  Click(Page().Sign(), 4, 8);
  sent = Mmc();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().substr(3), "06 40 06 03 21 02 03 04 00");
  // The minus picture is drawn while the offset is negative.
  Click(Page().Sign(), 4, 8);
  std::vector<uint32_t> minus;
  int w = 0, h = 0;
  ASSERT_TRUE(Skin(Orvanta::skin::kMinusOn, &minus, &w, &h));
  const Point at = At(Page().Sign());
  EXPECT_TRUE(Shot("sync-sign").RegionMatches(static_cast<int>(at.x), static_cast<int>(at.y), minus, w, 0, 0, w, h));
}

TEST_F(SyncPageTest, AStillFrameValueOutsideTheSliderKeepsTheSliderButNotTheCaption) {
  Plug(5);
  Open("Sync");
  Page().StillFrameSlider().SetRange(0, 100);
  Page().StillFrameSlider().SetValue(40);
  Bytes sync = Held(0x0F);
  sync[52] = 120;
  fInterfaces[0]->SendToHost(sync);
  Step();
  ReportStatus(0);
  EXPECT_EQ(Page().StillFrameSlider().GetValue(), 40);
  EXPECT_EQ(Narrow(Page().StillFrameSlider().GetTitle()), "Still frame sensitivity: 120");
  sync[52] = 77;
  fInterfaces[0]->SendToHost(sync);
  Step();
  ReportStatus(0);
  EXPECT_EQ(Page().StillFrameSlider().GetValue(), 77);
  EXPECT_EQ(Narrow(Page().StillFrameSlider().GetTitle()), "Still frame sensitivity: 77");
}

TEST_F(SyncPageTest, ASyncStatusReportChangesTheLamps) {
  Plug(3);
  Open("Sync");
  ReportStatus(0);
  for (int lamp = 0; lamp < SyncView::kLampCount; ++lamp) EXPECT_FALSE(Page().LampView(lamp).IsOn()) << lamp;
  ReportStatus(0x10 | 0x40 | 0x01);
  EXPECT_TRUE(Page().LampView(SyncView::kOutputPhaseLock).IsOn());
  EXPECT_TRUE(Page().LampView(SyncView::kFramelocked).IsOn());
  EXPECT_TRUE(Page().LampView(SyncView::kWordClockStable).IsOn());
  EXPECT_FALSE(Page().LampView(SyncView::kTimecodeDetect).IsOn());
  EXPECT_EQ(Narrow(Page().TimebaseLabel().GetText()), "Measured Timebase : 4660");
  // On the screen the lit lamp is the lit picture, the dark one the dark.
  std::vector<uint32_t> on, off;
  int w = 0, h = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(Skin(Orvanta::skin::kStatusOn, &on, &w, &h));
  ASSERT_TRUE(Skin(Orvanta::skin::kStatusOff, &off, &w2, &h2));
  const WindowPixels shot = Shot("sync-lamps");
  const Point lit = At(Page().LampView(SyncView::kOutputPhaseLock));
  const Point dark = At(Page().LampView(SyncView::kTimecodeDetect));
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(lit.x), static_cast<int>(lit.y), on, w, 0, 0, w, h));
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(dark.x), static_cast<int>(dark.y), off, w2, 0, 0, w2, h2));
}

}  // namespace
}  // namespace pages_test
