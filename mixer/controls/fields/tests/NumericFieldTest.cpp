// Numeric fields: the value-text rules as case tables, the wheel, drag and
// double click through the client, and typing in place told from a drag on
// the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/text/OSTextEdit.h"
#include "mixer/controls/fields/NumericField.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"

namespace {

std::string Narrow(const UString& s) { return s.ToUTF8(); }

class Client : public NumericFieldClient {
 public:
  bool ValueWillChange(NumericField*, float value, int modifiers) override {
    fAsked.push_back(value);
    fModifiers = modifiers;
    return fAccept;
  }
  std::vector<float> fAsked;
  int fModifiers = -1;
  bool fAccept = true;
};

TEST(NumericFieldRulesTest, DisplaysAsCaseTables) {
  // The unit texts come from the string table of the installed resources.
  std::string error;
  ASSERT_TRUE(console_resources::Install(&error)) << error;
  struct Case {
    StringDisplay* rule;
    float value;
    const char* text;
  };
  StringDisplayZoom zoom;
  StringDisplayTimeNumericField time;
  StringDisplayPercentage percent;
  StringDisplaySignal signal;
  StringDisplaySample sample;
  GeneralStringDisplay hertz("%0.1f", UString(u" Hz"), 1000.0);
  const Case cases[] = {
      {&zoom, 1.0f, "1.00x"},        {&zoom, 0.5f, "1 / 2.00x"},      {&zoom, 0.05f, "1 / 20.0x"},
      {&zoom, 0.002f, "1 / 500x"},   {&zoom, 0.0005f, ""},            {&time, -0.002f, "-2.00ms"},
      {&time, 1.5f, "1.50s"},        {&time, 2.5e-5f, "25.00us"},     {&time, 3e-9f, "3.00ns"},
      {&time, 0.0f, "0.00s"},        {&percent, 0.505f, "50%"},       {&percent, 1.0f, "100%"},
      {&signal, 0.5f, "+0.500"},     {&signal, -0.25f, "-0.250"},     {&signal, 0.0f, "0.000"},
      {&sample, 441.4f, "441"},      {&hertz, 1.25f, "1250.0 Hz"},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(c.rule->Format(nullptr, c.value)), c.text) << c.value;
}

TEST(NumericFieldRulesTest, StepsWarpsFilterAndParser) {
  IncrementorZoom step;
  EXPECT_EQ(step.Increment(2.0f), 3.0f);
  EXPECT_EQ(step.Increment(2.4f), 3.0f);
  EXPECT_EQ(step.Decrement(2.4f), 2.0f);
  EXPECT_EQ(step.Decrement(2.0f), 1.0f);
  EXPECT_EQ(step.Increment(-0.5f), 0.0f);

  GeneralMouseTrackWarper linear(0.5f);
  EXPECT_FLOAT_EQ(linear.Warp(nullptr, 1.0f, 3, 1, -10, 10), 2.0f);   // (3 - 1) x 0.5
  EXPECT_FLOAT_EQ(linear.Warp(nullptr, 1.0f, 0, 100, -10, 10), -10.0f);
  MouseTrackWarperZoom zoom;
  EXPECT_FLOAT_EQ(zoom.Warp(nullptr, 2.0f, 0, 0, 0.001f, 100), 2.0f);
  EXPECT_NEAR(zoom.Warp(nullptr, 2.0f, 100, 0, 0.001f, 100), 2.0f * (std::atan(1.0) + M_PI / 2) * 2 / M_PI, 1e-5);
  MouseTrackWarperLogTime logTime;
  EXPECT_FLOAT_EQ(logTime.Warp(nullptr, 60.0f, 1, 0, 0, 1000), 60.0f + 0.99f + 0.01f);
  // A pixel of the owner's graph per pixel of movement; the stored step
  // without an answer.
  float span = 6000.0f / 600.0f;
  MouseTrackWarperSample pixels(3.0f, [&] { return span; });
  EXPECT_FLOAT_EQ(pixels.Warp(nullptr, 0.0f, 5, 0, -1e6f, 1e6f), 50.0f);
  span = 0.0f;
  EXPECT_FLOAT_EQ(pixels.Warp(nullptr, 0.0f, 5, 0, -1e6f, 1e6f), 50.0f);
  MouseTrackWarperTime seconds(nullptr);
  EXPECT_FLOAT_EQ(seconds.Warp(nullptr, 0.0f, 1, 0, -10, 10), 2.0f);

  GeneralStringFilter digits(UString(u"0123456789."));
  struct FilterCase {
    const char16_t* text;
    char key;
    bool accepted;
    const char16_t* kept;
  } filters[] = {
      {u"7", '7', true, u"7"}, {u"a", 'a', false, u""}, {u"\r", 13, true, u""}, {u"1x2", 0, true, u"12"},
      {u"", 8, true, u""},
  };
  for (const FilterCase& f : filters) {
    UString text(f.text);
    EXPECT_EQ(digits.FilterKey(nullptr, text, 0, f.key), f.accepted) << int(f.key);
    EXPECT_EQ(text.Units(), std::u16string(f.kept)) << int(f.key);
  }

  GeneralStringToFloat parser;
  float v = 7.0f;
  EXPECT_TRUE(parser.Parse(nullptr, UString(u"+1000"), 0, 1, v));
  EXPECT_EQ(v, 1000.0f);
  EXPECT_TRUE(parser.Parse(nullptr, UString(u" -2.5ms"), 0, 1, v));
  EXPECT_EQ(v, -2.5f);
  v = 7.0f;
  EXPECT_FALSE(parser.Parse(nullptr, UString(u"abc"), 0, 1, v));
  EXPECT_FALSE(parser.Parse(nullptr, UString(u"nan"), 0, 1, v));
  EXPECT_EQ(v, 7.0f);
}

TEST(NumericFieldTest, WheelDragAndDoubleClickAskTheClient) {
  NumericField field;
  Client client;
  field.SetClient(&client);
  field.SetRange(0.0f, 10.0f);
  field.SetDefault(4.0f);
  field.SetIncrementor(new IncrementorSample);
  field.SetMouseTrackWarper(new GeneralMouseTrackWarper(0.1f));
  field.SetFrameSize(50, 16);
  field.SetValue(2.4f);

  struct Wheel {
    int dx, dy;
    float expected;
  } wheels[] = {{0, 1, 3.0f}, {0, 5, 4.0f}, {0, -1, 3.0f}, {-3, -3, 2.0f}, {1, -1, 2.0f}};
  for (const Wheel& w : wheels) {
    field.ScrollWheel(Orvanta::Point{1, 1}, 0, w.dx, w.dy);
    EXPECT_EQ(field.GetValue(), w.expected) << w.dx << " " << w.dy;
  }
  EXPECT_EQ(client.fAsked.size(), 4u);  // the zero sum asked nothing

  // Held at the range.
  field.SetValue(10.0f);
  field.ScrollWheel(Orvanta::Point{1, 1}, 0, 0, 1);
  EXPECT_EQ(field.GetValue(), 10.0f);

  // A drag only while pressed; up and right increase.
  field.SetValue(5.0f);
  field.MouseDragged(Orvanta::Point{10, 0}, 0);
  EXPECT_EQ(field.GetValue(), 5.0f);
  field.MouseDown(Orvanta::Point{5, 5}, 0, false);
  field.MouseDragged(Orvanta::Point{10, -5}, 0x200);
  EXPECT_FLOAT_EQ(field.GetValue(), 6.5f);
  EXPECT_EQ(client.fModifiers, 0x200);
  field.MouseUp(0);
  // A refused change keeps the value.
  client.fAccept = false;
  field.MouseDown(Orvanta::Point{5, 5}, 0, false);
  field.MouseDragged(Orvanta::Point{10, 0}, 0);
  EXPECT_FLOAT_EQ(field.GetValue(), 6.5f);
  field.MouseUp(0);
  client.fAccept = true;
  // A double click restores the default; a press outside does nothing.
  field.MouseDown(Orvanta::Point{5, 5}, 0, true);
  EXPECT_EQ(field.GetValue(), 4.0f);
  EXPECT_FALSE(field.IsDragging());
  field.MouseDown(Orvanta::Point{80, 5}, 0, false);
  EXPECT_FALSE(field.IsDragging());
  // Disabled: nothing.
  field.SetEnabled(false);
  field.ScrollWheel(Orvanta::Point{1, 1}, 0, 0, 1);
  EXPECT_EQ(field.GetValue(), 4.0f);
  // Without a client nothing is accepted.
  field.SetEnabled(true);
  field.SetClient(nullptr);
  EXPECT_FALSE(field.SetValueFromUser(1.0f, 0));
  EXPECT_EQ(field.GetValue(), 4.0f);
}

TEST(NumericFieldTest, BorrowedRulesComeFirstAndSettersClearThem) {
  NumericField field;
  StringDisplaySample borrowed;
  field.SetStringDisplay(new StringDisplayZoom);
  field.SetValue(2.0f);
  EXPECT_EQ(Narrow(field.Text()), "2.00x");
  field.BorrowStringDisplay(&borrowed);
  EXPECT_EQ(Narrow(field.Text()), "2");
  field.SetStringDisplay(new StringDisplayPercentage);
  EXPECT_EQ(Narrow(field.Text()), "200%");
}

class NumericTextEditFieldTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    fBench = std::make_unique<ConsoleBench>(-1, 200, 100);
    auto field = std::make_unique<NumericTextEditField>();
    fField = &fBench->Add(std::move(field), 20, 20);
    fField->SetSize(50, 16);
    fField->SetTextRect(0, 0, 50, 14);
    fField->SetClient(&fClient);
    fField->SetRange(-100.0f, 100.0f);
    fField->SetDefault(1.0f);
    fField->SetStringDisplay(new StringDisplaySample);
    fField->SetStringToFloat(new GeneralStringToFloat);
    fField->SetStringFilter(new GeneralStringFilter(UString(u"-0123456789.")));
    fField->SetMouseTrackWarper(new GeneralMouseTrackWarper(1.0f));
    fField->SetValue(12.0f);
  }
  void Click(int heldMs, float moved) {
    MouseControlView& layer = fField->Layer();
    layer.MouseDown(Orvanta::Point{5, 5}, 0, false);
    Orvanta::testing::AdvanceAndPump(heldMs);
    if (moved != 0.0f) layer.MouseDragged(Orvanta::Point{moved, 0}, 0);
    layer.MouseUp(0);
  }
  void Type(const char16_t* text) {
    fField->TextField().SetText(UString(text));
  }

  std::unique_ptr<ConsoleBench> fBench;
  NumericTextEditField* fField = nullptr;
  Client fClient;
};

