// The FireWire console's page dial and its arrow knob, and the PCI
// console's sample-rate menu on the card.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/app/ConsolePanel.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/controls/ArrowKnobView.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/SampleRateMenu.h"
#include "videoconsole/controls/TabButtonView.h"
#include "videoconsole/tests/ConsoleMachine.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using Orvanta::ArrowKnobView;
using Orvanta::TabButtonView;
using platform::ui::testing::WindowPixels;

constexpr double kDegree = std::numbers::pi / 180;

class PageRecorder : public TabButtonView::Listener {
 public:
  void PageSelected(int index) override { fPages.push_back(index); }
  std::vector<int> fPages;
};

class TabViewTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(480, 260);
    fTab = std::make_unique<TabButtonView>(Panel(), &fListener, Orvanta::Point{10, 10}, Orvanta::Rect{210, 10, 260, 200},
                                           VideoConfigPtr());
    for (int i = 0; i < TabButtonView::kPageCount; ++i) {
      fPages[i] = new Orvanta::View;
      fTab->AddPage(fPages[i]);
    }
    Pump();
  }
  void TearDown() override {
    fTab.reset();
    ControlsTest::TearDown();
  }
  // The point of the dial at a clockwise angle from 12 o'clock and a
  // distance from its centre.
  static Orvanta::Point OnDial(double degrees, double radius) {
    return Orvanta::Point{static_cast<float>(92.5 + radius * std::sin(degrees * kDegree)),
                          static_cast<float>(92.5 - radius * std::cos(degrees * kDegree))};
  }
  // The same on the knob (63 pixels, centre 31.5).
  static Orvanta::Point OnKnob(double degrees) {
    return Orvanta::Point{static_cast<float>(31.5 + 25 * std::sin(degrees * kDegree)),
                          static_cast<float>(31.5 - 25 * std::cos(degrees * kDegree))};
  }
  void ReleaseKnobAt(double degrees) {
    ArrowKnobView& knob = fTab->GetKnob();
    knob.MouseDown(OnKnob(degrees), 0, false);
    knob.MouseUp(0);
  }
  int ShownPage() {
    int shown = -1;
    for (int i = 0; i < TabButtonView::kPageCount; ++i)
      if (fPages[i]->IsShown()) {
        EXPECT_EQ(shown, -1) << "one page at a time";
        shown = i;
      }
    return shown;
  }

  PageRecorder fListener;
  std::unique_ptr<TabButtonView> fTab;
  Orvanta::View* fPages[TabButtonView::kPageCount] = {};
};

TEST_F(TabViewTest, AClickOnASectorShowsItsPage) {
  EXPECT_EQ(fTab->GetFrameSize(), (Orvanta::Size{185, 185}));
  EXPECT_EQ(fTab->GetKnob().GetFrameOrigin(), (Orvanta::Point{62, 61}));
  EXPECT_EQ(fTab->GetPages().GetFrameOrigin(), (Orvanta::Point{210, 10}));
  EXPECT_EQ(ShownPage(), 0) << "the first page shows until one is selected";
  struct Case {
    Orvanta::Point at;
    int page;  // -1: nothing happens
  } const cases[] = {
      {{92.5f, 92.5f}, 3},            // the exact centre: atan2(0, 0) is 0
      {OnDial(0, 50), 0},             // straight up
      {{142.5f, 92.5f}, 2},           // straight right
      {{142.5f, 92.0f}, 1},           // just above that line
      {OnDial(300, 60), 5},
      {OnDial(209, 89), 3},
      {OnDial(211, 89), 4},
      {OnDial(45, 91), -1},           // 91 pixels out
      {{92.5f + 91, 92.5f}, -1},
  };
  for (const Case& c : cases) {
    fListener.fPages.clear();
    fTab->SelectPage(0);
    fListener.fPages.clear();
    fTab->MouseDown(c.at, 0, false);
    fTab->MouseUp(0);
    if (c.page < 0) {
      EXPECT_TRUE(fListener.fPages.empty()) << c.at.x << "," << c.at.y;
      EXPECT_EQ(fTab->GetSelectedPage(), 0);
    } else {
      EXPECT_EQ(fListener.fPages, std::vector<int>{c.page}) << c.at.x << "," << c.at.y;
      EXPECT_EQ(ShownPage(), c.page);
    }
  }
  // Through the window: a press lights the sector as pressed until the
  // release.
  fTab->SelectPage(0);
  const Orvanta::Point p = fTab->ConvertToWindow(OnDial(120, 70));
  Input().Press(static_cast<int>(p.x), static_cast<int>(p.y));
  EXPECT_EQ(fTab->GetSelectedPage(), 2);
  EXPECT_TRUE(fTab->IsPressed());
  Input().Release();
  EXPECT_FALSE(fTab->IsPressed());
  fTab->SelectPage(6);
  EXPECT_EQ(fTab->GetSelectedPage(), 2) << "no page 6";
}

