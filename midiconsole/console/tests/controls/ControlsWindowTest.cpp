// One of every control in a real window on Qt's window system, driven by
// Qt mouse and key events through the window layer and checked in the
// window's screenshot (left in ZARN_SCREENSHOT as "midi-console-controls").
#include <QtCore/qnamespace.h>

#include <cmath>

#include "midiconsole/console/BigNum.h"
#include "midiconsole/console/CheckRow.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/ProgressView.h"
#include "midiconsole/console/SimpleUIButton.h"
#include "midiconsole/console/Slider.h"
#include "midiconsole/console/StatusView.h"
#include "midiconsole/console/TabControl.h"
#include "midiconsole/console/TextEditBox.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/console/TwoStateButton.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using controls_test::ControlsTest;
using Orvanta::Point;
namespace skin = Orvanta::skin;

class NoListener : public Orvanta::BigNumListener {
 public:
  void MoveFocus(Orvanta::BigNum*, bool) override {}
  void ValueChanged() override {}
};

class ControlsWindowTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(false, 800, 400); }
  bool Matches(const platform::ui::testing::WindowPixels& shot, Orvanta::View& view, float x, float y,
               const char* picture, int fx, int fy, int w, int h) {
    std::vector<uint32_t> pixels;
    int width = 0;
    if (!LoadSkin(picture, &pixels, &width)) return false;
    const Point o = At(view);
    return shot.RegionMatches(static_cast<int>(o.x + x) + fx, static_cast<int>(o.y + y) + fy, pixels, width, fx, fy,
                              w, h);
  }
  platform::testing::ScopedManualClock fClock;
};

