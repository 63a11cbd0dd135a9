// The console's program and window on the stand-in card, driven by real
// window input through the modal hook: the single instance, the card check,
// the window's place, the idle timer on the manual clock, keys and the
// space bar, the error boxes, and what closing leaves behind.
#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <functional>

#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/smpte-console/console/SMPTEApp.h"
#include "consoles/smpte-console/console/SMPTEApplet.h"
#include "consoles/smpte-console/console/tests/ConsoleFixture.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace smpte_console::testing {
namespace {

using platform::ui::testing::WindowInput;

// Records the key codes that reach it as the focused control.
class KeyRecorder : public Control {
 public:
  KeyRecorder() : Control(nullptr) {}
  void KeyDown(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

class SMPTEAppletTest : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    ASSERT_TRUE(SMPTEApplet::RegisterResources());
    ConsolePrefs prefs(nullptr);
    fPrefsPath = prefs.Path();
    DeleteFileW(fPrefsPath.c_str());
  }
  void TearDown() override {
    platform::mfc::SetModalDialogHook(nullptr);
    ConsoleFixture::TearDown();
  }
  // Starts the program as a user does; `script` runs in the shown console.
  SMPTEApp::Outcome Start(const std::function<void(HWND, SMPTEApplet&, WindowInput&)>& script) {
    shown = 0;
    platform::mfc::SetModalDialogHook([&](HWND dialog, WORD id) {
      ASSERT_EQ(id, SMPTEApplet::kTemplateId);
      ++shown;
      auto* app = AfxGetApp();
      auto* applet = dynamic_cast<SMPTEApplet*>(app ? app->m_pMainWnd : nullptr);
      ASSERT_NE(applet, nullptr);
      WindowInput input(dialog);
      WindowInput::Pump();
      script(dialog, *applet, input);
      if (IsWindow(dialog)) SendMessageW(dialog, WM_CLOSE, 0, 0);
      WindowInput::Pump();
    });
    SMPTEApp app;
    EXPECT_FALSE(app.InitInstance());
    return app.LastOutcome();
  }
  static RECT WindowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }

  static POINT PlacedAt(int x, int y) {
    HWND probe = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 200, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    SetWindowPos(probe, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    WindowInput::Pump();
    const RECT r = WindowRect(probe);
    DestroyWindow(probe);
    return POINT{r.left, r.top};
  }

  std::u16string fPrefsPath;
  int shown = 0;
};

TEST_F(SMPTEAppletTest, OpensAt0And0FirstAndWhereItWasClosedAfterwardsAndSignsOut) {
  EXPECT_EQ(Start([&](HWND dialog, SMPTEApplet& applet, WindowInput&) {
              char16_t title[64] = {};
              GetWindowTextW(dialog, title, 64);
              EXPECT_EQ(std::u16string(title), u"ZARN PCI SMPTE Console");
              RECT client{};
              GetClientRect(dialog, &client);
              EXPECT_EQ(client.right, 488);
              EXPECT_EQ(client.bottom, 268);
              // Where the window system puts a window placed at 0,0 (its
              // own frame may lie around it).
              const RECT r = WindowRect(dialog);
              const POINT corner = PlacedAt(0, 0);
              EXPECT_EQ(r.left, corner.x);
              EXPECT_EQ(r.top, corner.y);
              EXPECT_EQ(r.right - r.left, 488 + applet.FrameWidthExtra());
              EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)),
                        LoadIconW(nullptr, MAKEINTRESOURCEW(135)));
              ASSERT_NE(applet.Console(), nullptr);
              EXPECT_EQ(applet.Root(), applet.Console());
              EXPECT_EQ(applet.Console()->fStripe.Host(), &applet);
              SetWindowPos(dialog, nullptr, 40, 30, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
            }),
            SMPTEApp::Outcome::kRan);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(fFake.unregistered, clientapi_testing::FakeCard::kClientId);
  EXPECT_NE(GetFileAttributesW(fPrefsPath.c_str()), INVALID_FILE_ATTRIBUTES);
  Start([&](HWND dialog, SMPTEApplet&, WindowInput&) {
    const RECT r = WindowRect(dialog);
    const POINT corner = PlacedAt(40, 30);
    EXPECT_EQ(r.left, corner.x);
    EXPECT_EQ(r.top, corner.y);
  });
  EXPECT_EQ(shown, 1);
}

