// The concrete controls: buttons and their client, pop-up menus, the level
// knob and the lamps, on a recording host, and in a window where the
// console keeps a button and the knob hidden.
#include <gtest/gtest.h>

#include <vector>

#include "consoles/smpte-console/ControlClients.h"
#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/PopupBtn.h"
#include "consoles/smpte-console/SmpteBtn.h"
#include "consoles/smpte-console/SmpteLevelKnob.h"
#include "consoles/smpte-console/StatusLED.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"

namespace smpte_console {
namespace {

using testing::ConsoleBitmaps;
using testing::DrawCall;
using testing::RecordingContext;
using testing::RecordingDevice;

struct Heard : PushBtnClient, KnobClient {
  void ButtonChanged(bool on, PushBtn* button, UINT modifiers) override {
    buttons.push_back({on, button, modifiers});
  }
  void KnobChanged(int value, UINT) override {
    knob.push_back(value);
    if (follow) follow->SetValue(value);  // as the owner does once the driver answers
  }
  struct Button {
    bool on;
    PushBtn* button;
    UINT modifiers;
  };
  std::vector<Button> buttons;
  std::vector<int> knob;
  LEDPot* follow = nullptr;
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { root.SetSize(MakeSize(487, 268)); }
  void Host() { root.SetHost(&device); }
  ConsoleBitmaps bitmaps;
  RecordingDevice device;
  Control root{nullptr};
  Heard heard;
};

TEST_F(ControlsTest, PressingAnOffButtonOutAndBackInTurnsItOnAtTheRelease) {
  SmpteBtn button(&root, &heard);
  button.SetLocation(MakePoint(442, 150));
  Host();
  EXPECT_EQ(button.State(), Button::kOff);
  root.DispatchMouseDown(0, MakePoint(450, 160));
  EXPECT_EQ(button.State(), Button::kOffPressed);
  root.DispatchMouseMove(0, MakePoint(480, 160));  // out
  EXPECT_EQ(button.State(), Button::kOff);
  root.DispatchMouseMove(0, MakePoint(481, 161));  // still out: nothing
  EXPECT_EQ(button.State(), Button::kOff);
  root.DispatchMouseMove(0, MakePoint(452, 158));  // back in
  EXPECT_EQ(button.State(), Button::kOffPressed);
  EXPECT_TRUE(heard.buttons.empty());
  root.DispatchMouseUp(MK_SHIFT);
  ASSERT_EQ(heard.buttons.size(), 1u);
  EXPECT_TRUE(heard.buttons[0].on);
  EXPECT_EQ(heard.buttons[0].button, &button);
  EXPECT_EQ(heard.buttons[0].modifiers, kModifierShift);
  EXPECT_EQ(button.State(), Button::kOn);
  // And off again the same way.
  root.DispatchMouseDown(0, MakePoint(450, 160));
  EXPECT_EQ(button.State(), Button::kOnPressed);
  root.DispatchMouseUp(0);
  EXPECT_FALSE(heard.buttons.back().on);
}

TEST_F(ControlsTest, ReleasingOutsideLeavesTheButtonOffAndStillTellsTheClient) {
  SmpteBtn button(&root, &heard);
  button.SetLocation(MakePoint(442, 150));
  Host();
  root.DispatchMouseDown(0, MakePoint(445, 155));
  root.DispatchMouseMove(0, MakePoint(300, 100));
  root.DispatchMouseUp(0);
  EXPECT_EQ(button.State(), Button::kOff);
  ASSERT_EQ(heard.buttons.size(), 1u);
  EXPECT_FALSE(heard.buttons[0].on);
}

TEST_F(ControlsTest, ButtonsAndLampsDrawTheirCellOfTheSheet) {
  SmpteBtn button(&root, &heard);
  button.SetLocation(MakePoint(0, 0));
  StatusLED lamp(&root, 108);
  lamp.SetLocation(MakePoint(50, 50));
  EXPECT_EQ(lamp.GetSize(), MakeSize(54, 17));
  struct Case {
    int state;
    Point offset;
  } cases[] = {{Button::kOn, MakePoint(-24, 0)},
               {Button::kOnPressed, MakePoint(-24, -19)},
               {Button::kOff, MakePoint(0, 0)},
               {Button::kOffPressed, MakePoint(-24, -19)}};
  for (const Case& c : cases) {
    button.SetState(c.state);
    RecordingContext context;
    button.Draw(context);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].key, 10045u);
    EXPECT_EQ(context.calls[0].point, c.offset) << "state " << c.state;
  }
  for (bool on : {true, false}) {
    lamp.SetOn(on);
    RecordingContext context;
    lamp.Draw(context);
    EXPECT_EQ(context.calls[0].key, 10044u);
    EXPECT_EQ(context.calls[0].point, on ? MakePoint(-108, 0) : MakePoint(-108, -17));
  }
}

TEST_F(ControlsTest, ALampSetToItsStateIsNotRedrawn) {
  StatusLED lamp(&root, 0);
  lamp.SetLocation(MakePoint(11, 74));
  Host();
  lamp.SetOn(false);
  EXPECT_EQ(device.begins, 0);
  lamp.SetOn(true);
  EXPECT_EQ(device.begins, 1);
  lamp.SetOn(true);
  EXPECT_EQ(device.begins, 1);
  lamp.SetOn(false);
  EXPECT_EQ(device.begins, 2);
}