TEST_F(NumericTextEditFieldTest, QuickClickStartsTypingWithAllSelected) {
  EXPECT_EQ(Narrow(fField->TextField().GetText()), "12");
  struct Case {
    int heldMs;
    float moved;
    bool edits;
  } cases[] = {{100, 0.0f, true}, {300, 0.0f, false}, {100, 1.0f, false}, {249, 0.5f, true}};
  for (const Case& c : cases) {
    fField->EditingChanged(&fField->TextField(), false);
    ASSERT_FALSE(fField->IsEditing());
    Click(c.heldMs, c.moved);
    EXPECT_EQ(fField->IsEditing(), c.edits) << c.heldMs << " " << c.moved;
    if (c.edits) {
      EXPECT_TRUE(fField->TextField().HasSelection());
      int start = -1, end = -1;
      fField->TextField().GetSelection(start, end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, static_cast<int>(fField->TextField().GetText().Units().size()));
      EXPECT_FALSE(fField->Layer().IsShown());
    }
  }
}

TEST_F(NumericTextEditFieldTest, CommittedTextEmptyTextAndRefusedText) {
  Click(50, 0.0f);
  ASSERT_TRUE(fField->IsEditing());
  // A letter is refused, Return passes and commits.
  EXPECT_FALSE(fField->AcceptInput(&fField->TextField(), UString(u"x"), 0, 'x'));
  Type(u"42.7");
  EXPECT_TRUE(fField->AcceptInput(&fField->TextField(), UString(u"\r"), 0, 13));
  EXPECT_FLOAT_EQ(fField->GetValue(), 42.7f);
  EXPECT_EQ(Narrow(fField->TextField().GetText()), "43");  // the display rule's text
  // Clamped to the range.
  Type(u"1000");
  fField->CommitText();
  EXPECT_EQ(fField->GetValue(), 100.0f);
  // Empty text: the default.
  Type(u"");
  fField->CommitText();
  EXPECT_EQ(fField->GetValue(), 1.0f);
  EXPECT_EQ(Narrow(fField->TextField().GetText()), "1");
  // Text without a number is refused: value and text stay.
  const size_t asked = fClient.fAsked.size();
  Type(u"--");
  fField->CommitText();
  EXPECT_EQ(fField->GetValue(), 1.0f);
  EXPECT_EQ(fClient.fAsked.size(), asked);
  EXPECT_EQ(Narrow(fField->TextField().GetText()), "1");
  // Losing the focus commits a dirty edit.
  fField->AcceptInput(&fField->TextField(), UString(u"5"), 0, '5');
  Type(u"-7");
  fField->EditingChanged(&fField->TextField(), false);
  EXPECT_EQ(fField->GetValue(), -7.0f);
  EXPECT_TRUE(fField->Layer().IsShown());
  // Pasted text goes in with its allowed characters only.
  Type(u"");
  EXPECT_FALSE(fField->AcceptInput(&fField->TextField(), UString(u"4x2"), 0, 0));
  EXPECT_EQ(Narrow(fField->TextField().GetText()), "42");
  // With select-all-after-commit, Return leaves all selected and is refused.
  fField->SetSelectAllAfterCommit(true);
  Type(u"8");
  EXPECT_FALSE(fField->AcceptInput(&fField->TextField(), UString(u"\r"), 0, 13));
  EXPECT_EQ(fField->GetValue(), 8.0f);
  EXPECT_TRUE(fField->TextField().HasSelection());
}

TEST_F(NumericTextEditFieldTest, DragThroughTheLayerChangesTheValue) {
  MouseControlView& layer = fField->Layer();
  layer.MouseDown(Orvanta::Point{5, 5}, 0, false);
  layer.MouseDragged(Orvanta::Point{0, -3}, 0);
  layer.MouseUp(0);
  EXPECT_EQ(fField->GetValue(), 15.0f);
  EXPECT_FALSE(fField->IsEditing());
  EXPECT_EQ(Narrow(fField->TextField().GetText()), "15");
}

}  // namespace
