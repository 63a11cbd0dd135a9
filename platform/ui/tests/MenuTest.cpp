// The native menu model and pop-up tracking through the pop-up handler.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace {

std::u16string ItemText(HMENU menu, UINT position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  if (!GetMenuItemInfoW(menu, position, TRUE, &info)) return u"<none>";
  std::u16string text(info.cch + 1, u'\0');
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  GetMenuItemInfoW(menu, position, TRUE, &info);
  text.resize(info.cch);
  return text;
}

TEST(MenuTest, ItemsAppendRemoveAndTheirInformation) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 11, u"One"));
  ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_GRAYED, 13, u"Three"));
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(ItemText(menu, 2), u"Three");
  EXPECT_EQ(GetMenuItemID(menu, 2), 13u);

  MENUITEMINFOW set{};
  set.cbSize = sizeof set;
  set.fMask = MIIM_DATA | MIIM_ID | MIIM_STRING;
  set.dwItemData = 0xABCD0001;
  set.wID = 99;
  set.dwTypeData = const_cast<LPWSTR>(u"Renamed");
  ASSERT_TRUE(SetMenuItemInfoW(menu, 0, TRUE, &set));
  MENUITEMINFOW get{};
  get.cbSize = sizeof get;
  get.fMask = MIIM_DATA | MIIM_ID | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 99, FALSE, &get));  // by its new ID
  EXPECT_EQ(get.dwItemData, 0xABCD0001u);
  EXPECT_EQ(get.fState, 0u);
  EXPECT_EQ(ItemText(menu, 0), u"Renamed");

  ASSERT_TRUE(RemoveMenu(menu, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuItemID(menu, 1), 13u);
  EXPECT_FALSE(RemoveMenu(menu, 5, MF_BYPOSITION));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST(MenuTest, EnableAndCheckAnswerThePreviousState) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"A");
  EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 4, MF_BYPOSITION | MF_ENABLED), -1);
  EXPECT_EQ(CheckMenuItem(menu, 1, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 7, MF_BYCOMMAND), 0xFFFFFFFFu);
  DestroyMenu(menu);
}

TEST(MenuTest, MenuInformationAndSubMenus) {
  HMENU bar = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"File");
  HBRUSH brush = CreateSolidBrush(RGB(0xCC, 0xCC, 0xCC));
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_MENUDATA | MIM_STYLE | MIM_BACKGROUND;
  info.dwMenuData = 0x1234;
  info.dwStyle = MNS_NOTIFYBYPOS;
  info.hbrBack = brush;
  ASSERT_TRUE(SetMenuInfo(bar, &info));
  MENUINFO read{};
  read.cbSize = sizeof read;
  read.fMask = MIM_MENUDATA | MIM_STYLE | MIM_BACKGROUND;
  ASSERT_TRUE(GetMenuInfo(bar, &read));
  EXPECT_EQ(read.dwMenuData, 0x1234u);
  EXPECT_EQ(read.dwStyle, static_cast<DWORD>(MNS_NOTIFYBYPOS));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(read.hbrBack, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, 0xCCCCCCu);
  EXPECT_EQ(GetSubMenu(bar, 0), sub);
  // Removing keeps the sub-menu, destroying the parent takes it along.
  ASSERT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"File");
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(sub));
  DeleteObject(brush);
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"PopupOwner";
    RegisterClassExW(&wc);
    fOwner = CreateWindowExW(0, u"PopupOwner", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    fMenu = CreatePopupMenu();
    AppendMenuW(fMenu, MF_STRING, 41, u"A");
    AppendMenuW(fMenu, MF_STRING, 42, u"B");
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    DestroyMenu(fMenu);
    DestroyWindow(fOwner);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND fOwner = nullptr;
  HMENU fMenu = nullptr;
};

TEST_F(PopupTest, TheHandlerChoosesAndTheChoiceIsReturnedOrPosted) {
  int shownX = 0;
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int x, int, HWND owner) -> UINT {
    EXPECT_EQ(owner, fOwner);
    shownX = x;
    return GetMenuItemID(menu, 1);
  });
  EXPECT_EQ(TrackPopupMenuEx(fMenu, TPM_RETURNCMD | TPM_NONOTIFY, 17, 3, fOwner, nullptr), 42);
  EXPECT_EQ(shownX, 17);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  ASSERT_TRUE(TrackPopupMenuEx(fMenu, 0, 0, 0, fOwner, nullptr));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(LOWORD(msg.wParam), 42);

  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE;
  info.dwStyle = MNS_NOTIFYBYPOS;
  SetMenuInfo(fMenu, &info);
  ASSERT_TRUE(TrackPopupMenuEx(fMenu, 0, 0, 0, fOwner, nullptr));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_MENUCOMMAND));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(reinterpret_cast<HMENU>(msg.lParam), fMenu);
}

TEST_F(PopupTest, WithoutHandlerOrOwnerNothingIsChosen) {
  EXPECT_EQ(TrackPopupMenuEx(fMenu, TPM_RETURNCMD, 0, 0, fOwner, nullptr), 0);
  platform::ui::SetPopupMenuHandler([](HMENU, UINT, int, int, HWND) -> UINT { return 41; });
  EXPECT_EQ(TrackPopupMenuEx(fMenu, TPM_RETURNCMD, 0, 0, nullptr, nullptr), 0);
}

}  // namespace
