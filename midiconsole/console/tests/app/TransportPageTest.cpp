// The transport area and its counter on simulated interfaces: the masks of
// the counter, the frame format and the drop-frame ground, the locate
// points, pause, the reduced area of the models without MMC, the film rate
// of newer firmware and the once-a-second question for the globals.
#include "midiconsole/console/tests/app/AppTestSupport.h"

#include "framework/ui/SubView.h"
#include "midiconsole/console/SkinImageNames.h"
#include "platform/ui/testing/WindowPixels.h"

namespace app_test {
namespace {

using Orvanta::Point;
using Orvanta::TransportPg;

class TransportPageTest : public AppTest {
 protected:
  TransportPg& Page() { return Device(0).Transport(); }
  // A user's choice in a menu: the item selected, then the menu's message.
  void Choose(Orvanta::ComboMenu<unsigned long>& menu, unsigned long value) {
    menu.SelectValue(value);
    Page().MessageReceived(&menu, 0);
    Step();
  }
  static std::vector<std::string> Texts(Orvanta::ComboMenu<unsigned long>& menu) {
    std::vector<std::string> texts;
    Orvanta::OSMenuHandle handle = menu.GetHandle();
    for (int i = 1; i <= handle.GetItemCount(); ++i) texts.push_back(Narrow(handle.GetItemText(i)));
    return texts;
  }
};

TEST_F(TransportPageTest, TheCounterMasksTheTimeAndMovesTheFocusAround) {
  Plug(3);
  Start();
  Orvanta::SMPTEView& counter = Page().Counter();
  counter.SetTime(SYNCCOUNT{40, 70, 70, 25});
  EXPECT_EQ(counter.Field(0).GetValue(), 25);
  EXPECT_EQ(counter.Field(1).GetValue(), 6);
  EXPECT_EQ(counter.Field(2).GetValue(), 6);
  EXPECT_EQ(counter.Field(3).GetValue(), 8);
  EXPECT_EQ(counter.GetTime(), (SYNCCOUNT{8, 6, 6, 25}));
  // Forward from frames wraps to hours, backward from hours to frames.
  counter.MoveFocus(&counter.Field(3), true);
  EXPECT_EQ(counter.Field(0).GetEntryState(), Orvanta::BigNum::kFocused);
  counter.MoveFocus(&counter.Field(0), false);
  EXPECT_EQ(counter.Field(3).GetEntryState(), Orvanta::BigNum::kFocused);
  EXPECT_EQ(counter.Field(0).GetEntryState(), Orvanta::BigNum::kNotFocused);
}

TEST_F(TransportPageTest, DropFrameShowsOnceTheEngineReportsIt) {
  Plug(3);
  Start();
  Run(300);
  EXPECT_FALSE(Page().Counter().IsDropFrame());
  Choose(Page().FrameFormatMenu(), kFormat2997Drop);
  Run(100);
  EXPECT_EQ(Page().GetEngine()->GetFrameFormat(), kFormat2997Drop);
  EXPECT_TRUE(Page().Counter().IsDropFrame());
  EXPECT_EQ(Page().FrameFormatMenu().GetSelectedValue(), kFormat2997Drop);
  // On the screen: the drop-frame ground's mark before the frames.
  auto ground = [this](const char* name) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(platform::ui::testing::WindowPixels::LoadPng(brennaford_skin::InstalledFolder() + "/" + name + ".png",
                                                             &pixels, &width, &height));
    const platform::ui::testing::WindowPixels shot =
        platform::ui::testing::WindowPixels::Capture(Device(0).GetWindow()->GetNativeWindow(), "drop-frame");
    const Point at = Page().Counter().ConvertToWindow(Point{0, 0});
    // The separator between seconds and frames, between their digits.
    return shot.RegionMatches(static_cast<int>(at.x) + 136, static_cast<int>(at.y) + 4, pixels, width, 136, 4, 20, 19);
  };
  EXPECT_TRUE(ground(Orvanta::skin::kCounterDrop));
  EXPECT_FALSE(ground(Orvanta::skin::kCounterNonDrop));
  // The engine's own report of another format takes the ground back.
  Page().FrameFormatChanged(kFormat25);
  EXPECT_FALSE(Page().Counter().IsDropFrame());
  EXPECT_EQ(Page().FrameFormatMenu().GetSelectedValue(), kFormat25);
}

TEST_F(TransportPageTest, AShiftClickStoresTheLocatePointAndAClickLocatesToIt) {
  Plug(3);
  Start();
  Run(300);
  Mmc();
  Page().Counter().SetTime(SYNCCOUNT{0, 0, 0, 1});
  Page().MessageReceived(&Page().Locate(2), Orvanta::kShiftModifier);
  Step();
  EXPECT_EQ(Page().GetLocatePoint(2), (SYNCCOUNT{0, 0, 0, 1}));
  EXPECT_EQ(Narrow(Page().Locate(2).GetNode().GetToolTip()), "Locate to 01 : 00 : 00 / 00, SHIFT click to set");
  // Register 2 is field 0A of the interface.
  const std::vector<std::string> stored = Mmc();
  ASSERT_FALSE(stored.empty());
  EXPECT_NE(std::find(stored.begin(), stored.end(), "7F 06 40 06 0A 01 00 00 00 00"), stored.end());
  Page().MessageReceived(&Page().Locate(2), 0);
  Step();
  const std::vector<std::string> locate = Mmc();
  EXPECT_NE(std::find(locate.begin(), locate.end(), "7F 06 44 02 00 0A"), locate.end());
  // Closing the window keeps the point in the model's group.
  Device(0).Show(false);
  EXPECT_EQ(Stored(u"3", u"Locate2"), 0x01000000);
  Device(0).Show(true);
  EXPECT_EQ(Page().GetLocatePoint(2), (SYNCCOUNT{0, 0, 0, 1}));
}

TEST_F(TransportPageTest, ALocatePointReadBackWithItsTimeCodeTypeKeepsTheTimeAlone) {
  // At 25 fps the interface answers register 0 as 2B 0C 0D 0E: the type
  // bits 01 in bits 5 and 6 of the hours.
  Plug(3);
  Start();
  Run(300);
  Choose(Page().FrameFormatMenu(), kFormat25);
  Run(100);
  ASSERT_EQ(Page().GetEngine()->GetFrameFormat(), kFormat25);
  Mmc();
  Page().Counter().SetTime(SYNCCOUNT{14, 13, 12, 11});
  Page().MessageReceived(&Page().Locate(0), Orvanta::kShiftModifier);
  Run(100);
  EXPECT_EQ(Page().GetLocatePoint(0), (SYNCCOUNT{14, 13, 12, 11}));
  EXPECT_EQ(Narrow(Page().Locate(0).GetNode().GetToolTip()), "Locate to 11 : 12 : 13 / 14, SHIFT click to set");
  Device(0).Show(false);
  EXPECT_EQ(Stored(u"3", u"Locate0"), 0x0B0C0D0E);
}

TEST_F(TransportPageTest, PauseWhilePausedPlaysAgain) {
  Plug(3);
  Start();
  TransportProvider* transport = Page().GetTransport();
  Page().MessageReceived(&Page().Play(), 0);
  EXPECT_EQ(transport->GetTransportState(), kTransportPlaying);
  EXPECT_TRUE(Page().Play().IsOn());
  Page().MessageReceived(&Page().Pause(), 0);
  EXPECT_EQ(transport->GetTransportState(), kTransportPaused);
  EXPECT_TRUE(Page().Pause().IsOn());
  EXPECT_TRUE(Page().Play().IsOn());
  Page().MessageReceived(&Page().Pause(), 0);
  EXPECT_EQ(transport->GetTransportState(), kTransportPlaying);
  EXPECT_FALSE(Page().Pause().IsOn());
  Page().MessageReceived(&Page().RecordButton(), 0);
  EXPECT_TRUE(Page().RecordButton().IsOn());
  Page().MessageReceived(&Page().StopButton(), 0);
  EXPECT_EQ(transport->GetTransportState(), kTransportStopped);
  EXPECT_FALSE(Page().Play().IsOn());
  EXPECT_FALSE(Page().RecordButton().IsOn());
}

TEST_F(TransportPageTest, AMicroFerrowKeepsStopAndPlayAndItsCounterSetsTheStartTime) {
  Plug(6);
  Start();
  Run(300);
  TransportPg& page = Page();
  EXPECT_FALSE(page.HasMMC());
  EXPECT_EQ(page.StopButton().GetFrameOrigin().x, 17);
  EXPECT_EQ(page.StopButton().GetFrameOrigin().y, 17);
  EXPECT_EQ(page.Play().GetFrameOrigin().x, 62);
  EXPECT_EQ(page.Play().GetFrameOrigin().y, 17);
  EXPECT_TRUE(page.StopButton().IsShown());
  EXPECT_TRUE(page.Play().IsShown());
  EXPECT_FALSE(page.Rewind().IsShown());
  EXPECT_FALSE(page.Pause().IsShown());
  EXPECT_FALSE(page.RecordButton().IsShown());
  EXPECT_FALSE(page.RecordModeMenu().IsShown());
  EXPECT_EQ(Texts(page.SyncSourceMenu()), (std::vector<std::string>{"Internal", "MTC", "LTC", "LTC QuikLock"}));
  ASSERT_EQ(page.SyncSourceMenu().GetSelectedValue(), 1u);
  page.Counter().SetTime(SYNCCOUNT{5, 4, 3, 2});
  page.MessageReceived(&page.Counter(), 0);
  Step();
  EXPECT_EQ(page.GetEngine()->GetStartTime(), (SYNCCOUNT{5, 4, 3, 2}));
  // On MTC the counter no longer sets it.
  Choose(page.SyncSourceMenu(), 2);
  page.Counter().SetTime(SYNCCOUNT{9, 9, 9, 9});
  page.MessageReceived(&page.Counter(), 0);
  EXPECT_EQ(page.GetEngine()->GetStartTime(), (SYNCCOUNT{5, 4, 3, 2}));
}

TEST_F(TransportPageTest, TheSourcesFollowTheModel) {
  Plug(3);
  PlugSynchroniser();
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  EXPECT_EQ(Texts(Page().SyncSourceMenu()),
            (std::vector<std::string>{"Internal", "MTC", "LTC", "LTC QuikLock", "Video/Internal", "Video/MTC",
                                      "Video/LTC"}));
  EXPECT_EQ(Texts(Page().RecordModeMenu()), (std::vector<std::string>{"Safe", "Rehearse", "Record"}));
  EXPECT_TRUE(Page().HasMMC());
}

TEST_F(TransportPageTest, NewerFirmwareAddsTheFilmRateOnTop) {
  struct Case {
    uint8_t major;
    std::string first;
    size_t count;
    std::string version;
  };
  for (const Case& c : {Case{2, "24 fps", 5, "Rom Version: 2.2.3"}, Case{3, "23.976 fps", 6, "Rom Version: 3.2.3"}}) {
    SCOPED_TRACE(c.major);
    fApp.reset();
    fInterfaces.clear();
    Plug(5, c.major);
    Start();
    Run(500);
    const std::vector<std::string> formats = Texts(Page().FrameFormatMenu());
    ASSERT_EQ(formats.size(), c.count);
    EXPECT_EQ(formats.front(), c.first);
    EXPECT_EQ(formats.back(), "29.97 nd");
    EXPECT_EQ(Narrow(Page().GetVersionText()), c.version);
    EXPECT_EQ(Page().FrameFormatMenu().GetSelectedValue(), Page().GetEngine()->GetFrameFormat());
  }
}

TEST_F(TransportPageTest, TheGlobalsAreAskedOnceASecond) {
  Plug(5);
  Start();
  Run(1000);
  Sent();
  Run(3000);
  size_t requests = 0;
  for (const Bytes& m : Sent())
    if (m.size() == 8 && m[4] == 0x02 && m[5] == 0x1C) ++requests;
  EXPECT_EQ(requests, 3u);
}

}  // namespace
}  // namespace app_test
