// The timecode displays: typing, stepping and carrying in the four fields,
// what is written when a field loses the focus, the drop-frame numbering
// checked against libltc over ten minutes, and the playback offset view on
// the unit's offset registers.
#include <gtest/gtest.h>

#include <ltc.h>

#include <QtCore/Qt>
#include <cstdio>
#include <string>
#include <vector>

#include "videoconsole/app/ConsolePanel.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/controls/DigitPair.h"
#include "videoconsole/controls/TimecodeOffsetView.h"
#include "videoconsole/controls/TimecodeView.h"
#include "videoconsole/tests/ConsoleMachine.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using Orvanta::DigitPair;
using platform::ui::testing::kCtrl;

// The value of a display's owner, and what the display wrote.
class RecordingClient : public Orvanta::TimecodeView::Client {
 public:
  void SetTimecode(const TCOffset& offset) override {
    fWritten.push_back(offset);
    fValue = offset;
  }
  void GetTimecode(TCOffset& offset) override { offset = fValue; }
  void EditingEnded() override { ++fEnded; }

  TCOffset fValue{3, {0, 0, 0, 0}};
  std::vector<TCOffset> fWritten;
  int fEnded = 0;
};

std::string Text(const TimeCodeTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t.hours, t.minutes, t.seconds, t.frames);
  return text;
}

std::string Shown(Orvanta::TimecodeView& view) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", view.GetField(0).GetValue(), view.GetField(1).GetValue(),
                view.GetField(2).GetValue(), view.GetField(3).GetValue());
  return text;
}

class TimecodeViewTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(); }
  void TearDown() override {
    fView.reset();
    ControlsTest::TearDown();
  }
  Orvanta::TimecodeView& Open(uint32_t rate, TimeCodeTime time, bool pci = false) {
    fClient.fValue = TCOffset{rate, time};
    if (pci) fView = std::make_unique<Orvanta::PCITimecodeView>(fClient, VideoConfigPtr());
    else fView = std::make_unique<Orvanta::FireWireTimecodeView>(fClient, VideoConfigPtr());
    Panel().AddSubView(*fView, 20, 20);
    fView->SetVisible(true);
    fView->Refresh();
    Pump();
    return *fView;
  }
  // A click on a field: it takes the focus.
  void ClickField(int index) {
    const Orvanta::Point p = fView->GetField(index).ConvertToWindow(Orvanta::Point{7, 10});
    Input().Click(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  void Type(const char16_t* digits) {
    for (const char16_t* c = digits; *c; ++c) Input().Key(Qt::Key_0 + (*c - u'0'), std::u16string(1, *c).c_str());
  }

  RecordingClient fClient;
  std::unique_ptr<Orvanta::TimecodeView> fView;
};

TEST_F(TimecodeViewTest, TypedDigitsShiftInAndLeavingTheFieldClampsAndWritesIt) {
  Orvanta::TimecodeView& view = Open(3, {1, 2, 3, 4});
  ClickField(DigitPair::kHours);
  EXPECT_TRUE(view.GetField(0).IsFocused());
  Type(u"9");
  EXPECT_EQ(Shown(view), "09:02:03:04") << "one digit typed: the tens become 0";
  Type(u"9");
  EXPECT_EQ(Shown(view), "99:02:03:04") << "no range check while typing";
  EXPECT_TRUE(fClient.fWritten.empty());
  // Tab leaves the field for the minutes.
  Input().Key(Qt::Key_Tab);
  EXPECT_TRUE(view.GetField(1).IsFocused());
  EXPECT_EQ(Shown(view), "23:02:03:04");
  ASSERT_EQ(fClient.fWritten.size(), 1u);
  EXPECT_EQ(Text(fClient.fWritten[0].time), "23:02:03:04");
  EXPECT_EQ(fClient.fWritten[0].rate, 3u) << "the client's rate is kept";
  EXPECT_EQ(fClient.fEnded, 1);
  // A third digit starts again: 1, 2, 3 shows 03.
  Type(u"123");
  EXPECT_EQ(view.GetField(1).GetValue(), 3);
  // Left goes back, from hours round to frames.
  Input().Key(Qt::Key_Left);
  Input().Key(Qt::Key_Left);
  EXPECT_TRUE(view.GetField(3).IsFocused());
  EXPECT_EQ(Text(fClient.fValue.time), "23:03:03:04");
}

TEST_F(TimecodeViewTest, EscapeAnUnchangedFieldAndModifiedDigitsWriteNothing) {
  Orvanta::TimecodeView& view = Open(3, {1, 2, 3, 4});
  ClickField(DigitPair::kMinutes);
  Type(u"45");
  EXPECT_EQ(Shown(view), "01:45:03:04");
  Input().Key(Qt::Key_Escape);
  EXPECT_EQ(Shown(view), "01:02:03:04") << "the device's value again";
  EXPECT_FALSE(view.GetField(1).IsFocused());
  EXPECT_TRUE(fClient.fWritten.empty());
  EXPECT_EQ(fClient.fEnded, 1);
  // Focus taken and given up without a change.
  ClickField(DigitPair::kSeconds);
  Input().Key(Qt::Key_Return);
  EXPECT_FALSE(view.GetField(2).IsFocused());
  EXPECT_TRUE(fClient.fWritten.empty());
  // Ctrl with a digit is not the field's.
  ClickField(DigitPair::kSeconds);
  Input().Key(Qt::Key_5, u"5", kCtrl);
  EXPECT_EQ(view.GetField(2).GetValue(), 3);
  Input().Key(Qt::Key_Return);
  EXPECT_TRUE(fClient.fWritten.empty());
}

TEST_F(TimecodeViewTest, ArrowKeysAndDragsStepTheFocusedField) {
  Orvanta::TimecodeView& view = Open(3, {0, 0, 10, 0});
  ClickField(DigitPair::kSeconds);
  Input().Key(Qt::Key_Up);
  Input().Key(Qt::Key_Up);
  Input().Key(Qt::Key_Down);
  EXPECT_EQ(view.GetField(2).GetValue(), 11);
  // One step per drag event, whatever the distance.
  const Orvanta::Point p = view.GetField(2).ConvertToWindow(Orvanta::Point{7, 10});
  Input().Press(static_cast<int>(p.x), static_cast<int>(p.y));
  Input().MoveTo(static_cast<int>(p.x), static_cast<int>(p.y) - 6);
  EXPECT_EQ(view.GetField(2).GetValue(), 12);
  Input().MoveTo(static_cast<int>(p.x) + 3, static_cast<int>(p.y) - 6);
  EXPECT_EQ(view.GetField(2).GetValue(), 12) << "sideways is no step";
  Input().MoveTo(static_cast<int>(p.x), static_cast<int>(p.y) + 20);
  EXPECT_EQ(view.GetField(2).GetValue(), 11);
  Input().Release();
  EXPECT_TRUE(view.GetField(2).IsFocused()) << "a press gives the field the focus";
  EXPECT_TRUE(fClient.fWritten.empty()) << "written when the focus goes";
}

TEST_F(TimecodeViewTest, StepsCarryAndFollowTheDropFrameRule) {
  struct Case {
    uint32_t rate;
    TimeCodeTime from;
    int field;
    bool up;
    const char* shown;
  } const cases[] = {
      // 29.97 drop frame: 00 and 01 are skipped in the first second of
      // every minute but the tenth; a step borrows through every field.
      {4, {0, 1, 0, 2}, DigitPair::kFrames, false, "00:00:59:29"},
      {4, {0, 10, 0, 1}, DigitPair::kFrames, false, "00:10:00:00"},
      {4, {0, 10, 0, 0}, DigitPair::kFrames, true, "00:10:00:01"},
      {4, {0, 0, 59, 29}, DigitPair::kFrames, true, "00:01:00:02"},
      {4, {0, 1, 0, 29}, DigitPair::kFrames, true, "00:01:01:00"},
      {4, {0, 1, 1, 0}, DigitPair::kFrames, false, "00:01:00:29"},
      // Hours wrap without a carry.
      {3, {23, 59, 59, 29}, DigitPair::kFrames, true, "00:00:00:00"},
      {3, {0, 0, 0, 0}, DigitPair::kFrames, false, "23:59:59:29"},
      {2, {0, 0, 0, 24}, DigitPair::kFrames, true, "00:00:01:00"},
      {0, {0, 0, 0, 23}, DigitPair::kFrames, true, "00:00:01:00"},
      {5, {0, 59, 0, 0}, DigitPair::kMinutes, true, "01:00:00:00"},
      {3, {5, 0, 0, 7}, DigitPair::kSeconds, false, "04:59:59:07"},
  };
  for (const Case& c : cases) {
    Orvanta::TimecodeView& view = Open(c.rate, c.from);
    DigitPair& field = view.GetField(c.field);
    if (c.up) field.Increment();
    else field.Decrement();
    EXPECT_EQ(Shown(view), c.shown) << "rate " << c.rate << " from " << Text(c.from) << (c.up ? " up" : " down");
  }
}

TEST_F(TimecodeViewTest, ARateAboveFiveIsUnknownAndCapsTheFramesAt29) {
  testing::internal::CaptureStdout();
  Orvanta::TimecodeView& view = Open(7, {0, 0, 0, 29});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown scale\n");
  EXPECT_EQ(view.GetField(3).GetMaximum(), 29);
  Open(2, {0, 0, 0, 24});
  EXPECT_EQ(fView->GetField(3).GetMaximum(), 24);
  Open(1, {0, 0, 0, 23});
  EXPECT_EQ(fView->GetField(3).GetMaximum(), 23);
}

TEST_F(TimecodeViewTest, APCIDisplayLightsTheFocusedFieldAndIndentsItsCaption) {
  Orvanta::TimecodeView& view = Open(3, {1, 2, 3, 4}, true);
  auto& pci = dynamic_cast<Orvanta::PCITimecodeView&>(view);
  EXPECT_EQ(pci.LabelIndent(), 5);
  EXPECT_EQ(pci.GetFocusedField(), Orvanta::TimecodeView::kNoField);
  ClickField(DigitPair::kMinutes);
  EXPECT_EQ(pci.GetFocusedField(), 1);
  Input().Key(Qt::Key_Right);
  EXPECT_EQ(pci.GetFocusedField(), 2);
  Input().Key(Qt::Key_Return);
  EXPECT_EQ(pci.GetFocusedField(), Orvanta::TimecodeView::kNoField);
  EXPECT_EQ(Orvanta::FireWireTimecodeView::Style().fontSize, 11);
  EXPECT_EQ(Orvanta::PCITimecodeView::Style().fontSize, 12);
}

// libltc numbers 29.97 drop-frame timecode on its own: ten minutes of it,
// stepped one frame at a time up and then down, must show what libltc
// counts at every frame.
TEST_F(TimecodeViewTest, TenMinutesOfDropFrameStepLikeLibltcBothWays) {
  Orvanta::TimecodeView& view = Open(4, {0, 0, 0, 0});
  LTCFrame frame{};
  SMPTETimecode start{};
  std::snprintf(start.timezone, sizeof start.timezone, "+0000");
  ltc_time_to_frame(&frame, &start, LTC_TV_525_60, 0);
  frame.dfbit = 1;
  auto ltcText = [&frame] {
    SMPTETimecode t{};
    ltc_frame_to_time(&t, &frame, 0);
    return Text(TimeCodeTime{t.hours, t.mins, t.secs, t.frame});
  };
  // 10 x 60 x 30 frame numbers less 2 in each of nine minutes.
  constexpr int kFrames = 10 * 60 * 30 - 9 * 2;
  int mismatches = 0;
  for (int i = 0; i < kFrames; ++i) {
    view.GetField(3).Increment();
    ltc_frame_increment(&frame, 30, LTC_TV_525_60, 0);
    if (Shown(view) != ltcText() && ++mismatches < 5) ADD_FAILURE() << "up: " << Shown(view) << " vs " << ltcText();
  }
  EXPECT_EQ(Shown(view), "00:10:00:00");
  for (int i = 0; i < kFrames; ++i) {
    view.GetField(3).Decrement();
    ltc_frame_decrement(&frame, 30, LTC_TV_525_60, 0);
    if (Shown(view) != ltcText() && ++mismatches < 10) ADD_FAILURE() << "down: " << Shown(view) << " vs " << ltcText();
  }
  EXPECT_EQ(Shown(view), "00:00:00:00");
  EXPECT_EQ(mismatches, 0);
}

// The playback offset of the unit: registers 796 (rate) and 800 (time).
class TimecodeOffsetTest : public ConsoleMachineTest {};

TEST_F(TimecodeOffsetTest, TheOffsetViewShowsAndWritesTheUnitsOffsetRegisters) {
  SetUpUnit();
  Node().SetRegister(796, 4);
  Node().SetRegister(800, 0x00010002);
  Start(3);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(1);
  auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  Orvanta::TimecodeOffsetView offset(LibraryConfigOfTheUnit());
  panel->AddSubView(offset, 10, 67);
  offset.SetVisible(true);
  Orvanta::TimecodeView* display = offset.GetDisplay();
  ASSERT_NE(dynamic_cast<Orvanta::FireWireTimecodeView*>(display), nullptr);
  EXPECT_EQ(Shown(*display), "00:01:00:02");
  EXPECT_EQ(display->GetRateCode(), 4u);
  EXPECT_EQ(display->GetFrameOrigin(), (Orvanta::Point{0, Orvanta::TimecodeOffsetView::kCaptionHeight}));
  EXPECT_EQ(offset.GetFrameSize().height, display->GetFrameSize().height + 14);
  // 9, 9 in the hours, then Return: 23 hours on the unit, the rest kept.
  platform::ui::testing::WindowInput input(window.GetWindow()->GetNativeWindow());
  const Orvanta::Point hours = display->GetField(0).ConvertToWindow(Orvanta::Point{7, 10});
  input.Click(static_cast<int>(hours.x), static_cast<int>(hours.y));
  input.Key(Qt::Key_9, u"9");
  input.Key(Qt::Key_9, u"9");
  EXPECT_EQ(Shown(*display), "99:01:00:02");
  input.Key(Qt::Key_Return);
  Settle();
  EXPECT_EQ(Shown(*display), "23:01:00:02");
  EXPECT_EQ(Node().Register(800), 0x17010002u);
  EXPECT_EQ(Node().Register(796), 4u);
  {
    VideoConfigPtr fresh = LibraryConfigOfTheUnit();
    TCOffset read{};
    fresh->GetTCOffset(read);
    EXPECT_EQ(Text(read.time), "23:01:00:02");
  }
  // The frames down from 02 in minute 1 of drop frame borrow into 00:59:29.
  const Orvanta::Point frames = display->GetField(3).ConvertToWindow(Orvanta::Point{7, 10});
  input.Click(static_cast<int>(frames.x), static_cast<int>(frames.y));
  input.Key(Qt::Key_Down);
  EXPECT_EQ(Shown(*display), "23:00:59:29");
  input.Key(Qt::Key_Return);
  Settle();
  EXPECT_EQ(Node().Register(800), 0x17003B1Du);
}

}  // namespace
}  // namespace videoconsole_test
