// The talkback switches as one table over latching and press-and-hold
// buttons: what the Value holds and what the button shows after each step
// of a gesture, the hardware's changes while held, and the no-commit flag;
// then the pictures each class shows in a window.
#include <memory>
#include <string>
#include <vector>

#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/pages/talkback/TalkbackButtons.h"

namespace {

using controls_test::RecordingValue;
using Orvanta::Point;

// One gesture step: p press, r release, a release with Alt, o drag off,
// i drag back in, h0 / h1 / hh the hardware reports 0, 1 or 0.5.
struct Case {
  const char* name;
  bool momentary;
  float initial;
  std::vector<std::string> steps;
  // After each step: the shown state and the Value's position.
  std::vector<int> states;
  std::vector<float> values;
};

class TalkbackButtonsTest : public controls_test::ControlsTest {};

TEST_F(TalkbackButtonsTest, GesturesOnLatchingAndPressAndHoldButtons) {
  const Case cases[] = {
      {"hold: press engages at once, release disengages", true, 0, {"p", "r"}, {3, 0}, {1, 0}},
      {"hold: Alt release latches, the next plain click releases",
       true, 0, {"p", "a", "p", "r"}, {3, 1, 3, 0}, {1, 1, 1, 0}},
      {"latching: the Value changes on the press", false, 0, {"p", "r", "p", "r"}, {3, 1, 2, 0}, {1, 1, 0, 0}},
      {"latching: off a button pressed while off turns it off", false, 0, {"p", "o", "r"}, {3, 0, 0}, {1, 0, 0}},
      {"latching: off a button pressed while on turns it on again", false, 1, {"p", "o"}, {2, 1}, {0, 1}},
      {"latching: back in acts as a press again", false, 0, {"p", "o", "i", "r"}, {3, 0, 3, 1}, {1, 0, 1, 1}},
      {"hold: off a latched button turns it off", true, 0, {"p", "a", "p", "o", "r"}, {3, 1, 3, 0, 0},
       {1, 1, 1, 0, 0}},
      {"hold: the hardware's 0 while held shows off and the release leaves it off", true, 0, {"p", "h0", "r"},
       {3, 0, 0}, {1, 0, 0}},
      {"hold: the hardware's 1 while held leaves it pressed", true, 0, {"p", "h1", "r"}, {3, 3, 0}, {1, 1, 0}},
      {"a position neither 0 nor 1 only redraws", false, 1, {"hh", "h0", "hh", "h1"}, {1, 0, 0, 1},
       {0.5f, 0, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingValue value(0x00000022, c.initial);
    TalkbackButton button;
    button.fMomentary = c.momentary;
    button.SetValue(&value);
    ASSERT_EQ(button.GetState(), c.initial == 1 ? 1 : 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::string& s = c.steps[i];
      if (s == "p") button.MouseDown(Point{18, 18}, 0, false);
      if (s == "r") button.MouseUp(0);
      if (s == "a") button.MouseUp(kModifierAlt);
      if (s == "o") button.MouseDragged(Point{80, 18}, 0);
      if (s == "i") button.MouseDragged(Point{18, 18}, 0);
      if (s == "h0") value.FromHardware(0);
      if (s == "h1") value.FromHardware(1);
      if (s == "hh") value.FromHardware(0.5f);
      EXPECT_EQ(button.GetState(), c.states[i]) << "step " << i << " " << s;
      EXPECT_FLOAT_EQ(value.GetPositionFromHardware(), c.values[i]) << "step " << i << " " << s;
    }
    button.ClearValue();
    EXPECT_EQ(value.ListenerCount(), 0);
  }
}

TEST_F(TalkbackButtonsTest, EachChangeIsCommittedUnlessTheNoCommitFlagIsSet) {
  for (bool noCommit : {false, true}) {
    RecordingValue value(0x00000023, 0);
    LinkButton link;
    link.fSuppressCommit = noCommit;
    link.SetValue(&value);
    link.MouseDown(Point{18, 12}, kModifierShift, false);
    link.MouseUp(0);
    ASSERT_EQ(value.fWrites.size(), 1u);
    EXPECT_EQ(value.fWrites[0].position, 1.0f);
    EXPECT_EQ(value.fWrites[0].flags, 1) << "Shift gangs to all channels";
    EXPECT_EQ(value.Commits(), noCommit ? 0 : 1);
    link.ClearValue();
  }
}

TEST_F(TalkbackButtonsTest, SizesPicturesAndLabels) {
  struct Look {
    std::unique_ptr<GeneralButtonController> button;
    float w, h;
    const char* label;
  };
  Look looks[] = {
      {std::make_unique<TalkbackButton>(), 37, 37, "TALK"},
      {std::make_unique<ListenbackButton>(), 37, 37, "LISTEN"},
      {std::make_unique<LinkButtonLegacy>(), 37, 37, "LINK"},
      {std::make_unique<LinkButton>(), 37, 24, "LINK"},
      {std::make_unique<TalkbackButtonSmall>(), 37, 24, "TALK"},
      {std::make_unique<ListenbackButtonSmall>(), 37, 24, "LISTEN"},
      {std::make_unique<CircleCheckBox>(), 10, 10, ""},
  };
  for (Look& look : looks) {
    SCOPED_TRACE(look.label);
    EXPECT_EQ(look.button->GetFrameSize().width, look.w);
    EXPECT_EQ(look.button->GetFrameSize().height, look.h);
    EXPECT_EQ(look.button->fLabel.ToUTF8(), look.label);
    ASSERT_NE(look.button->fImage, nullptr);
    // The on picture is the second cell; the pressed label box is one pixel right and down.
    EXPECT_EQ(look.button->fRects.r[3].x, look.w);
    if (look.h > 10) {
      EXPECT_EQ(look.button->fRects.r[9].x, look.button->fRects.r[8].x + 1);
      EXPECT_EQ(look.button->fRects.r[9].y, look.button->fRects.r[8].y + 1);
    }
  }
  EXPECT_EQ(looks[6].button->fRects.r[4].x, 0) << "the check box's pressed looks reuse its two cells";
  EXPECT_EQ(looks[6].button->fRects.r[7].x, 10);
}

TEST_F(TalkbackButtonsTest, OnAndOffCellsOnScreen) {
  std::vector<uint32_t> strip;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("LinkButton", &strip, &w, &h));
  RecordingValue on(0x00000024, 1), off(0x00000025, 0);
  ConsoleBench bench(-1, 120, 40, u"Talkback buttons");
  auto& a = bench.Add(std::make_unique<LinkButton>(), 10, 8);
  auto& b = bench.Add(std::make_unique<LinkButton>(), 60, 8);
  a.SetLabel(UString());
  b.SetLabel(UString());
  a.SetValue(&on);
  b.SetValue(&off);
  bench.Show();
  auto shot = bench.Capture("talkback-buttons");
  EXPECT_TRUE(shot.RegionMatches(10, 8, strip, w, 37, 0, 37, 24)) << "on: the second cell";
  EXPECT_TRUE(shot.RegionMatches(60, 8, strip, w, 0, 0, 37, 24)) << "off: the first cell";
  a.ClearValue();
  b.ClearValue();
}

}  // namespace
