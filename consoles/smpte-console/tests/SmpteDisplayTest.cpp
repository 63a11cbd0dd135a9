// The timecode display: frame counts and their labels at the four rates
// (drop-frame counting at 29.97), redraws, editing with mouse and keys in a
// window, and what the glass shows.
#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <string>

#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/SmpteDisplay.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

namespace smpte_console {
namespace {

using testing::ConsoleBitmaps;
using testing::RecordingDevice;

std::string Label(const SmpteDisplay& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", d.FieldAt(0).value, d.FieldAt(1).value, d.FieldAt(2).value,
                d.IsDropFrame() ? ';' : ':', d.FieldAt(3).value);
  return text;
}

class SmpteDisplayTest : public ::testing::Test {
 protected:
  ConsoleBitmaps bitmaps;
};

TEST_F(SmpteDisplayTest, FrameCountsShowTheirLabels) {
  struct Case {
    uint32_t frames;
    int fps100;
    const char* label;
  } cases[] = {
      {1800, 2997, "00:01:00;02"},  {17982, 2997, "00:10:00;00"}, {1799, 2997, "00:00:59;29"},
      {90000, 2500, "01:00:00:00"}, {86399, 2400, "00:59:59:23"}, {107999, 3000, "00:59:59:29"},
      {3, 2997, "00:00:00;03"},     {17981, 2997, "00:09:59;29"}, {1800 + 1798, 2997, "00:02:00;02"},
  };
  SmpteDisplay display(nullptr);
  for (const Case& c : cases) {
    display.SetDropFrame(c.fps100 == 2997);
    display.SetTime(c.frames, c.fps100);
    EXPECT_EQ(Label(display), c.label) << c.frames << " at " << c.fps100;
  }
}

TEST_F(SmpteDisplayTest, TheFramesFieldEndsAtTheLastFrameOfASecond) {
  SmpteDisplay display(nullptr);
  display.SetEditable(true);
  for (auto [fps100, last] : {std::pair{2400, 23}, std::pair{2500, 24}, std::pair{2997, 29}, std::pair{3000, 29}}) {
    display.SetTime(12345 + fps100, fps100);
    EXPECT_EQ(display.FieldAt(SmpteDisplay::kFrames).maximum, last) << fps100;
    display.SelectField(SmpteDisplay::kFrames);
    display.KeyDown('9');
    display.KeyDown('9');  // 99: clamped to the last frame
    EXPECT_EQ(display.FieldAt(SmpteDisplay::kFrames).value, last);
    display.SelectField(SmpteDisplay::kFrames);
    display.KeyDown(5);  // Up past the last frame wraps to 0
    EXPECT_EQ(display.FieldAt(SmpteDisplay::kFrames).value, 0);
  }
}

TEST_F(SmpteDisplayTest, FrameCountInvertsSetTimeForEveryFrameOfADayAtEachRate) {
  SmpteDisplay display(nullptr);
  for (int fps100 : {2400, 2500, 2997, 3000}) {
    const uint32_t day = 24u * 6u * 6u * static_cast<uint32_t>(fps100);  // 144 ten-minute blocks
    const int perSecond = (fps100 + 3) / 100;
    for (uint32_t n = 0; n < day; ++n) {
      display.SetTime(n, fps100);
      const int m = display.FieldAt(1).value;
      const int s = display.FieldAt(2).value;
      const int f = display.FieldAt(3).value;
      const bool dropped = fps100 == 2997 && m % 10 != 0 && s == 0 && f < 2;
      if (display.FrameCount(fps100) != n || f >= perSecond || dropped) {
        ADD_FAILURE() << "frame " << n << " at " << fps100 << " shows " << Label(display) << ", counts "
                      << display.FrameCount(fps100);
        break;
      }
    }
    EXPECT_EQ(display.FieldAt(0).value, 23);
  }
}

TEST_F(SmpteDisplayTest, TheSameCountTwiceDoesNotRedraw) {
  RecordingDevice device;
  SmpteDisplay display(nullptr);
  display.SetLocation(MakePoint(10, 20));
  EXPECT_EQ(display.GetSize(), MakeSize(228, 50));
  display.SetHost(&device);
  display.SetTime(500, 2500);
  EXPECT_EQ(device.begins, 1);
  display.SetTime(500, 2500);
  EXPECT_EQ(device.begins, 1);
  display.SetTime(501, 2500);
  EXPECT_EQ(device.begins, 2);
  display.SetDropFrame(false);  // unchanged: no redraw
  EXPECT_EQ(device.begins, 2);
  display.SetDropFrame(true);
  EXPECT_EQ(device.begins, 3);
}

class SmpteDisplayWindowTest : public SmpteDisplayTest {
 protected:
  void SetUp() override {
    display.SetLocation(MakePoint(10, 20));
    window.SetRoot(&display);
    window.Show();
    platform::ui::testing::WindowInput::Pump();
  }
  void TearDown() override { window.SetRoot(nullptr); }
  // A field's middle in window coordinates.
  int FieldX(int index) const { return 10 + display.FieldAt(index).rect.left + 20; }
  static constexpr int kFieldY = 20 + 25;
  MainDeviceWindow window{u"Display", 248, 80};
  SmpteDisplay display{nullptr};
};

TEST_F(SmpteDisplayWindowTest, TypedDigitsFillAFieldAndMoveOn) {
  display.SetEditable(true);
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Click(FieldX(0), kFieldY);
  EXPECT_EQ(display.SelectedField(), 0);
  EXPECT_EQ(window.KeyFocus(), &display);
  input.Key(Qt::Key_2, u"2");
  EXPECT_EQ(display.FieldAt(0).value, 2);
  EXPECT_EQ(display.SelectedField(), 0);
  input.Key(Qt::Key_3, u"3");
  EXPECT_EQ(display.FieldAt(0).value, 23);
  EXPECT_EQ(display.SelectedField(), 1);
  input.Key(Qt::Key_9, u"9");
  input.Key(Qt::Key_9, u"9");
  EXPECT_EQ(display.FieldAt(1).value, 59);
  EXPECT_EQ(display.SelectedField(), 2);
  input.Key(Qt::Key_Tab);
  EXPECT_EQ(display.SelectedField(), 3);
  input.Key(Qt::Key_Tab);  // past the frames: the edit ends
  EXPECT_EQ(display.SelectedField(), SmpteDisplay::kNoField);
  EXPECT_EQ(window.KeyFocus(), nullptr);
  EXPECT_EQ(display.FrameCount(2500), 23u * 90000 + 59 * 1500);
}

TEST_F(SmpteDisplayWindowTest, AClickZeroesTheLowerFieldsAndEscapeRestoresOnlyTheClickedOne) {
  display.SetTime(((1 * 60 + 23) * 60 + 45) * 25 + 12, 2500);  // 01:23:45:12
  display.SetEditable(true);
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Click(FieldX(1), kFieldY);
  EXPECT_EQ(display.SelectedField(), 1);
  EXPECT_EQ(display.FieldAt(2).value, 0);
  EXPECT_EQ(display.FieldAt(3).value, 0);
  EXPECT_EQ(display.FieldAt(0).value, 1);
  input.Key(Qt::Key_Up);
  input.Key(Qt::Key_Up);
  EXPECT_EQ(display.FieldAt(1).value, 25);
  input.Key(Qt::Key_Escape);
  EXPECT_EQ(display.FieldAt(1).value, 23);
  EXPECT_EQ(display.FieldAt(2).value, 0);
  EXPECT_EQ(display.FieldAt(3).value, 0);
  EXPECT_EQ(display.SelectedField(), SmpteDisplay::kNoField);
  EXPECT_EQ(window.KeyFocus(), nullptr);
  // A drag steps the clicked field once per move and puts the cursor back.
  input.Press(FieldX(2), kFieldY);
  input.MoveTo(FieldX(2), kFieldY + 30);
  EXPECT_EQ(display.FieldAt(2).value, 59);  // down from 0 wraps
  input.MoveTo(FieldX(2), kFieldY - 60);
  EXPECT_EQ(display.FieldAt(2).value, 0);
  POINT cursor{};
  GetCursorPos(&cursor);
  POINT press{FieldX(2), kFieldY};
  ClientToScreen(window.GetWindow(), &press);
  EXPECT_EQ(cursor.x, press.x);
  EXPECT_EQ(cursor.y, press.y);
  input.Release();
}

TEST_F(SmpteDisplayWindowTest, NothingReactsWhileNotEditable) {
  display.SetTime(4321, 3000);
  const std::string before = Label(display);
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Click(FieldX(0), kFieldY);
  input.Drag(FieldX(1), kFieldY, FieldX(1), kFieldY + 20);
  input.Key(Qt::Key_5, u"5");
  input.Key(Qt::Key_Up);
  display.KeyDown('7');
  EXPECT_EQ(Label(display), before);
  EXPECT_EQ(display.SelectedField(), SmpteDisplay::kNoField);
  EXPECT_EQ(window.KeyFocus(), nullptr);
}

TEST_F(SmpteDisplayWindowTest, TheGlassShowsTheSelectedFieldInTheSecondColourAndTheSemicolonOnlyForDropFrame) {
  const auto glass = testing::ReadPicture(10048);
  const auto zero = testing::ReadPicture(10049);
  struct Layer {
    int colour, mask, x, y;
  };
  auto expect = [&](const platform::ui::testing::WindowPixels& shot, const Layer& layer, const char* what) {
    const auto colour = testing::ReadPicture(layer.colour);
    const auto mask = testing::ReadPicture(layer.mask);
    ASSERT_GT(mask.width, 0);
    int off = 0;
    for (int y = 0; y < mask.height; ++y)
      for (int x = 0; x < mask.width; ++x) {
        const uint32_t got = shot.At(10 + layer.x + x, 20 + layer.y + y);
        for (int shift = 0; shift <= 16; shift += 8) {
          const int want = testing::Composed(colour.At(x, y), mask.At(x, y), glass.At(layer.x + x, layer.y + y), shift);
          if (std::abs(static_cast<int>((got >> shift) & 0xFF) - want) > 1) ++off;
        }
      }
    EXPECT_EQ(off, 0) << what;
  };
  ASSERT_EQ(zero.width, 19);
  display.SetEditable(true);
  display.SetDropFrame(true);
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Click(FieldX(0), kFieldY);
  auto shot = platform::ui::testing::WindowPixels::Capture(window.GetWindow(), "smpte-display-drop");
  ASSERT_GT(shot.Width(), 0);
  expect(shot, {10047, 10049, 16, 16}, "selected hours");
  expect(shot, {10046, 10049, 64, 16}, "minutes");
  expect(shot, {10102, 10101, 153, 18}, "semicolon");
  expect(shot, {10062, 10059, 56, 16}, "first colon");
  display.SetDropFrame(false);
  display.SelectField(SmpteDisplay::kNoField);
  display.Redraw();
  shot = platform::ui::testing::WindowPixels::Capture(window.GetWindow(), "smpte-display");
  expect(shot, {10046, 10049, 16, 16}, "hours");
  expect(shot, {10062, 10059, 153, 16}, "last colon");
}

}  // namespace
}  // namespace smpte_console