TEST_F(SMPTEAppletTest, ASecondStartBringsTheFirstForwardAndEnds) {
  HANDLE first = CreateMutexW(nullptr, FALSE, SMPTEApp::kRunOnceName);
  ASSERT_NE(first, nullptr);
  HWND running = CreateWindowExW(0, u"Static", u"ZARN PCI SMPTE Console", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
  HWND elsewhere = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
  SetForegroundWindow(elsewhere);
  EXPECT_EQ(Start([](HWND, SMPTEApplet&, WindowInput&) {}), SMPTEApp::Outcome::kBroughtForward);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(GetForegroundWindow(), running);
  EXPECT_EQ(fFake.registered, 0u);
  DestroyWindow(elsewhere);
  DestroyWindow(running);
  CloseHandle(first);
}

TEST_F(SMPTEAppletTest, ACardWithoutTheTimecodeFeatureIsToldAndEnds) {
  fFake.absentFeature = 3;
  EXPECT_EQ(Start([](HWND, SMPTEApplet&, WindowInput&) {}), SMPTEApp::Outcome::kNoTimecodeCard);
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].text, U(zarn::CardConsoleString(103)));
  EXPECT_EQ(fBoxes[0].caption, u"ZARN Strandlok");
  EXPECT_EQ(fBoxes[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(SMPTEAppletTest, ADriverThatRefusesTheSignInIsToldOnceAndTheDialogEnds) {
  fFake.failOp = 6;
  fFake.failCode = 1;
  EXPECT_EQ(Start([](HWND, SMPTEApplet&, WindowInput&) {}), SMPTEApp::Outcome::kRan);
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].text, U(zarn::CardConsoleString(201)));
  EXPECT_EQ(fBoxes[0].caption, u"ZARN Strandlok");
  EXPECT_EQ(FindWindowW(nullptr, SMPTEApplet::kTitle), nullptr);
}

TEST_F(SMPTEAppletTest, TheIdleStepRunsEveryHundredMillisecondsOfTheMachineClock) {
  platform::Clock::SetManual(true);
  Start([&](HWND, SMPTEApplet& applet, WindowInput&) {
    const uint32_t steps = applet.Console()->IdleSteps();
    platform::Clock::AdvanceMs(40);
    WindowInput::Pump();
    EXPECT_EQ(applet.Console()->IdleSteps(), steps);
    for (int i = 0; i < 10; ++i) {
      platform::Clock::AdvanceMs(100);
      WindowInput::Pump();
    }
    EXPECT_EQ(applet.Console()->IdleSteps(), steps + 10);
    EXPECT_GE(fFake.polls, 10u);
  });
  platform::Clock::SetManual(false);
}

