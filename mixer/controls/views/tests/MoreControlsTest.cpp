// The split stereo buttons, the OS-styled popup buttons, the pause toggle,
// the dual trim, the text label view, and the bench's wheel and key input.
#include <cmath>
#include <QtCore/Qt>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/ui/TextLayout.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"

namespace {

using controls_test::RecordingValue;
using Orvanta::Point;

class MoreControlsTest : public controls_test::ControlsTest {};

TEST_F(MoreControlsTest, SplitStereoButtonShowsTwoPiecesOfItsPicture) {
  std::vector<uint32_t> strip;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("HalfButtons", &strip, &w, &h));
  // The Values outlive the buttons that listen to them.
  RecordingValue left(0x01000202, 1.0f), right(0x01000302, 0.0f);
  ConsoleBench bench(-1, 100, 40, u"Split buttons");
  auto& l = bench.Add(std::make_unique<OneThirdButtonSingleToStereoLeft>(), 10, 10);
  auto& r = bench.Add(std::make_unique<OneThirdButtonSingleToStereoRight>(), 50, 10);
  l.SetValues(&left, &right);
  r.SetValues(nullptr, &right);
  EXPECT_EQ(l.GetFrameSize().width, 28);
  bench.Show();
  auto shot = bench.Capture("split-buttons");
  // Lit left button: the lit picture (x 40, row 0); its columns 0-17 then 30-39.
  EXPECT_TRUE(shot.RegionMatches(10, 10, strip, w, 40, 0, 18, 20));
  EXPECT_TRUE(shot.RegionMatches(28, 10, strip, w, 70, 0, 10, 20));
  // Dark right button: row 20.
  EXPECT_TRUE(shot.RegionMatches(50, 10, strip, w, 0, 20, 18, 20));
  EXPECT_TRUE(shot.RegionMatches(68, 10, strip, w, 30, 20, 10, 20));
}

class Clicks : public OSButtonClient {
 public:
  void ButtonClicked(OSButton*, int modifiers) override { fClicks.push_back(modifiers); }
  std::vector<int> fClicks;
};

TEST_F(MoreControlsTest, OSButtonClicksOnReleaseInsideAndNotWhileDisabled) {
  OSButtonPopupOK ok;
  Clicks clicks;
  ok.SetClient(&clicks);
  ok.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(ok.fPressed, 1);
  ok.MouseDragged(Point{100, 5}, 0);
  EXPECT_EQ(ok.fPressed, 0);
  ok.MouseUp(0);
  EXPECT_TRUE(clicks.fClicks.empty()) << "released outside";
  ok.MouseDown(Point{5, 5}, 0, false);
  ok.MouseDragged(Point{100, 5}, 0);
  ok.MouseDragged(Point{6, 6}, 0);
  ok.MouseUp(0x200);
  EXPECT_EQ(clicks.fClicks, (std::vector<int>{0x200}));
  ok.SetEnabled(0);
  ok.MouseDown(Point{5, 5}, 0, false);
  ok.MouseUp(0);
  EXPECT_EQ(clicks.fClicks.size(), 1u);
  // Enabled again through a plain View (as a dialog enables its children),
  // it clicks; disabled while held, it lets go and never clicks.
  Orvanta::View& view = ok;
  view.SetEnabled(true);
  ok.MouseDown(Point{5, 5}, 0, false);
  ok.MouseUp(0);
  EXPECT_EQ(clicks.fClicks.size(), 2u);
  ok.MouseDown(Point{5, 5}, 0, false);
  view.SetEnabled(false);
  EXPECT_EQ(ok.fPressed, 0);
  ok.MouseUp(0);
  EXPECT_EQ(clicks.fClicks.size(), 2u);
}

class PauseTest : public controls_test::ControlsTest {
 protected:
  platform::testing::ScopedManualClock fClock;
};

TEST_F(PauseTest, BlinksWhilePaused) {
  PauseButton pause;
  pause.MouseDown(Point{5, 5}, 0, false);
  pause.MouseUp(0);
  EXPECT_TRUE(pause.IsPaused());
  EXPECT_TRUE(pause.IsVisiblePhase());
  Orvanta::testing::AdvanceAndPump(1000);
  EXPECT_FALSE(pause.IsVisiblePhase());
  Orvanta::testing::AdvanceAndPump(1000);
  EXPECT_TRUE(pause.IsVisiblePhase());
  pause.MouseDown(Point{5, 5}, 0, false);
  pause.MouseUp(0);
  EXPECT_FALSE(pause.IsPaused());
  Orvanta::testing::AdvanceAndPump(3000);
  EXPECT_TRUE(pause.IsVisiblePhase()) << "no blinking once running again";
}

