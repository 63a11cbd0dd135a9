// Windows on the Qt window system (offscreen in tests): geometry, menu bar,
// update regions and painting into the top-level surface, the screenshot,
// displays, tooltips, and the translation of Qt input into messages.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/commctrl.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct Recorded {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Recorded>& Log() {
  static std::vector<Recorded> log;
  return log;
}

// Paints its client area a solid colour kept in the user data.
LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NCCREATE && message != WM_CREATE) Log().push_back({hwnd, message, wParam, lParam});
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    GpGraphics* g = nullptr;
    if (dc && GdipCreateFromHDC(dc, &g) == Gdiplus::Ok) {
      GpSolidFill* brush = nullptr;
      GdipCreateSolidFill(static_cast<ARGB>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)), &brush);
      GdipSetPixelOffsetMode(g, Gdiplus::PixelOffsetModeHalf);
      RECT client{};
      GetClientRect(hwnd, &client);
      GdipFillRectangle(g, reinterpret_cast<GpBrush*>(brush), 0, 0, static_cast<float>(client.right),
                        static_cast<float>(client.bottom));
      GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
      GdipDeleteGraphics(g);
    }
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_CLOSE) return 0;  // the test decides
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowSurfaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ui::EnsureQtWindowSystem();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TestProc;
    wc.lpszClassName = u"ZarnSurfaceTest";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&fToken, &input, nullptr);
    Log().clear();
  }
  void TearDown() override {
    for (HWND h : fWindows)
      if (IsWindow(h)) DestroyWindow(h);
    platform::ui::SetMonitorsForTesting(nullptr, 0);
    Gdiplus::GdiplusShutdown(fToken);
  }

  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, ARGB colour = 0xFF000000) {
    HWND hwnd = CreateWindowExW(0, u"ZarnSurfaceTest", u"Surface test", style, x, y, w, h, parent, nullptr, nullptr,
                                nullptr);
    EXPECT_NE(hwnd, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    fWindows.push_back(hwnd);
    return hwnd;
  }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  int Count(HWND hwnd, UINT message) {
    int n = 0;
    for (auto& r : Log())
      if (r.hwnd == hwnd && r.message == message) ++n;
    return n;
  }

  ULONG_PTR fToken = 0;
  std::vector<HWND> fWindows;
};

TEST_F(WindowSurfaceTest, AConsolesSevenMenusStayOnOneLineOfItsNarrowestWindow) {
  HWND top = Make(WS_OVERLAPPED, 10, 20, 442, 300);
  HMENU bar = CreateMenu();
  for (const char16_t* title :
       {u"File", u"Edit", u"Devices", u"Configurations", u"Talkback", u"Phones", u"Control Surfaces"})
    AppendMenuW(bar, MF_STRING, 0, title);
  SetMenu(top, bar);
  RECT client{};
  GetClientRect(top, &client);
  EXPECT_EQ(client.bottom, 280) << "one line of menu bar: the content keeps its height";
}

TEST_F(WindowSurfaceTest, ClientAreaLiesBelowAMenuBarThatWrapsWhenNarrow) {
  HWND top = Make(WS_OVERLAPPED, 10, 20, 300, 200);
  RECT client{};
  GetClientRect(top, &client);
  EXPECT_EQ(client.bottom, 200);
  HMENU bar = CreateMenu();
  for (const char16_t* title : {u"File", u"Edit", u"Window", u"Help"}) AppendMenuW(bar, MF_STRING, 0, title);
  SetMenu(top, bar);
  GetClientRect(top, &client);
  EXPECT_EQ(client.bottom, 180);
  MENUBARINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMenuBarInfo(top, OBJID_MENU, 0, &info));
  EXPECT_EQ(info.rcBar.bottom - info.rcBar.top, 20);
  SetWindowPos(top, nullptr, 0, 0, 60, 200, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(GetMenuBarInfo(top, OBJID_MENU, 0, &info));
  EXPECT_GE(info.rcBar.bottom - info.rcBar.top, 40);  // wrapped onto further lines
  RECT outer{0, 0, 100, 50};
  AdjustWindowRectEx(&outer, WS_OVERLAPPED, TRUE, 0);
  EXPECT_EQ(outer.bottom - outer.top, 70);
  SetMenu(top, nullptr);
  DestroyMenu(bar);
}