struct Menus : PopupClient {
  void PopupClicked(PopupBtn* button) override {
    for (int i = 0; i < 4; ++i) button->AppendItem(labels[i], i == marked);
    chosen.push_back(button->ShowMenu());
  }
  const char16_t* labels[4] = {u"none", u"0.1 second", u"0.2 second", u"0.5 second"};
  int marked = 2;
  std::vector<int> chosen;
};

TEST_F(ControlsTest, APopUpAnswersTheChoiceOrItsMarkedItemWhenDismissed) {
  Menus menus;
  MainDeviceWindow window(u"Menus");
  PopupBtn popup(&root, &menus);
  popup.SetLocation(MakePoint(115, 141), 119);
  EXPECT_EQ(popup.TextRect().right, 105);
  EXPECT_EQ(popup.GetSize(), MakeSize(119, 12));
  MoveWindow(window.GetWindow(), 40, 30, 488, 268, FALSE);
  window.SetRoot(&root);
  struct Shown {
    UINT flags;
    int x, y;
    HWND owner;
    bool markChecked;
    int items;
  };
  std::vector<Shown> shown;
  UINT answer = 0;
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT flags, int x, int y, HWND owner) -> UINT {
    shown.push_back(
        {flags, x, y, owner, (GetMenuState(menu, 2, MF_BYPOSITION) & MF_CHECKED) != 0, GetMenuItemCount(menu)});
    return answer;
  });
  root.DispatchMouseDown(0, MakePoint(120, 145));  // dismissed
  answer = 4;                                      // the fourth item's command
  root.DispatchMouseDown(0, MakePoint(120, 145));
  platform::ui::SetPopupMenuHandler(nullptr);
  ASSERT_EQ(menus.chosen.size(), 2u);
  EXPECT_EQ(menus.chosen[0], 2);
  EXPECT_EQ(menus.chosen[1], 3);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].flags, static_cast<UINT>(TPM_RETURNCMD | TPM_NONOTIFY));
  POINT corner{115, 141};  // the button's top-left corner on the screen
  ClientToScreen(window.GetWindow(), &corner);
  EXPECT_EQ(shown[0].x, corner.x);
  EXPECT_EQ(shown[0].y, corner.y);
  EXPECT_EQ(shown[0].owner, window.GetWindow());
  EXPECT_TRUE(shown[0].markChecked);
  EXPECT_EQ(shown[0].items, 4);
  // The press gave the mouse up: no auto-repeat runs and no release is owed.
  EXPECT_FALSE(popup.IsTracking());
  EXPECT_EQ(root.DispatchMouseUp(0), nullptr);
  window.SetRoot(nullptr);
}

TEST_F(ControlsTest, AWideLabelIsCentredStartingLeftOfItsRectangle) {
  PopupBtn popup(&root, nullptr);
  popup.SetLocation(MakePoint(87, 234), 60);  // text rectangle 0..46
  popup.SetText(u"PCI-KQR: SMPTE / SMPTE, a label far too long");
  RecordingContext context;
  context.textWidth = 200;
  context.textHeight = 9;
  popup.Draw(context);
  EXPECT_EQ(context.fonts, 1);
  EXPECT_EQ(context.shrinks, 1);
  ASSERT_EQ(context.calls.size(), 3u);
  EXPECT_EQ(context.calls[0].key, 10040u);
  EXPECT_EQ(context.calls[1].kind, DrawCall::kText);
  EXPECT_EQ(PointH(context.calls[1].point), (46 - 200) / 2);
  EXPECT_EQ(PointV(context.calls[1].point), (12 - 9) / 2);
  EXPECT_EQ(context.lastColour.red, 65535);
  EXPECT_EQ(context.calls[2].key, 10039u);
  EXPECT_EQ(context.calls[2].point, MakePoint(60 - 14, 0));
  // A label that fits is centred without shrinking.
  popup.SetText(u"24 fps");
  RecordingContext fits;
  fits.textWidth = 20;
  popup.Draw(fits);
  EXPECT_EQ(fits.shrinks, 0);
  EXPECT_EQ(PointH(fits.calls[1].point), 13);
}

// The root paints one flat colour, so anything a child draws outside its
// rectangle would show.
class Flat : public Control {
 public:
  Flat() : Control(nullptr) {}
  void Draw(GraphicContext& context) override { context.DrawBitmapPart(10045, MakePoint(0, 0), 0, 0); }
};

class Ground : public Control {
 public:
  Ground() : Control(nullptr) {}
  void Draw(GraphicContext& context) override { context.DrawBitmap(10043, MakePoint(0, 0)); }
};

