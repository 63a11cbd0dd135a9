// Top-level windows: placement on the monitors, content size below the menu
// bar, minimising, close requests and activation.
#include "framework/app/ChainOfCommand.h"
#include "framework/app/MenuRegistry.h"
#include "framework/app/RequestHandler.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "platform/ui/menus.h"
#include "platform/ui/window.h"

namespace Orvanta {
namespace {

class Client : public Window::WindowEventClient {
 public:
  void CloseRequested(Window*) override { ++fCloses; }
  void Activated(Window*, bool active) override { fActivations.push_back(active); }
  int fCloses = 0;
  std::vector<bool> fActivations;
};

class WindowTest : public testing::UiTest {
 protected:
  void Monitors(std::vector<RECT> monitors, int primary = 0) {
    platform::ui::SetMonitorsForTesting(monitors.data(), static_cast<int>(monitors.size()), primary);
  }
  RECT Outer(Window& w) {
    RECT r{};
    GetWindowRect(w.GetNativeWindow(), &r);
    return r;
  }
  int MenuBar(Window& w) {
    MENUBARINFO info{};
    info.cbSize = sizeof info;
    if (!GetMenuBarInfo(w.GetNativeWindow(), OBJID_MENU, 0, &info)) return 0;
    return info.rcBar.bottom - info.rcBar.top;
  }
  Client fClient;
};

TEST_F(WindowTest, NewWindowsAreCentredAndRaisedByAFifthOfTheMonitorHeight) {
  Monitors({{0, 0, 1000, 800}});
  Window window(&fClient, UString(u"Console"), 400, 300, 0, nullptr);
  RECT outer = Outer(window);
  int bar = MenuBar(window);
  EXPECT_EQ(bar, 20);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(outer.bottom - outer.top, 300 + bar);
  EXPECT_EQ(outer.left, 300);                                        // (1000 - 400) / 2
  EXPECT_EQ(outer.top, static_cast<int>((800 - 320) * 0.5 - 160));   // centre less 0.2 x 800
  RECT client{};
  GetClientRect(window.GetNativeWindow(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_EQ(window.GetRootView().GetFrameSize(), (Size{400, 300}));
  EXPECT_FALSE(IsWindowVisible(window.GetNativeWindow()));
  window.Show();
  EXPECT_TRUE(IsWindowVisible(window.GetNativeWindow()));
  EXPECT_TRUE(window.GetRootView().IsShown());
}

TEST_F(WindowTest, PlacementKeepsWindowsOnAMonitor) {
  Monitors({{0, 0, 800, 600}, {800, 0, 2240, 900}});
  Window window(&fClient, UString(u"Wide"), 300, 200, 0, nullptr);  // 300 x 220 with the menu bar
  struct Case {
    Point origin;
    LONG left;
    LONG top;
  } cases[] = {
      {{700, 100}, 800, 100},    // centre on the second monitor: onto its left edge
      {{2000, 750}, 1940, 680},  // beyond the second monitor's right and bottom edges
      {{-500, -50}, 0, 0},       // centre on no monitor: pulled onto the primary
      {{500, 500}, 500, 380},    // centre below the primary: the primary, bottom edge clamped
  };
  for (const Case& c : cases) {
    window.EnsureOnScreen(c.origin);
    RECT outer = Outer(window);
    EXPECT_EQ(outer.left, c.left) << c.origin.x;
    EXPECT_EQ(outer.top, c.top) << c.origin.x;
    EXPECT_EQ(outer.right - outer.left, 300);
    EXPECT_EQ(outer.bottom - outer.top, 220);
  }
  Window huge(&fClient, UString(u"Huge"), 1000, 700, 0, nullptr);
  huge.SetPosition(Point{100, 100});
  RECT outer = Outer(huge);
  EXPECT_EQ(outer.left, 0);  // larger than the monitor: left and top edges on its own
  EXPECT_EQ(outer.top, 0);
}

TEST_F(WindowTest, TheContentSizeGrowsTheWindowByTheMenuBarEvenWhenItWraps) {
  Monitors({{0, 0, 1000, 800}});
  HMENU bar = GetMenuBar();
  int added = 0;
  for (const char16_t* title : {u"Console", u"Edit", u"Configurations", u"Interfaces", u"Window", u"Help"}) {
    AppendMenuW(bar, MF_STRING, 0, title);
    ++added;
  }
  Window window(&fClient, UString(u"Narrow"), 80, 60, 0, nullptr);
  int height = MenuBar(window);
  EXPECT_GT(height, 20);
  RECT outer = Outer(window);
  EXPECT_EQ(outer.bottom - outer.top, 60 + height);
  RECT client{};
  GetClientRect(window.GetNativeWindow(), &client);
  EXPECT_EQ(client.bottom, 60);
  for (int i = 0; i < added; ++i) RemoveMenu(bar, static_cast<UINT>(GetMenuItemCount(bar) - 1), MF_BYPOSITION);
}

TEST_F(WindowTest, MinimisedWindowsApplyANewContentSizeWhenRestored) {
  Window window(&fClient, UString(u"Small"), 200, 100, 0, nullptr);
  window.Show();
  ShowWindow(window.GetNativeWindow(), SW_MINIMIZE);
  ASSERT_TRUE(window.GetWindowData()->IsMinimized());
  RECT before = Outer(window);
  window.SetContentSize(300, 150);
  RECT during = Outer(window);
  EXPECT_EQ(during.right - during.left, before.right - before.left);
  ShowWindow(window.GetNativeWindow(), SW_RESTORE);
  EXPECT_FALSE(window.GetWindowData()->IsMinimized());
  RECT client{};
  GetClientRect(window.GetNativeWindow(), &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 150);
  EXPECT_EQ(window.GetRootView().GetFrameSize(), (Size{300, 150}));
}

TEST_F(WindowTest, CloseOnlyAsksTheClientAndActivationReachesIt) {
  Window window(&fClient, UString(u"Close"), 200, 100, 0, nullptr);
  window.Show();
  EXPECT_EQ(fClient.fActivations, (std::vector<bool>{true}));
  SendMessageW(window.GetNativeWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(fClient.fCloses, 1);
  EXPECT_TRUE(IsWindow(window.GetNativeWindow()));
  EXPECT_EQ(GetFocus(), window.GetRootView().GetNode().GetNativeWindow());
  HWND native = window.GetNativeWindow();
  HWND content = window.GetRootView().GetNode().GetNativeWindow();
  {
    Window other(&fClient, UString(u"Other"), 100, 100, 0, nullptr);
    other.Show();
    EXPECT_EQ(fClient.fActivations, (std::vector<bool>{true, false, true}));
  }
  (void)native;
  (void)content;
}

TEST_F(WindowTest, SetTitleChangesTheNativeCaption) {
  Window window(&fClient, UString(u"First"), 200, 100, 0, nullptr);
  window.SetTitle(UString(u"MIDI Ferrow XT"));
  char16_t caption[64] = {};
  ASSERT_GT(GetWindowTextW(window.GetNativeWindow(), caption, 64), 0);
  EXPECT_EQ(std::u16string(caption), u"MIDI Ferrow XT");
}

TEST_F(WindowTest, DestroyingTheWindowKeepsTheSharedMenuBar) {
  HMENU bar = GetMenuBar();
  HWND native;
  HWND content;
  {
    Window window(&fClient, UString(u"Gone"), 100, 100, 0, nullptr);
    native = window.GetNativeWindow();
    content = window.GetRootView().GetNode().GetNativeWindow();
    EXPECT_EQ(GetMenu(native), bar);
  }
  EXPECT_FALSE(IsWindow(native));
  EXPECT_FALSE(IsWindow(content));
  EXPECT_TRUE(IsMenu(bar));
}

class Recorder : public RequestHandler {
 public:
  bool CanHandle(const CommandRecord&) override { return true; }
  bool HandleCommand(const CommandRecord& command) override {
    fCommands.push_back(command);
    return true;
  }
  std::vector<CommandRecord> fCommands;
};

TEST_F(WindowTest, AMenuCommandByPositionReachesTheChainAsItsCommandRecord) {
  Window window(&fClient, UString(u"Menus"), 100, 100, 0, nullptr);
  Recorder recorder;
  ASSERT_TRUE(ChainOfCommand::Instance().SetTarget(&recorder));
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"First");
  AppendMenuW(menu, MF_STRING, 2, u"Second");
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  info.dwItemData = CommandRecord{4097, 3}.ToWord();
  ASSERT_TRUE(SetMenuItemInfoW(menu, 1, TRUE, &info));
  EXPECT_EQ(SendMessageW(window.GetNativeWindow(), WM_MENUCOMMAND, 1, reinterpret_cast<LPARAM>(menu)), 0);
  ASSERT_EQ(recorder.fCommands.size(), 1u);
  EXPECT_EQ(recorder.fCommands[0], (CommandRecord{4097, 3}));
  ChainOfCommand::Instance().Leave(&recorder);
  DestroyMenu(menu);
}

}  // namespace
}  // namespace Orvanta

namespace Orvanta {
namespace {

TEST_F(WindowTest, CreateMakesAWindowSizedAroundItsContentAndOwnedByAForeignWindow) {
  Monitors({{0, 0, 1600, 1000}});
  // A window of the host program, made without the framework.
  WNDCLASSEXW hostClass{};
  hostClass.cbSize = sizeof hostClass;
  hostClass.lpfnWndProc = DefWindowProcW;
  hostClass.lpszClassName = u"ForeignHostWindow";
  RegisterClassExW(&hostClass);
  HWND host = CreateWindowExW(0, u"ForeignHostWindow", u"Host", WS_OVERLAPPEDWINDOW, 10, 10, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  for (unsigned style : {0u, kWindowResizable | kWindowTopmost}) {
    SCOPED_TRACE(style);
    std::unique_ptr<Window> window(Window::Create(&fClient, UString(u"Settings"), 390, 408, style, host));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindow(window->GetNativeWindow(), GW_OWNER), host);
    RECT client{};
    GetClientRect(window->GetNativeWindow(), &client);
    EXPECT_EQ(client.right, 390);
    EXPECT_EQ(client.bottom, 408);
    // The style is not the caller's to choose: no resizing frame, not topmost.
    EXPECT_EQ(GetWindowLongPtrW(window->GetNativeWindow(), GWL_STYLE) & WS_THICKFRAME, 0);
    EXPECT_EQ(GetWindowLongPtrW(window->GetNativeWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  }
  DestroyWindow(host);
  UnregisterClassW(u"ForeignHostWindow", nullptr);
}

}  // namespace
}  // namespace Orvanta