TEST_F(SMPTEAppletTest, KeysReachTheFocusedControlButTheSpaceBarStandsForTheRightButton) {
  Start([&](HWND dialog, SMPTEApplet& applet, WindowInput& input) {
    SMPTEConsole& console = *applet.Console();
    // Escape and Return with nothing focused leave the console open.
    input.Key(Qt::Key_Escape);
    input.Key(Qt::Key_Return);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(fBoxes.size(), 0u);
    // A click with the space bar held carries the right-button modifier.
    input.KeyDown(Qt::Key_Space);
    input.Click(442 + 5, 150 + 5);
    input.KeyUp(Qt::Key_Space);
    EXPECT_EQ(console.fStripe.Modifiers() & kModifierRightButton, kModifierRightButton);
    input.Click(442 + 5, 170 + 5);
    EXPECT_EQ(console.fRegenerate.Modifiers() & kModifierRightButton, 0u);
    KeyRecorder focus;
    applet.SetKeyFocus(&focus);
    input.Key(Qt::Key_Space, u" ");
    input.KeyDown(Qt::Key_5, platform::ui::testing::kNoModifiers, true);
    input.KeyUp(Qt::Key_5, platform::ui::testing::kNoModifiers, true);
    input.Key(Qt::Key_Minus, u"-");
    input.Key(Qt::Key_Period, nullptr);
    input.Key(Qt::Key_Escape);
    EXPECT_EQ(focus.codes, (std::vector<int>{53, 45, 46, 1}));
    EXPECT_TRUE(IsWindow(dialog));
    applet.SetKeyFocus(nullptr);
  });
}

TEST_F(SMPTEAppletTest, TheGeneratorTakesATypedStartTimeAndStripes) {
  Start([&](HWND, SMPTEApplet& applet, WindowInput& input) {
    SMPTEConsole& console = *applet.Console();
    // 25 fps, from the Frame Rate menu.
    fChoice = 1;
    input.Click(365 + 20, 234 + 5);
    EXPECT_EQ(fFake.frameRate, 1u);
    const Rect hours = console.fGeneratorDisplay.FieldAt(SmpteDisplay::kHours).rect;
    input.Click(244 + hours.left + 4, 20 + hours.top + 4);
    EXPECT_EQ(console.fGeneratorDisplay.SelectedField(), SmpteDisplay::kHours);
    input.Key(Qt::Key_0, u"0");
    input.Key(Qt::Key_1, u"1");
    input.Key(Qt::Key_Return);
    EXPECT_EQ(console.fGeneratorDisplay.FieldAt(SmpteDisplay::kHours).value, 1);
    // The minutes from the numeric pad: 01:30:00:00.
    const Rect minutes = console.fGeneratorDisplay.FieldAt(SmpteDisplay::kMinutes).rect;
    input.Click(244 + minutes.left + 4, 20 + minutes.top + 4);
    for (int key : {Qt::Key_3, Qt::Key_0}) {
      input.KeyDown(key, platform::ui::testing::kNoModifiers, true);
      input.KeyUp(key, platform::ui::testing::kNoModifiers, true);
    }
    input.Key(Qt::Key_Return);
    EXPECT_EQ(console.fGeneratorDisplay.FieldAt(SmpteDisplay::kMinutes).value, 30);
    fFake.TakeWrites();
    input.Click(442 + 5, 150 + 5);
    // 5400 seconds of 25 frames at 48000 Hz.
    EXPECT_EQ(fFake.WritesOf(45), (std::vector<clientapi_testing::FakeCard::Write>{{45, 0, 259200000, 0}}));
  });
}

TEST_F(SMPTEAppletTest, ARefusedFrameRateChangeIsToldAndTheConsoleGoesOn) {
  Start([&](HWND dialog, SMPTEApplet& applet, WindowInput& input) {
    fFake.failOp = 29;
    fFake.failCode = 31;
    fChoice = 2;
    input.Click(365 + 20, 234 + 5);
    ASSERT_EQ(fBoxes.size(), 1u);
    EXPECT_EQ(fBoxes[0].text, U(zarn::CardConsoleString(231)));
    EXPECT_EQ(fBoxes[0].caption, u"ZARN Strandlok");
    fFake.failOp = 0;
    EXPECT_TRUE(IsWindow(dialog));
    fChoice = 2;
    input.Click(365 + 20, 234 + 5);
    EXPECT_EQ(fFake.frameFormat, 2u);
    EXPECT_EQ(fBoxes.size(), 1u);
    EXPECT_NE(applet.Console(), nullptr);
  });
}

}  // namespace
}  // namespace smpte_console::testing
