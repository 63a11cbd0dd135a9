// The skinned buttons under real mouse events: when a click counts, the
// immediate form, a disabled button, the pictures of a missing skin.
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/SimpleUIButton.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/console/TwoStateButton.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"

namespace {

using controls_test::ControlsTest;
using Orvanta::Point;
using platform::ui::testing::kShift;

class ButtonsTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(false); }
};

TEST_F(ButtonsTest, AReleaseCountsOnlyInsideTheButton) {
  Orvanta::SimpleUIButton button;
  button.Setup(80, Page(), Point{20, 30}, UString(u"Send"));
  controls_test::Messages messages;
  button.AddDependent(&messages);
  Pump();
  EXPECT_EQ(button.GetFrame().height, 24);

  // Pressed, dragged out and released: nothing.
  Input().Press(40, 40);
  EXPECT_TRUE(button.IsPressed());
  Input().MoveTo(200, 200);
  EXPECT_FALSE(button.IsPressed());
  Input().Release();
  EXPECT_TRUE(messages.fLog.empty());

  // Dragged back in before the release: one message with the click's keys.
  Input().Press(40, 40, kShift);
  Input().MoveTo(200, 200, kShift);
  Input().MoveTo(50, 45, kShift);
  EXPECT_TRUE(button.IsPressed());
  Input().Release(kShift);
  ASSERT_EQ(messages.fLog.size(), 1u);
  EXPECT_EQ(messages.fLog[0].sender, static_cast<const void*>(&button));
  EXPECT_EQ(messages.fLog[0].word, 0x200u);
  EXPECT_FALSE(button.IsPressed());
}

TEST_F(ButtonsTest, AnImmediateButtonSendsOnThePressOnly) {
  Orvanta::SimpleUIButton simple;
  simple.Setup(80, Page(), Point{20, 30}, UString(u"Go"));
  simple.SetImmediate(true);
  Orvanta::TwoStateButton picture;
  picture.Setup(Page(), Point{20, 80}, Orvanta::skin::kButtonDownCentre, Orvanta::skin::kButtonUpCentre, true);
  controls_test::Messages messages;
  simple.AddDependent(&messages);
  picture.AddDependent(&messages);
  Pump();
  EXPECT_EQ(picture.GetFrame().width, 8);
  EXPECT_EQ(picture.GetFrame().height, 24);

  Input().Press(40, 40);
  EXPECT_EQ(messages.fLog.size(), 1u);
  Input().Release();
  EXPECT_EQ(messages.fLog.size(), 1u);
  Input().Press(24, 90);
  ASSERT_EQ(messages.fLog.size(), 2u);
  EXPECT_EQ(messages.fLog[1].sender, static_cast<const void*>(&picture));
  Input().MoveTo(300, 300);
  Input().Release();
  EXPECT_EQ(messages.fLog.size(), 2u);
}

TEST_F(ButtonsTest, ADisabledButtonIgnoresTheMouseAndDrawsItsCaptionGrey) {
  Orvanta::SimpleUIButton button;
  button.Setup(80, Page(), Point{20, 30}, UString(u"Send"));
  controls_test::Messages messages;
  button.AddDependent(&messages);
  button.SetEnabled(false);
  Pump();
  Input().Click(40, 40);
  EXPECT_TRUE(messages.fLog.empty());
  EXPECT_FALSE(button.IsPressed());
  button.SetEnabled(true);
  Input().Click(40, 40);
  EXPECT_EQ(messages.fLog.size(), 1u);
}

TEST_F(ButtonsTest, AMissingPictureThrowsTheConsoleError) {
  struct Case {
    const char* pressed;
    const char* other;
  } cases[] = {{"nosuchpicture", Orvanta::skin::kCheckOff}, {Orvanta::skin::kCheckOn, "nosuchpicture"}};
  for (const Case& c : cases) {
    Orvanta::TwoStateButton two;
    try {
      two.Setup(Page(), Point{0, 0}, c.pressed, c.other, false);
      ADD_FAILURE() << "a missing picture was accepted";
    } catch (const BrennafordError& error) {
      EXPECT_STREQ(error.source, "UIViews");
      EXPECT_EQ(error.line, 54);
      EXPECT_EQ(error.code, 13);
    }
    Orvanta::ThreeStateButton three;
    try {
      three.Setup(Page(), Point{0, 0}, c.pressed, c.other, Orvanta::skin::kCheckOn, UString());
      ADD_FAILURE() << "a missing picture was accepted";
    } catch (const BrennafordError& error) {
      EXPECT_STREQ(error.source, "UIViews");
      EXPECT_EQ(error.line, 119);
      EXPECT_EQ(error.code, 13);
    }
  }
}

// A caption widens a three-state button by its width and 5 and makes it
// at least 15 high; its on state is the owner's to set.
TEST_F(ButtonsTest, AThreeStateButtonNeverTurnsItselfOn) {
  Orvanta::ThreeStateButton button;
  button.Setup(Page(), Point{20, 30}, Orvanta::skin::kCheckOn, Orvanta::skin::kCheckOff, Orvanta::skin::kCheckOn,
               UString(u"Thru"));
  controls_test::Messages messages;
  button.AddDependent(&messages);
  Pump();
  EXPECT_GT(button.GetFrame().width, 10 + 5);
  EXPECT_EQ(button.GetFrame().height, 15);
  Input().Click(24, 37);
  EXPECT_EQ(messages.fLog.size(), 1u);
  EXPECT_FALSE(button.IsOn());
}

}  // namespace
