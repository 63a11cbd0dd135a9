// The numeric edit box under real keys: stepping within the range, the
// refusal of a number outside it, escape, and the hexadecimal form.
#include <QtCore/qnamespace.h>

#include "framework/text/OSTextEdit.h"
#include "framework/ui/SubView.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"
#include "platform/ui/testing/ScriptedDialogs.h"

namespace {

using controls_test::ControlsTest;
using Orvanta::Point;

class NumericEditBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(false);
    fBox.Setup(Page(), Point{40, 40}, 0, 127, 60, false);
    fBox.AddDependent(&fMessages);
    Pump();
  }
  void Edit() { ClickIn(fBox, 30, 10); }
  // A double click selects the number, which typing then replaces.
  void EditAll() {
    const Point o = At(fBox);
    Input().DoubleClick(static_cast<int>(o.x + 30), static_cast<int>(o.y + 10));
  }
  void Type(const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) {
      const char16_t one[2] = {*c, 0};
      Input().Key(Qt::Key_0 + (*c - u'0'), one);
    }
  }
  std::u16string Shown() {
    const UString text = fBox.GetText();
    return std::u16string(text.CStr(), text.Length());
  }
  Orvanta::NumericEditBox fBox;
  controls_test::Messages fMessages;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
};

TEST_F(NumericEditBoxTest, TheBoxSitsInItsWellWithTheEditViewInside) {
  EXPECT_EQ(fBox.GetFrame(), (Orvanta::Rect{40, 40, 60, 20}));
  ASSERT_NE(fBox.GetEditView(), nullptr);
  EXPECT_EQ(fBox.GetEditView()->GetFrame(), (Orvanta::Rect{4, 2, 52, 17}));
  EXPECT_EQ(Shown(), u"0");
}

TEST_F(NumericEditBoxTest, TheUpKeyAtTheMaximumDoesNothing) {
  fBox.SetValue(127);
  EXPECT_EQ(Shown(), u"127");
  Edit();
  EXPECT_TRUE(fBox.IsFocused());
  Input().Key(Qt::Key_Up);
  EXPECT_EQ(Shown(), u"127");
  Input().Key(Qt::Key_Down);
  Input().Key(Qt::Key_Down);
  EXPECT_EQ(Shown(), u"125");
  // Arrows change only the text; the value is taken when the focus leaves.
  EXPECT_EQ(fBox.GetStoredValue(), 127);
  Input().Key(Qt::Key_Return);
  EXPECT_FALSE(fBox.IsFocused());
  EXPECT_EQ(fBox.GetStoredValue(), 125);
  ASSERT_EQ(fMessages.fLog.size(), 1u);
  EXPECT_EQ(fMessages.fLog[0].sender, static_cast<const void*>(&fBox));
}

TEST_F(NumericEditBoxTest, ANumberOutsideTheRangeIsRefusedWithTheWarning) {
  fBox.SetValue(64);
  EditAll();
  Type(u"200");
  EXPECT_EQ(Shown(), u"200");
  Input().Key(Qt::Key_Return);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"Value must be between 0 and 127.");
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"Invalid Number");
  EXPECT_EQ(Shown(), u"64");
  EXPECT_EQ(fBox.GetStoredValue(), 64);
  EXPECT_TRUE(fMessages.fLog.empty());
}

TEST_F(NumericEditBoxTest, EscapeAfterTheArrowsShowsTheStoredValue) {
  fBox.SetValue(64);
  Edit();
  Input().Key(Qt::Key_Up);
  Input().Key(Qt::Key_Up);
  EXPECT_EQ(Shown(), u"66");
  Input().Key(Qt::Key_Escape);
  EXPECT_EQ(Shown(), u"64");
  EXPECT_FALSE(fBox.IsFocused());
  EXPECT_EQ(fBox.GetStoredValue(), 64);
  EXPECT_TRUE(fBoxes.Boxes().empty());
}

// The owner's value is kept even when the text already shows it, so a
// refused entry returns to what the owner set.
TEST_F(NumericEditBoxTest, TheOwnersValueIsStoredWhenTheTextAlreadyShowsIt) {
  EXPECT_EQ(Shown(), u"0");
  fBox.SetValue(0);
  EXPECT_EQ(fBox.GetStoredValue(), 0);
  EditAll();
  Type(u"999");
  Input().Key(Qt::Key_Return);
  EXPECT_EQ(Shown(), u"0");
  // Nothing is taken while the box has the focus, or outside the range.
  Edit();
  fBox.SetValue(5);
  EXPECT_EQ(fBox.GetStoredValue(), 0);
  Input().Key(Qt::Key_Return);
  fBox.SetValue(128);
  EXPECT_EQ(fBox.GetStoredValue(), 0);
}

TEST_F(NumericEditBoxTest, AHexadecimalBoxShowsLowerCaseAndReadsEitherCase) {
  fBox.Setup(Page(), Point{40, 40}, 0, 255, 60, false);
  fBox.SetHexadecimal(true);
  fBox.SetValue(255);
  EXPECT_EQ(Shown(), u"ff");
  struct Case {
    const char16_t* text;
    int64_t value;
  } cases[] = {{u"7F", 127}, {u"7f", 127}, {u"0a", 10}, {u"x1", 1}, {u"", 0}, {u"00000010", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    fBox.SetText(UString(c.text));
    EXPECT_EQ(fBox.GetValue(), c.value);
  }
}

// Digits placed beyond 32 bits make a number no range holds: it is refused
// like any other number outside the range.
TEST_F(NumericEditBoxTest, AHexadecimalTextLongerThanEightDigitsIsOutOfRange) {
  fBox.SetHexadecimal(true);
  fBox.SetValue(0x12);
  struct Case {
    const char16_t* text;
    int64_t reading;
  } cases[] = {{u"100000000", int64_t{1} << 32}, {u"1000000000000000000", INT64_MAX}, {u"0000000001", 0}};
  for (const Case& c : cases) EXPECT_EQ(fBox.ReadNumber(UString(c.text)), c.reading);
  EditAll();
  Type(u"100000000");
  Input().Key(Qt::Key_Return);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"Value must be between 0 and 7f.");
  EXPECT_EQ(Shown(), u"12");
  EXPECT_EQ(fBox.GetValue(), 0x12);
  EXPECT_TRUE(fMessages.fLog.empty());
}

// A box destroyed while it is being edited tells nobody.
TEST_F(NumericEditBoxTest, ABoxDestroyedWhileEditingSendsNothing) {
  controls_test::Messages heard;
  {
    Orvanta::TextEditBox name;
    name.Setup(Page(), Point{40, 100}, false, 100);
    name.AddDependent(&heard);
    ClickIn(name, 20, 10);
    ASSERT_EQ(Orvanta::SubView::GetFocusedNode(), &name.GetEditView()->GetNode());
  }
  EXPECT_TRUE(heard.fLog.empty());
}

TEST_F(NumericEditBoxTest, ADisabledBoxDisablesItsEditView) {
  fBox.SetEnabled(false);
  EXPECT_FALSE(fBox.GetEditView()->IsEnabled());
  fBox.SetEnabled(true);
  EXPECT_TRUE(fBox.GetEditView()->IsEnabled());
}

}  // namespace