TEST_F(WindowSurfaceTest, SizeChangesSendWmSizeWithTheClientSize) {
  HWND top = Make(WS_OVERLAPPED, 0, 0, 100, 100);
  Log().clear();
  SetWindowPos(top, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(Count(top, WM_SIZE), 1);
  for (auto& r : Log()) {
    if (r.message == WM_SIZE) {
      EXPECT_EQ(r.lParam, MAKELPARAM(120, 80));
    }
  }
  RECT rect{};
  GetWindowRect(top, &rect);
  EXPECT_EQ(rect.right - rect.left, 120);
}

TEST_F(WindowSurfaceTest, InvalidationPaintsOnceAndChildrenDrawIntoTheTopLevelSurface) {
  HWND top = Make(WS_OVERLAPPED, 0, 0, 40, 30, nullptr, 0xFF0000FF);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 5, 8, 6, top, 0xFFFF0000);
  ShowWindow(top, SW_SHOW);
  Pump();
  EXPECT_EQ(Count(top, WM_PAINT), 1);
  EXPECT_EQ(Count(child, WM_PAINT), 1);
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));

  std::string folder = platform::testing::MakeTempFolder("shot");
  std::string file = folder + "/window.png";
  ASSERT_TRUE(platform::ui::SaveWindowScreenshot(child, file.c_str()));  // a child's shot is its window's
  QImage shot(QString::fromStdString(file));
  ASSERT_EQ(shot.width(), 40);
  ASSERT_EQ(shot.height(), 30);
  EXPECT_EQ(shot.pixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(shot.pixel(10, 5), 0xFFFF0000u);
  EXPECT_EQ(shot.pixel(17, 10), 0xFFFF0000u);
  EXPECT_EQ(shot.pixel(18, 10), 0xFF0000FFu);

  Log().clear();
  RECT part{0, 0, 4, 4};
  InvalidateRect(top, &part, FALSE);
  InvalidateRect(top, &part, FALSE);
  ASSERT_TRUE(GetUpdateRect(top, &update, FALSE));
  EXPECT_EQ(update.right, 4);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(top, region, FALSE), SIMPLEREGION);
  DeleteObject(region);
  Pump();
  EXPECT_EQ(Count(top, WM_PAINT), 1);
  EXPECT_EQ(Count(child, WM_PAINT), 0);
}

TEST_F(WindowSurfaceTest, AFailedScreenshotKeepsTheOldFile) {
  HWND hidden = Make(WS_OVERLAPPED, 0, 0, 0, 0);
  std::string folder = platform::testing::MakeTempFolder("shot-fail");
  std::string file = folder + "/keep.png";
  FILE* f = std::fopen(file.c_str(), "w");
  std::fputs("old", f);
  std::fclose(f);
  EXPECT_FALSE(platform::ui::SaveWindowScreenshot(hidden, file.c_str()));
  EXPECT_EQ(std::filesystem::file_size(file), 3u);
  EXPECT_FALSE(platform::ui::SaveWindowScreenshot(nullptr, file.c_str()));
}

TEST_F(WindowSurfaceTest, DisplaysListEveryMonitorAndMarkThePrimary) {
  RECT monitors[] = {{-1280, 0, 0, 1024}, {0, 0, 1920, 1080}};
  platform::ui::SetMonitorsForTesting(monitors, 2, 1);
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
  EXPECT_EQ(device.StateFlags, static_cast<DWORD>(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP));
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  ASSERT_TRUE(EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_EQ(mode.dmPosition.x, -1280);
  EXPECT_EQ(mode.dmPelsWidth, 1280u);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 1, &device, 0));
  EXPECT_TRUE(device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 2, &device, 0));
  platform::ui::SetMonitorsForTesting(nullptr, 0);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &device, 0));  // the offscreen screen
  EXPECT_TRUE(device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
}

