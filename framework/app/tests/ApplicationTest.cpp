// The application's run loop: accelerators rebuilt from the chain of
// command on each key press, activation tracking, RunFor and nested loops.
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "framework/app/AccelTable.h"
#include "framework/app/Application.h"
#include "framework/app/ChainOfCommand.h"
#include "framework/app/MenuBar.h"
#include "framework/app/OSMenuHandle.h"
#include "framework/app/RequestHandler.h"
#include "framework/app/Timer.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/WarningMessage.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menus.h"
#include "platform/ui/window.h"

namespace Orvanta {
namespace {

std::vector<uint32_t> gHandled;
std::vector<uint32_t> gLookedUp;
int gUserMessages = 0;

class EditHandler : public RequestHandler {
 public:
  explicit EditHandler(std::set<uint32_t> commands) : fCommands(std::move(commands)) {}
  bool CanHandle(const CommandRecord& command) override { return fCommands.count(command.ToWord()) != 0; }
  bool HandleCommand(const CommandRecord& command) override {
    gHandled.push_back(command.ToWord());
    return true;
  }
  std::set<uint32_t> fCommands;
};

LRESULT CALLBACK AppWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    CommandRecord command = Application::GetApplication()->LookupAccelerator(LOWORD(wParam));
    gLookedUp.push_back(command.ToWord());
    if (ChainOfCommand::Instance().HandleCommand(command)) return 0;
  }
  if (message == WM_USER) ++gUserMessages;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TestApp : public Application {
 public:
  TestApp() : Application(Start()) {}
  static StartRecord Start() {
    StartRecord start;
    start.name = UString(u"Quorla FX");
    return start;
  }
  int GetMenuCount() override { return static_cast<int>(fMenus.size()); }
  OSMenuHandle GetMenu(int index) override { return fMenus[static_cast<size_t>(index)]; }
  void OnActivate(bool active) override { fActivations.push_back(active); }
  std::vector<OSMenuHandle> fMenus;
  std::vector<bool> fActivations;
};

constexpr uint32_t Word(uint16_t menu, uint16_t item) { return menu * 65536u + item; }

class ApplicationTest : public testing::ManualClockTest {
 protected:
  ApplicationTest() {
    gHandled.clear();
    gLookedUp.clear();
    gUserMessages = 0;
    platform::ui::ResetKeyboardState();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = AppWindowProc;
    wc.lpszClassName = u"AppTestWindow";
    RegisterClassExW(&wc);
    fWindow = CreateWindowExW(0, u"AppTestWindow", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }
  ~ApplicationTest() override {
    ChainOfCommand::Instance().SetTarget(nullptr);
    DestroyWindow(fWindow);
    platform::ui::ResetKeyboardState();
  }
  // Posts a key press with modifiers, as the window system would.
  void PressKey(int key, bool ctrl, bool alt = false, bool shift = false) {
    UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
    if (ctrl) PostMessageW(fWindow, down, VK_CONTROL, 0);
    if (alt) PostMessageW(fWindow, down, VK_MENU, 0);
    if (shift) PostMessageW(fWindow, down, VK_SHIFT, 0);
    PostMessageW(fWindow, down, static_cast<WPARAM>(key), 0);
    PostMessageW(fWindow, up, static_cast<WPARAM>(key), 0);
    if (shift) PostMessageW(fWindow, up, VK_SHIFT, 0);
    if (alt) PostMessageW(fWindow, up, VK_MENU, 0);
    if (ctrl) PostMessageW(fWindow, up, VK_CONTROL, 0);
  }
  // Runs the loop over everything posted so far.
  int RunPosted(Application& app) {
    PostQuitMessage(0);
    return app.Run();
  }
  HWND fWindow = nullptr;
};

TEST_F(ApplicationTest, TheApplicationPointerAndNameLiveWithTheObject) {
  {
    TestApp app;
    EXPECT_EQ(Application::GetApplication(), &app);
    EXPECT_EQ(app.GetName(), UString(u"Quorla FX"));
    EXPECT_EQ(GetApplicationName(), UString(u"Quorla FX"));
  }
  EXPECT_EQ(Application::GetApplication(), nullptr);
}

TEST_F(ApplicationTest, WithoutMenusTheFourEditAcceleratorsWork) {
  TestApp app;
  EditHandler edit({Word(1, 4)});
  ChainOfCommand::Instance().SetTarget(&edit);
  PressKey('C', true);
  EXPECT_EQ(RunPosted(app), 0);
  EXPECT_EQ(gHandled, std::vector<uint32_t>{Word(1, 4)});

  AccelTable* table = app.GetMenuBar()->GetAccelTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetCount(), 4);
  const struct {
    WORD key;
    uint32_t command;
  } expected[] = {{'C', Word(1, 4)}, {'X', Word(1, 3)}, {'V', Word(1, 5)}, {'A', Word(1, 7)}};
  for (int i = 0; i < 4; ++i) {
    const ACCEL& entry = table->GetEntries()[i];
    EXPECT_EQ(entry.fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(entry.key, expected[i].key);
    EXPECT_EQ(entry.cmd, i + 1);
    EXPECT_EQ(app.LookupAccelerator(entry.cmd).ToWord(), expected[i].command);
  }
  // An ID the table does not know stands for command 0, which nobody takes.
  EXPECT_EQ(app.LookupAccelerator(999).ToWord(), 0u);
  EXPECT_FALSE(ChainOfCommand::Instance().HandleCommand(app.LookupAccelerator(999)));
}

TEST_F(ApplicationTest, AnItemTheChainCannotHandleIsGreyedAndItsShortcutDoesNothing) {
  TestApp app;
  OSMenuHandle file(OSMenuHandle::kNewMenu);
  file.SetTitle(UString(u"File"));
  int save = file.AppendItem(UString(u"Save"));
  file.SetItemShortcutKey(save, 'S');
  file.SetItemData(save, Word(7, 3));
  app.fMenus.push_back(file);
  app.RebuildMenuBar();

  EditHandler cannot({});
  ChainOfCommand::Instance().SetTarget(&cannot);
  PressKey('S', true);
  RunPosted(app);
  EXPECT_TRUE(gHandled.empty());
  EXPECT_EQ(GetMenuState(file.GetNativeMenu(), 0, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

  // Once the target can handle it, the next key press enables it and the
  // shortcut works.
  EditHandler can({Word(7, 3)});
  ChainOfCommand::Instance().SetTarget(&can);
  PressKey('S', true);
  RunPosted(app);
  EXPECT_EQ(gHandled, std::vector<uint32_t>{Word(7, 3)});
  EXPECT_EQ(GetMenuState(file.GetNativeMenu(), 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  ChainOfCommand::Instance().SetTarget(nullptr);
  app.fMenus.clear();
  app.RebuildMenuBar();
}

TEST_F(ApplicationTest, AltShiftShortcutsNeedCtrlAltShift) {
  TestApp app;
  OSMenuHandle menu(OSMenuHandle::kNewMenu);
  int item = menu.AppendItem(UString(u"Save All"));
  menu.SetItemShortcutKey(item, 'S');
  menu.SetItemShortcutModifiers(item, kAltModifier | kShiftModifier);
  menu.SetItemData(item, Word(7, 4));
  app.fMenus.push_back(menu);
  app.RebuildMenuBar();
  EditHandler handler({Word(7, 4)});
  ChainOfCommand::Instance().SetTarget(&handler);

  PressKey('S', true, false, true);  // Ctrl+Shift+S is not it
  RunPosted(app);
  EXPECT_TRUE(gHandled.empty());
  PressKey('S', true, true, true);
  RunPosted(app);
  EXPECT_EQ(gHandled, std::vector<uint32_t>{Word(7, 4)});
  const ACCEL& entry = app.GetMenuBar()->GetAccelTable()->GetEntries()[4];
  EXPECT_EQ(entry.fVirt, FVIRTKEY | FCONTROL | FALT | FSHIFT);
  EXPECT_EQ(entry.cmd, 5);
  ChainOfCommand::Instance().SetTarget(nullptr);
  app.fMenus.clear();
  app.RebuildMenuBar();
}

TEST_F(ApplicationTest, ActivationIsReportedOncePerChange) {
  TestApp app;
  PostMessageW(fWindow, WM_ACTIVATEAPP, 1, 0);
  PostMessageW(fWindow, WM_ACTIVATEAPP, 1, 0);
  PostMessageW(fWindow, WM_ACTIVATEAPP, 0, 0);
  RunPosted(app);
  EXPECT_EQ(app.fActivations, (std::vector<bool>{true, false}));
  EXPECT_FALSE(IsApplicationActive());
  EXPECT_EQ(GetCurrentMessage().message, static_cast<UINT>(WM_ACTIVATEAPP));
}

// With an application the warning box is the window system's message box:
// the caller's style plus topmost and set-foreground, and the button as the
// answer.
TEST_F(ApplicationTest, AWarningBoxWithAStyleAnswersTheScriptedButton) {
  TestApp app;
  platform::ui::testing::ScriptedMessageBoxes boxes;
  boxes.Answer(6);
  boxes.Answer(7);
  EXPECT_EQ(ShowWarningMessage(UString(u"Save first?"), UString(u"Brennaford Error"), 4), 6);
  EXPECT_EQ(ShowWarningMessage(UString(u"Save first?"), UString(), 4), 7);
  EXPECT_EQ(ShowWarningMessage(UString(u"Done"), UString(u"T"), 48), 1);  // unscripted: OK
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_EQ(boxes.Boxes()[0].style, 4u | 0x00010000u | 0x00040000u);
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Brennaford Error");
  EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
  EXPECT_EQ(boxes.Boxes()[1].caption, std::u16string(kDefaultWarningTitle));
  EXPECT_EQ(boxes.Boxes()[2].style, 48u | 0x00010000u | 0x00040000u);
}

TEST_F(ApplicationTest, RunForZeroTakesNoMessage) {
  TestApp app;
  PostMessageW(fWindow, WM_USER, 0, 0);
  app.RunFor(0);
  EXPECT_EQ(gUserMessages, 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Moves the clock whenever the UI thread waits, until stopped.
class ClockDriver {
 public:
  explicit ClockDriver(int64_t stepMs) : fThread([this, stepMs] {
      while (!fStop)
        if (platform::Clock::WaitForBlockedThreads(1, 20)) {
          fSteps++;
          platform::Clock::AdvanceMs(stepMs);
        }
    }) {}
  ~ClockDriver() {
    fStop = true;
    fThread.join();
  }
  std::atomic<bool> fStop{false};
  std::atomic<int> fSteps{0};
  std::thread fThread;
};

TEST_F(ApplicationTest, RunForPumpsUntilItsTimeAndHandsAQuitBackToRun) {
  TestApp app;
  {
    ClockDriver driver(10);
    PostMessageW(fWindow, WM_USER, 0, 0);
    app.RunFor(100);
    EXPECT_EQ(gUserMessages, 1);
    EXPECT_GE(driver.fSteps.load(), 1);
  }
  PostMessageW(fWindow, WM_USER, 0, 0);
  PostQuitMessage(3);
  {
    ClockDriver driver(10000);
    app.RunFor(60000);
    // It stopped at the quit instead of pumping on.
    EXPECT_EQ(driver.fSteps.load(), 0);
  }
  EXPECT_EQ(gUserMessages, 2);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

class FunctionTimer : public Timer {
 public:
  explicit FunctionTimer(std::function<void()> body) : fBody(std::move(body)) {}
  void TimerFired() override {
    ++fFired;
    fBody();
  }
  std::function<void()> fBody;
  int fFired = 0;
};

TEST_F(ApplicationTest, RunForNestsInsideTimerDrivenCode) {
  TestApp app;
  int tickDuringWork = 0;
  bool working = false;
  FunctionTimer tick([&] {
    if (working) ++tickDuringWork;
  });
  tick.SetInterval(0.02);
  FunctionTimer work([&] {
    working = true;
    PostMessageW(fWindow, WM_USER, 0, 0);
    app.RunFor(100);
    working = false;
    app.Quit();
  });
  work.SetInterval(0.05);
  tick.Start();
  work.Start();
  {
    ClockDriver driver(10);
    EXPECT_EQ(app.Run(), 0);
  }
  EXPECT_EQ(work.fFired, 1);  // not re-entered by its own nested loop
  EXPECT_GE(tickDuringWork, 4);
  EXPECT_LE(tickDuringWork, 6);
  EXPECT_EQ(gUserMessages, 1);
  tick.Stop();
  work.Stop();
}

}  // namespace
}  // namespace Orvanta
