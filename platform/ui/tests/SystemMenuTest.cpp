// The system menu of a window: one menu per window with the standard items,
// a greyed Close item that refuses closing through the system menu and the
// window system, and the menu going with its window.
#include <gtest/gtest.h>

#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace {

int gCloses = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) ++gCloses;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class SystemMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"ZARNTestSystemMenu";
    WNDCLASSEXW existing{};
    if (!GetClassInfoExW(nullptr, wc.lpszClassName, &existing)) {
      ASSERT_NE(RegisterClassExW(&wc), 0);
    }
  }
  void SetUp() override { gCloses = 0; }
  static HWND Create() {
    return CreateWindowExW(0, u"ZARNTestSystemMenu", u"Menu", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                           nullptr, nullptr);
  }
};

TEST_F(SystemMenuTest, OneMenuPerWindowWithTheStandardItems) {
  HWND a = Create();
  HWND b = Create();
  HMENU menu = GetSystemMenu(a, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSystemMenu(a, FALSE), menu);
  EXPECT_NE(GetSystemMenu(b, FALSE), menu);
  EXPECT_EQ(GetMenuItemCount(menu), 7);
  EXPECT_EQ(GetMenuItemID(menu, 6), static_cast<UINT>(SC_CLOSE));
  EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
  DestroyWindow(a);
  EXPECT_FALSE(IsMenu(menu)) << "the menu goes with its window";
  DestroyWindow(b);
}

TEST_F(SystemMenuTest, AGreyedCloseItemRefusesClosing) {
  HWND w = Create();
  EXPECT_TRUE(platform::ui::IsSystemCloseEnabled(w)) << "no menu asked for: the standard one";
  HMENU menu = GetSystemMenu(w, FALSE);
  EXPECT_TRUE(platform::ui::IsSystemCloseEnabled(w));
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_FALSE(platform::ui::IsSystemCloseEnabled(w));
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(gCloses, 0);
  EXPECT_TRUE(IsWindow(w));
  // A program may still close it itself.
  EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  EXPECT_TRUE(platform::ui::IsSystemCloseEnabled(w));
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE | 0x2, 0);  // the low bits are the system's own
  EXPECT_EQ(gCloses, 1);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(SystemMenuTest, RevertingPutsBackTheStandardMenu) {
  HWND w = Create();
  HMENU menu = GetSystemMenu(w, FALSE);
  EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
  EXPECT_TRUE(platform::ui::IsSystemCloseEnabled(w));
  HMENU fresh = GetSystemMenu(w, FALSE);
  EXPECT_EQ(GetMenuState(fresh, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyWindow(w);
}

}  // namespace