TEST_F(ControlsWindowTest, EveryControlDrawsAndAnswersRealInput) {
  Orvanta::SimpleUIButton send;
  send.Setup(90, Page(), Point{10, 10}, UString(u"Send"));
  Orvanta::TwoStateButton lamp;
  lamp.Setup(Page(), Point{110, 17}, skin::kCheckOn, skin::kCheckOff, false);
  Orvanta::ThreeStateButton thru;
  thru.Setup(Page(), Point{130, 14}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn, UString(u"Thru"));
  thru.SetOn(true);
  Orvanta::CheckRow row;
  row.Setup(Page(), nullptr, UString(u"Cable"), Point{60, 50}, Orvanta::CheckRow::kToggle);
  Orvanta::Label label;
  label.Setup(Page(), UString(u"Sync source"), 1, Orvanta::Rect{10, 68, 150, 14});
  Orvanta::Slider slider;
  slider.Setup(110, Page(), Point{10, 90}, UString(u"Velocity"), 100);
  NoListener noListener;
  Orvanta::BigNum frames;
  frames.Setup(Page(), Point{140, 88}, 29, &noListener);
  Orvanta::StatusView locked;
  locked.Setup(Page(), Point{200, 95}, UString(u"Locked"));
  locked.SetOn(true);
  Orvanta::ComboMenu<unsigned long> rate;
  rate.AddItem(UString(u"25 fps"), 1);
  rate.AddItem(UString(u"30 fps"), 3);
  Page().AddSubView(rate, 10, 125);
  rate.SetFrameSize(120, 19);
  rate.SetVisible(true);
  rate.SelectValue(3);
  Orvanta::TextEditBox name;
  name.Setup(Page(), Point{10, 155}, false, 120);
  name.SetText(UString(u"Studio A"));
  Orvanta::NumericEditBox channel;
  channel.Setup(Page(), Point{140, 155}, 1, 16, 50, false);
  channel.SetValue(10);
  Orvanta::ProgressView progress;
  Page().AddSubView(progress, 10, 190);
  progress.SetFrameSize(280, 150);
  // The pages outlive the tabs that show them, as a window's pages do.
  controls_test::PanelView routings, mappings;
  Orvanta::TabControl tabs;
  Page().AddSubView(tabs, 310, 10);
  tabs.Init();
  tabs.AddTab(&routings, UString(u"Routings"));
  tabs.AddTab(&mappings, UString(u"Mappings"));
  tabs.SelectTab(0);
  Orvanta::Label onPage;
  onPage.Setup(mappings, UString(u"Port 1 to Port 2"), 1, Orvanta::Rect{20, 20, 200, 16});
  Pump();

  // The user: two boxes, the slider, the counter, a tab, and the overlay
  // running for a second.
  ClickIn(row.GetBox(2), 5, 5);
  ClickIn(row.GetBox(5), 5, 5);
  Input().Drag(10 + 20, 100, 10 + 60, 100);
  ClickIn(frames, 4, 4);
  Input().Key(Qt::Key_2, u"2");
  Input().Key(Qt::Key_7, u"7");
  Input().Key(Qt::Key_Return);
  ClickIn(tabs.GetTab(1), 20, 12);
  progress.Start(UString(u"Loading the setup"));
  platform::Clock::AdvanceMs(500);
  Pump();
  platform::Clock::AdvanceMs(500);
  Pump();

  ASSERT_EQ(row.GetMask(), (1u << 2) | (1u << 5));
  ASSERT_EQ(slider.GetValue(), 55);
  ASSERT_EQ(frames.GetValue(), 27);
  ASSERT_EQ(tabs.GetSelectedIndex(), 1);
  ASSERT_EQ(progress.GetStep(), 2u);

  const auto shot = Capture("midi-console-controls");
  ASSERT_GT(shot.Width(), 0);
  // The checked boxes lit, their neighbours dark.
  EXPECT_TRUE(Matches(shot, row.GetBox(2), 0, 0, skin::kCheckOn, 2, 2, 5, 5));
  EXPECT_TRUE(Matches(shot, row.GetBox(5), 0, 0, skin::kCheckOn, 2, 2, 5, 5));
  EXPECT_TRUE(Matches(shot, row.GetBox(3), 0, 0, skin::kCheckOff, 2, 2, 5, 5));
  EXPECT_FALSE(Matches(shot, row.GetBox(3), 0, 0, skin::kCheckOn, 2, 2, 5, 5));
  // The knob where the drag left it: (110 - 10) x 55 / 100.
  EXPECT_TRUE(Matches(shot, slider, 55, 10, skin::kSliderKnob, 2, 3, 5, 8));
  EXPECT_FALSE(Matches(shot, slider, 0, 10, skin::kSliderKnob, 2, 3, 5, 8));
  // The counter's digits once it gave up the focus.
  EXPECT_TRUE(Matches(shot, frames, 0, 0, skin::kCounterDigits[2], 0, 0, 16, 24));
  EXPECT_TRUE(Matches(shot, frames, 16, 0, skin::kCounterDigits[7], 0, 0, 16, 24));
  // The selected second tab meets the first one: its left piece is the lit
  // separator; the first tab's is the unlit end.
  EXPECT_TRUE(Matches(shot, tabs.GetTab(1), 0, 0, skin::kTabOnLeftSeparator, 3, 6, 4, 14));
  EXPECT_TRUE(Matches(shot, tabs.GetTab(0), 0, 0, skin::kTabOffLeft, 3, 8, 4, 12));
  EXPECT_FALSE(Matches(shot, tabs.GetTab(0), 0, 0, skin::kTabOnLeft, 3, 8, 4, 12));
  EXPECT_TRUE(mappings.IsShown());
  EXPECT_FALSE(routings.IsShown());

  // The overlay: the panel under it at a fifth of its light, the dot two
  // steps along in light grey, white text across the middle.
  const Point o = At(progress);
  std::vector<uint32_t> panel;
  int panelWidth = 0;
  ASSERT_TRUE(LoadSkin(skin::kPageGround, &panel, &panelWidth));
  const int px = static_cast<int>(o.x) + 6, py = static_cast<int>(o.y) + 6;
  const uint32_t under = panel[static_cast<size_t>(py * panelWidth + px)];
  const uint32_t layer = shot.At(px, py);
  for (int shift : {0, 8, 16}) {
    const int expected = static_cast<int>(std::lround(0.2 * ((under >> shift) & 0xFF)));
    EXPECT_NEAR(static_cast<int>((layer >> shift) & 0xFF), expected, 3) << shift;
  }
  const Point dot = progress.DotCentre();
  const uint32_t centre = shot.At(static_cast<int>(o.x + dot.x), static_cast<int>(o.y + dot.y));
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((centre >> shift) & 0xFF), 204, 6) << shift;
  EXPECT_EQ(dot.x, 140 - 40 + 40);
  // A dot 8 across: lit 2 pixels from its centre, dark 6 pixels away.
  auto red = [&](float dx, float dy) {
    return shot.At(static_cast<int>(o.x + dot.x + dx), static_cast<int>(o.y + dot.y + dy)) >> 16 & 0xFF;
  };
  EXPECT_GT(red(2, 0), 150u);
  EXPECT_GT(red(-3, 0), 150u);
  EXPECT_GT(red(0, 2), 150u);
  EXPECT_LT(red(6, 0), 80u);
  EXPECT_LT(red(-6, 0), 80u);
  EXPECT_LT(red(0, 6), 80u);
  // Nothing lit where the dot was a step before.
  const uint32_t before = shot.At(static_cast<int>(o.x + dot.x - 20), static_cast<int>(o.y + dot.y));
  EXPECT_LT(before & 0xFF, 80u);
  int tx = 0, ty = 0;
  ASSERT_TRUE(shot.FirstBrighter(static_cast<int>(o.x), static_cast<int>(o.y), 280, 150, 230, &tx, &ty));
  EXPECT_NEAR(ty, o.y + 75, 12);
  EXPECT_NEAR(tx, o.x + 140, 110);
}

}  // namespace