TEST_F(MoreControlsTest, DualTrimShowsAndWritesTheSelectedValueOfEachSide) {
  RecordingValue leftA(0x00000101, 0.1f), leftB(0x00000102, 0.6f), leftSelector(0x00000103, 0.0f);
  RecordingValue rightA(0x00000201, 0.2f), rightB(0x00000202, 0.7f), rightSelector(0x00000203, 1.0f);
  DualTrimController trim;
  trim.SetMultiplexedValues(&leftA, &leftB, &leftSelector, &rightA, &rightB, &rightSelector);
  EXPECT_FLOAT_EQ(trim.Left().GetPosition(), 0.1f);
  EXPECT_FLOAT_EQ(trim.Right().GetPosition(), 0.7f);
  trim.Right().MouseDown(Point{15, 15}, 0, false);
  trim.Right().MouseDragged(Point{2, -3}, 0x1000);
  trim.Right().MouseUp(0);
  ASSERT_EQ(rightB.fWrites.size(), 1u);
  EXPECT_NEAR(rightB.GetValue(), 0.75f, 1e-6);
  EXPECT_EQ(rightB.fWrites[0].flags, 2);
  EXPECT_TRUE(rightA.fWrites.empty());
  leftSelector.FromHardware(1.0f);
  EXPECT_FLOAT_EQ(trim.Left().GetPosition(), 0.6f);
  trim.SetValues(&leftA, &rightA);
  EXPECT_FLOAT_EQ(trim.Right().GetPosition(), 0.2f) << "simple mode: one Value per knob";
  EXPECT_EQ(rightSelector.ListenerCount(), 0);
}

TEST_F(MoreControlsTest, TextViewPlacesItsTextByAlignment) {
  TextView view;
  view.SetFrameSize(40, 14);
  view.SetText(UString(u"A LONG LABEL TEXT"));
  ASSERT_NE(view.GetLayout(), nullptr);
  const float width = view.GetLayout()->MeasureWidth();
  ASSERT_GT(width, 40);
  EXPECT_EQ(view.GetTextOrigin().x, 0);
  view.SetAlignment(2);
  EXPECT_FLOAT_EQ(view.GetTextOrigin().x, (40 - width) / 2);
  EXPECT_LT(view.GetTextOrigin().x, 0) << "wider than the view: a negative x";
  view.FitToText();
  EXPECT_EQ(view.GetFrameSize().width, 40) << "only left-aligned views fit";
  view.SetAlignment(3);
  EXPECT_FLOAT_EQ(view.GetTextOrigin().x, 40 - width);
  view.SetAlignment(1);
  view.FitToText();
  // In whole pixels, so the picture holds the text's last column.
  EXPECT_FLOAT_EQ(view.GetFrameSize().width, std::ceil(width));
  view.fBaselineMode = 1;
  view.fBaseline = 20;
  view.ComputeTextOrigin();
  EXPECT_FLOAT_EQ(view.GetTextOrigin().y, 20 - view.GetLayout()->GetAscent());
}

class TextClicks : public TextView::Client {
 public:
  void TextViewMouseDown(TextView*, const Point&, int, bool) override { ++fDown; }
  void TextViewMouseUp(TextView*, int) override { ++fUp; }
  int fDown = 0;
  int fUp = 0;
};

TEST_F(MoreControlsTest, TextViewPassesClicksOnlyToAClientWithClicksOn) {
  TextView view;
  view.MouseDown(Point{1, 1}, 0, false);  // no client: nothing happens
  TextClicks clicks;
  view.fClient = &clicks;
  view.fClicksEnabled = 0;
  view.MouseDown(Point{1, 1}, 0, false);
  view.MouseUp(0);
  EXPECT_EQ(clicks.fDown + clicks.fUp, 0);
  view.fClicksEnabled = 1;
  view.MouseDown(Point{1, 1}, 0, false);
  view.MouseUp(0);
  EXPECT_EQ(clicks.fDown, 1);
  EXPECT_EQ(clicks.fUp, 1);
}

// A view recording the wheel and the keys it gets.
class InputProbe : public Orvanta::View {
 public:
  bool SupportsFeature(int f) override {
    return f == Orvanta::kFeatureMouseDown || f == Orvanta::kFeatureFocus || f == Orvanta::kFeatureWheel;
  }
  void ScrollWheel(const Point&, int modifiers, int, int deltaY) override {
    fWheel.push_back(deltaY);
    fModifiers = modifiers;
  }
  bool KeyDown(const UString& text, int modifiers, char keyCode) override {
    fKeys.push_back(keyCode ? std::string(1, keyCode) : text.ToUTF8());
    fModifiers = modifiers;
    return true;
  }
  std::vector<int> fWheel;
  std::vector<std::string> fKeys;
  int fModifiers = 0;
};

TEST_F(MoreControlsTest, TheBenchSendsWheelNotchesAndKeysWithModifiers) {
  ConsoleBench bench(-1, 120, 80, u"Input probe");
  auto& probe = bench.Add(std::make_unique<InputProbe>(), 10, 10);
  probe.SetFrameSize(60, 40);
  bench.Show();
  bench.Input().Click(20, 20);  // takes the focus
  bench.Input().Wheel(20, 20, -2, platform::ui::testing::kCtrl);
  ASSERT_EQ(probe.fWheel.size(), 1u);
  EXPECT_EQ(probe.fWheel[0], -240);
  EXPECT_EQ(probe.fModifiers, 0x1000);
  bench.Input().Key(Qt::Key_Left);
  bench.Input().Key(Qt::Key_A, u"A", platform::ui::testing::kShift);
  ASSERT_GE(probe.fKeys.size(), 2u);
  EXPECT_EQ(probe.fKeys[0], std::string(1, char(28))) << "left arrow is key code 28";
  EXPECT_EQ(probe.fKeys.back(), "A") << "Shift held: the capital";
  EXPECT_EQ(probe.fModifiers, 0x200);
}

}  // namespace
