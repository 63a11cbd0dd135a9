// The slider under a dragged mouse, its empty range, and the two-digit
// counter edited from the keyboard.
#include <QtCore/qnamespace.h>

#include "midiconsole/console/BigNum.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/Slider.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"

namespace {

using controls_test::ControlsTest;
using Orvanta::Point;

class SliderTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(false); }
};

TEST_F(SliderTest, TheValueFollowsThePointerBetweenTheKnobHalves) {
  Orvanta::Slider slider;
  slider.Setup(110, Page(), Point{40, 60}, UString(u"Velocity"), 100);
  controls_test::Messages messages;
  slider.AddDependent(&messages);
  Pump();
  ASSERT_EQ(Orvanta::SkinWidth(Orvanta::skin::kSliderKnob), 10);
  EXPECT_EQ(slider.GetFrame().height, Orvanta::SkinHeight(Orvanta::skin::kSliderKnob) + 10);
  struct Case {
    int x;
    int value;
  } cases[] = {{60, 55}, {5, 0}, {3, 0}, {105, 100}, {109, 100}, {6, 1}, {104, 99}, {30, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Input().Drag(40 + 20, 70, 40 + c.x, 70);
    EXPECT_EQ(slider.GetValue(), c.value);
  }
  EXPECT_FALSE(messages.fLog.empty());
  EXPECT_EQ(messages.fLog.back().sender, static_cast<const void*>(&slider));
  EXPECT_EQ(messages.fLog.back().word, 0u);
  // Released, the pointer no longer moves the knob.
  Input().MoveTo(40 + 90, 70);
  EXPECT_EQ(slider.GetValue(), 25);
}

TEST_F(SliderTest, AnEmptyRangePlacesTheKnobAtTheStartAndAnswersTheMinimum) {
  Orvanta::Slider slider;
  slider.Setup(110, Page(), Point{40, 60}, UString(u"Fixed"), 0);
  slider.SetValue(0);
  EXPECT_EQ(slider.KnobX(), 0);
  Pump();
  Input().Drag(40 + 50, 70, 40 + 70, 70);
  EXPECT_EQ(slider.GetValue(), 0);
  slider.SetRange(7, 7);
  slider.SetValue(7);
  EXPECT_EQ(slider.KnobX(), 0);
  Input().Drag(40 + 50, 70, 40 + 70, 70);
  EXPECT_EQ(slider.GetValue(), 7);
  // The knob is drawn at the well's start.
  auto shot = Capture("slider-empty-range");
  std::vector<uint32_t> knob;
  int width = 0;
  ASSERT_TRUE(LoadSkin(Orvanta::skin::kSliderKnob, &knob, &width));
  EXPECT_TRUE(shot.RegionMatches(40 + 2, 60 + 10 + 3, knob, width, 2, 3, 5, 8));
}

class Counter : public Orvanta::BigNumListener {
 public:
  void MoveFocus(Orvanta::BigNum*, bool forward) override { fMoves.push_back(forward); }
  void ValueChanged() override { ++fChanges; }
  std::vector<bool> fMoves;
  int fChanges = 0;
};

class BigNumTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(false);
    fNum.Setup(Page(), Point{50, 50}, 29, &fCounter);
    Pump();
  }
  void Type(char16_t digit) {
    const char16_t text[2] = {digit, 0};
    Input().Key(Qt::Key_0 + (digit - u'0'), text);
  }
  Counter fCounter;
  Orvanta::BigNum fNum;
};

TEST_F(BigNumTest, TypedDigitsBeyondTheMaximumAreRefused) {
  EXPECT_EQ(fNum.GetFrame().width, 2 * Orvanta::SkinWidth(Orvanta::skin::kCounterDigits[0]));
  ClickIn(fNum, 4, 4);
  EXPECT_EQ(fNum.GetEntryState(), Orvanta::BigNum::kFocused);
  Type(u'3');
  EXPECT_EQ(fNum.GetValue(), 3);
  EXPECT_EQ(fNum.GetEntryState(), Orvanta::BigNum::kOneDigit);
  Type(u'5');  // 35 > 29
  EXPECT_EQ(fNum.GetValue(), 3);
  EXPECT_EQ(fNum.GetEntryState(), Orvanta::BigNum::kOneDigit);
  Type(u'2');  // 32 > 29 as well
  EXPECT_EQ(fNum.GetValue(), 3);
  Input().Key(Qt::Key_Return);
  ClickIn(fNum, 4, 4);
  Type(u'2');
  Type(u'1');
  EXPECT_EQ(fNum.GetValue(), 21);
  EXPECT_EQ(fNum.GetEntryState(), Orvanta::BigNum::kTwoDigits);
  Type(u'0');  // a third digit does nothing
  EXPECT_EQ(fNum.GetValue(), 21);
  EXPECT_EQ(fCounter.fChanges, 7);
}

TEST_F(BigNumTest, TheArrowsWrapAndEscapeRestoresTheSavedValue) {
  fNum.SetValue(29);
  ClickIn(fNum, 4, 4);
  Input().Key(Qt::Key_Up);
  EXPECT_EQ(fNum.GetValue(), 0);
  Input().Key(Qt::Key_Down);
  EXPECT_EQ(fNum.GetValue(), 29);
  Input().Key(Qt::Key_Down);
  Input().Key(Qt::Key_Down);
  EXPECT_EQ(fNum.GetValue(), 27);
  Input().Key(Qt::Key_Escape);
  EXPECT_EQ(fNum.GetValue(), 29);
  EXPECT_EQ(fNum.GetEntryState(), Orvanta::BigNum::kNotFocused);
  EXPECT_EQ(fCounter.fChanges, 5);
}

TEST_F(BigNumTest, TabLeftAndRightAskTheOwnerToMoveTheFocus) {
  fNum.SetValue(12);
  ClickIn(fNum, 4, 4);
  Input().Key(Qt::Key_Tab);
  Input().Key(Qt::Key_Left);
  Input().Key(Qt::Key_Right);
  EXPECT_EQ(fCounter.fMoves, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(fCounter.fChanges, 0);
  EXPECT_EQ(fNum.GetValue(), 12);
  Input().Key(Qt::Key_Return);
  EXPECT_EQ(fNum.GetEntryState(), Orvanta::BigNum::kNotFocused);
}

}  // namespace