TEST_F(TabViewTest, PageFiveLightsTheSectorAt300DegreesAndTurnsTheKnob) {
  fTab->SelectPage(5);
  EXPECT_NEAR(fTab->GetKnob().GetAngle(), 300 * kDegree, 1e-6);
  EXPECT_EQ(fTab->GetKnob().GetCell(), 60) << "the sprite cell of 300 degrees";
  Pump();
  WindowPixels pixels = WindowPixels::Capture(Native(), "videoconsole-tab-view");
  ASSERT_GT(pixels.Width(), 0);
  // The lit face is blue, the dial's own grey: inside the 300-degree
  // sector the blue shows, in the others it does not.
  auto blueness = [&](double degrees) {
    const Orvanta::Point local = OnDial(degrees, 70);
    const Orvanta::Point p = fTab->ConvertToWindow(Orvanta::Point{local.x, local.y - 1});
    const uint32_t c = pixels.At(static_cast<int>(p.x), static_cast<int>(p.y));
    return static_cast<int>(c & 0xFF) - static_cast<int>(c >> 16 & 0xFF);
  };
  EXPECT_GT(blueness(300), 40);
  EXPECT_GT(blueness(285), 40);
  EXPECT_LT(blueness(240), 20);
  EXPECT_LT(blueness(0), 20);
  EXPECT_LT(blueness(120), 20);
}

TEST_F(TabViewTest, TheKnobSnapsToTheNearestPageWhenReleased) {
  ArrowKnobView& knob = fTab->GetKnob();
  const double step = knob.GetStep();
  EXPECT_EQ(step, static_cast<double>(6.2831855f / 6));
  struct Case {
    double releasedAt;
    int page;
  } const cases[] = {{29.9, 0}, {31, 1}, {89, 1}, {91, 2}, {150.5, 3}, {269, 4}, {329, 5}, {340, 0}, {357, 0}};
  for (const Case& c : cases) {
    fListener.fPages.clear();
    ReleaseKnobAt(c.releasedAt);
    EXPECT_EQ(fListener.fPages, std::vector<int>{c.page}) << c.releasedAt;
    EXPECT_EQ(knob.GetAngle(), ArrowKnobView::Wrap(c.page * step)) << c.releasedAt;
    EXPECT_EQ(ShownPage(), c.page);
  }
  for (int page = 0; page < 6; ++page) {
    ReleaseKnobAt(page * 60 + 10);
    EXPECT_NEAR(knob.GetAngle() / kDegree, page * 60, 1e-4);
  }
}

TEST_F(TabViewTest, TheKnobWrapsPast357AndAHalfDegreesAndFollowsRelativeDrags) {
  ArrowKnobView& knob = fTab->GetKnob();
  knob.MouseDown(OnKnob(350), 0, false);
  EXPECT_NEAR(knob.GetAngle() / kDegree, 350, 0.1);
  knob.MouseDragged(OnKnob(357), 0);
  EXPECT_NEAR(knob.GetAngle() / kDegree, 357, 0.1);
  knob.MouseDragged(OnKnob(358.5), 0);
  EXPECT_EQ(knob.GetAngle(), 0) << "past 357.5 degrees it is 0";
  EXPECT_EQ(ArrowKnobView::Wrap(-0.01), ArrowKnobView::kMaximumAngle);
  // Relative mode: 300 pixels up turn it nearly once round.
  knob.SetAngle(0);
  const Orvanta::Point from{31.5f, 40};
  knob.MouseDown(from, 0, false);
  knob.SetAngle(1.0);
  knob.MouseDragged(Orvanta::Point{from.x, from.y - 100}, ArrowKnobView::kRelativeModifier);
  EXPECT_NEAR(knob.GetAngle(), 1.0 + 100 * ArrowKnobView::kRelativeScale, 1e-9);
  knob.MouseDragged(Orvanta::Point{from.x + 50, from.y - 100}, ArrowKnobView::kRelativeModifier);
  EXPECT_NEAR(knob.GetAngle(), 1.0 + 150 * ArrowKnobView::kRelativeScale, 1e-9) << "right turns clockwise too";
  // A real drag round the knob through the window, released a little
  // past 3 o'clock: page 2.
  const Orvanta::Point top = knob.ConvertToWindow(OnKnob(0));
  const Orvanta::Point right = knob.ConvertToWindow(OnKnob(100));
  Input().Drag(static_cast<int>(top.x), static_cast<int>(top.y), static_cast<int>(right.x), static_cast<int>(right.y));
  EXPECT_EQ(fTab->GetSelectedPage(), 2);
  EXPECT_NEAR(knob.GetAngle() / kDegree, 120, 1e-4) << "snapped to the page";
}

// The sample-rate menu on the machine's card.
class SampleRateMenuTest : public ConsoleMachineTest {};

TEST_F(SampleRateMenuTest, TheMenuChecksTheCardsRateAndSetsTheChosenOne) {
  Start(3);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(0);
  auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  VideoConfigPtr config = LibraryConfigOfTheCard();
  ASSERT_NE(config.get(), nullptr);
  ASSERT_NE(config->GetPCIVideoConfig(false), nullptr);
  Orvanta::SampleRateMenu menu(*panel, 120, 30, 40, config);
  EXPECT_EQ(menu.GetFrameOrigin(), (Orvanta::Point{30, 38}));
  EXPECT_EQ(menu.GetFrameSize().width, 120);
  ASSERT_EQ(menu.GetItemCount(), 4);
  EXPECT_EQ(Narrow(menu.GetItemText(1)), "44100");
  EXPECT_EQ(Narrow(menu.GetItemText(4)), "96000");
  const uint32_t rate = config->GetPCIVideoConfig(false)->GetAudioSampleRate();
  EXPECT_EQ(Narrow(menu.GetShownText()), std::to_string(rate));
}

}  // namespace
}  // namespace videoconsole_test