TEST_F(ControlsTest, AWideLabelIsClippedByItsControl) {
  MainDeviceWindow window(u"Pop-up");
  Ground ground;
  ground.SetSize(MakeSize(487, 268));
  PopupBtn popup(&ground, nullptr);
  popup.SetLocation(MakePoint(200, 100), 50);
  popup.SetText(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  window.SetRoot(&ground);
  window.Show();
  const auto shot = platform::ui::testing::WindowPixels::Capture(window.GetWindow(), "smpte-popup-clip");
  ASSERT_GT(shot.Width(), 0);
  const auto background = testing::ReadPicture(10043);
  // Left and right of the pop-up, on its rows: the console's background.
  for (int y = 100; y < 112; ++y)
    for (int x : {190, 195, 199, 251, 255, 260}) {
      const uint32_t got = shot.At(x, y) & 0xFFFFFF;
      EXPECT_EQ(got, background.At(x, y)) << x << "," << y;
    }
  // Inside it the label's white shows.
  int fx = 0, fy = 0;
  EXPECT_TRUE(shot.FirstBrighter(200, 100, 36, 12, 200, &fx, &fy));
  window.SetRoot(nullptr);
}

TEST_F(ControlsTest, TheKnobReportsTwoStepsPerPixelWithinItsRangeAndPutsTheCursorBack) {
  SmpteLevelKnob knob(&root, &heard);
  knob.SetLocation(MakePoint(260, 72));
  Host();
  knob.SetValue(100);
  struct Case {
    int start, dv, reported;
  } cases[] = {{100, -10, 120}, {100, 10, 80}, {250, -10, 255}, {70, 10, 64}, {64, 200, 64}};
  for (const Case& c : cases) {
    knob.SetValue(c.start);
    heard.knob.clear();
    device.cursor.clear();
    root.DispatchMouseDown(0, MakePoint(270, 80));
    root.DispatchMouseMove(0, MakePoint(275, 80));  // sideways: nothing
    EXPECT_TRUE(heard.knob.empty());
    root.DispatchMouseMove(0, MakePoint(270, 80 + c.dv));
    root.DispatchTimer(knob.TimerId());  // the repeat timer is ignored
    root.DispatchMouseUp(0);
    ASSERT_EQ(heard.knob.size(), 1u) << c.start << " " << c.dv;
    EXPECT_EQ(heard.knob[0], c.reported);
    EXPECT_EQ(knob.Value(), c.start);  // its owner sets it
    ASSERT_EQ(device.cursor.size(), 1u);
    EXPECT_EQ(device.cursor[0], MakePoint(270, 80));
  }
}

TEST_F(ControlsTest, DoubleClicksStepTheKnobThroughItsThreeLevels) {
  SmpteLevelKnob knob(&root, &heard);
  knob.SetLocation(MakePoint(260, 72));
  Host();
  heard.follow = &knob;
  EXPECT_EQ(knob.Value(), 64);
  for (int want : {128, 255, 64, 128}) {
    EXPECT_EQ(root.DispatchDoubleClick(0, MakePoint(270, 80)), &knob);
    EXPECT_EQ(knob.Value(), want);
  }
  EXPECT_FALSE(knob.IsTracking());
  knob.SetValue(200);
  root.DispatchDoubleClick(0, MakePoint(270, 80));
  EXPECT_EQ(knob.Value(), 255);
}

TEST_F(ControlsTest, TheKnobsFrameFollowsItsValue) {
  SmpteLevelKnob knob(&root, &heard);
  knob.SetLocation(MakePoint(0, 0));
  struct Case {
    int value, frame, shown;
  } cases[] = {{128, 11, 128}, {64, 2, 64}, {0, 2, 64}, {255, 30, 255}, {1000, 30, 255}, {160, 16, 160}};
  for (const Case& c : cases) {
    knob.SetValue(c.value);
    EXPECT_EQ(knob.Value(), c.shown);
    EXPECT_EQ(knob.Frame(), c.frame) << c.value;
    RecordingContext context;
    knob.Draw(context);
    EXPECT_EQ(context.calls[0].key, 10061u);
    EXPECT_EQ(context.calls[0].point, MakePoint(-(c.frame % 8) * 28, -(c.frame / 8) * 28));
  }
  EXPECT_EQ(knob.Frame(), 16);
}

TEST_F(ControlsTest, TheHiddenButtonAndKnobNeverReact) {
  MainDeviceWindow window(u"Hidden");
  Ground ground;
  ground.SetSize(MakeSize(487, 268));
  SmpteBtn third(&ground, &heard);
  third.SetLocation(MakePoint(442, 190));
  SmpteLevelKnob level(&ground, &heard);
  level.SetLocation(MakePoint(260, 72));
  third.SetVisible(false);
  level.SetVisible(false);
  window.SetRoot(&ground);
  window.Show();
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Click(450, 198);
  input.Drag(270, 86, 270, 70);
  input.DoubleClick(270, 86);
  EXPECT_TRUE(heard.buttons.empty());
  EXPECT_TRUE(heard.knob.empty());
  // Shown, the same gestures reach them.
  third.SetVisible(true);
  level.SetVisible(true);
  input.Click(450, 198);
  input.Drag(270, 86, 270, 76, 1);
  EXPECT_EQ(heard.buttons.size(), 1u);
  EXPECT_FALSE(heard.knob.empty());
  window.SetRoot(nullptr);
}

}  // namespace
}  // namespace smpte_console