LRESULT CALLBACK TipOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    if (info->hdr.code == TTN_GETDISPINFOW) info->lpszText = const_cast<LPWSTR>(u"Gain");
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(WindowSurfaceTest, TooltipAsksItsToolOwnerForTheText) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TipOwnerProc;
  wc.lpszClassName = u"ZarnTipOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, u"ZarnTipOwner", u"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  fWindows.push_back(owner);
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&init));
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  fWindows.push_back(tip);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_ABSOLUTE;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(owner);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 120);
  char16_t text[32];
  ASSERT_TRUE(platform::ui::QueryTooltipText(tip, text, 32));
  EXPECT_EQ(std::u16string(text), u"Gain");
  platform::ui::TooltipState state;
  ASSERT_TRUE(platform::ui::GetTooltipState(tip, &state));
  EXPECT_EQ(state.maxWidth, 120);
  EXPECT_EQ(state.tools, 1);
}

// ------------------------------------------------------------ Qt input

class QtInputTest : public WindowSurfaceTest {
 protected:
  MSG Next() {
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    return msg;
  }
  void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
};

TEST_F(QtInputTest, WheelLeftOfThePrimaryMonitorCarriesNegativeScreenCoordinates) {
  RECT monitors[] = {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}};
  platform::ui::SetMonitorsForTesting(monitors, 2, 0);
  HWND top = Make(WS_OVERLAPPED, -600, 100, 200, 100);
  ShowWindow(top, SW_SHOW);
  SetFocus(top);
  Pump();
  QWindow* native = platform::ui::qt::NativeWindowOf(top);
  ASSERT_NE(native, nullptr);
  QWheelEvent wheel(QPointF(10, 20), QPointF(10, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(native, &wheel);
  MSG msg = Next();
  ASSERT_EQ(msg.message, static_cast<UINT>(WM_MOUSEWHEEL));
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), -590);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 120);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msg.wParam), -120);
}

TEST_F(QtInputTest, PressesGoToTheChildUnderTheCursorAndCloseOnlyAsks) {
  HWND top = Make(WS_OVERLAPPED, 0, 0, 200, 100);
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_STRING, 0, u"File");
  SetMenu(top, bar);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 50, 10, 100, 50, top);
  ShowWindow(top, SW_SHOW);
  Pump();
  Drain();
  QWindow* native = platform::ui::qt::NativeWindowOf(top);
  ASSERT_NE(native, nullptr);
  // 20 pixels of menu bar, then the child at (50, 10) of the client area.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 35), QPointF(60, 35), Qt::LeftButton, Qt::LeftButton,
                    Qt::ShiftModifier);
  QCoreApplication::sendEvent(native, &press);
  MSG msg = Next();
  ASSERT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(msg.hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 5);
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));

  QMouseEvent onBar(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(native, &onBar);
  EXPECT_EQ(Next().message, static_cast<UINT>(WM_NCLBUTTONDOWN));

  QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(native, &key);
  msg = Next();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_LEFT));

  QCloseEvent close;
  QCoreApplication::sendEvent(native, &close);
  EXPECT_FALSE(close.isAccepted());
  msg = Next();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  DispatchMessageW(&msg);
  EXPECT_TRUE(IsWindow(top));
  SetMenu(top, nullptr);
  DestroyMenu(bar);
}

TEST_F(QtInputTest, APostFromAnotherThreadWakesTheWaitingUiThread) {
  HWND top = Make(WS_OVERLAPPED, 0, 0, 50, 50);
  std::thread poster([top] { PostMessageW(top, WM_USER + 5, 7, 0); });
  MSG msg{};
  ASSERT_TRUE(GetMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 5));
  EXPECT_EQ(msg.wParam, 7u);
  poster.join();
}

}  // namespace

namespace {

TEST(QtWindowSystemClockTest, OnAManualClockTheUiThreadWaitsOnTheClock) {
  platform::ui::EnsureQtWindowSystem();
  platform::testing::ScopedManualClock clock;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  UINT_PTR id = SetTimer(nullptr, 0, 50, nullptr);
  ASSERT_NE(id, 0u);
  std::thread advancer([] {
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    platform::Clock::AdvanceMs(50);
  });
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  advancer.join();
  KillTimer(nullptr, id);
}

}  // namespace
