// GetWindowInfo, IsWindowVisible and AllowSetForegroundWindow as programs
// that save their windows' places use them.
#include <gtest/gtest.h>

#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowInfoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ui::EnsureQtWindowSystem();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = u"ZarnWindowInfoTest";
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    if (fWindow && IsWindow(fWindow)) DestroyWindow(fWindow);
  }
  HWND fWindow = nullptr;
};

TEST_F(WindowInfoTest, TheOuterRectangleIsGetWindowRectsAndTheClientIsOnTheScreen) {
  fWindow = CreateWindowExW(0, u"ZarnWindowInfoTest", u"Info", WS_OVERLAPPEDWINDOW, 70, 40, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(fWindow, nullptr);
  EXPECT_FALSE(IsWindowVisible(fWindow)) << "created hidden";
  ShowWindow(fWindow, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(fWindow));
  SetWindowPos(fWindow, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  WINDOWINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetWindowInfo(fWindow, &info));
  EXPECT_EQ(info.cbSize, sizeof(WINDOWINFO));
  RECT outer{};
  GetWindowRect(fWindow, &outer);
  EXPECT_EQ(info.rcWindow.left, 120);
  EXPECT_EQ(info.rcWindow.top, 90);
  EXPECT_EQ(info.rcWindow.right, outer.right);
  EXPECT_EQ(info.rcWindow.bottom, outer.bottom);
  RECT client{};
  GetClientRect(fWindow, &client);
  POINT origin{0, 0};
  ClientToScreen(fWindow, &origin);
  EXPECT_EQ(info.rcClient.left, origin.x);
  EXPECT_EQ(info.rcClient.top, origin.y);
  EXPECT_EQ(info.rcClient.right - info.rcClient.left, client.right);
  EXPECT_EQ(info.rcClient.bottom - info.rcClient.top, client.bottom);
  EXPECT_NE(info.dwStyle & WS_VISIBLE, 0u);
}

TEST_F(WindowInfoTest, NoRecordOrNoWindowIsAnError) {
  EXPECT_FALSE(GetWindowInfo(nullptr, nullptr));
  WINDOWINFO info{};
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetWindowInfo(reinterpret_cast<HWND>(0x7777), &info));
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(0x7777)));
  EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
}

}  // namespace
