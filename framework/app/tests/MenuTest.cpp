// The framework's menus: menu data records, item texts with shortcuts, menu
// IDs, the menu bar and sub-menu binding; dynamic pop-up menus.
#include <gtest/gtest.h>

#include <functional>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandIDPool.h"
#include "framework/app/DynamicMenu.h"
#include "framework/app/MenuData.h"
#include "framework/app/MenuRegistry.h"
#include "framework/app/OSMenuHandle.h"
#include "framework/app/PopUpOwner.h"
#include "framework/core/UString.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menus.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace Orvanta {
namespace {

std::u16string NativeText(HMENU menu, int position) {
  char16_t buffer[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), buffer, 128, MF_BYPOSITION);
  return buffer;
}

int ThrownCode(const std::function<void()>& operation) {
  try {
    operation();
  } catch (int code) {
    return code;
  }
  return 0;
}

TEST(OSMenuHandleTest, MenuIDsCountUpFrom4096AndSkipRegisteredOnes) {
  SetNextMenuID(kFirstMenuID);
  OSMenuHandle first(OSMenuHandle::kNewMenu);
  OSMenuHandle second(OSMenuHandle::kNewMenu);
  EXPECT_EQ(first.GetMenuID(), 4096);
  EXPECT_EQ(second.GetMenuID(), 4097);
  // A registered menu keeps its ID out of use; after 32766 comes 1.
  SetNextMenuID(4096);
  RegisterMenu(first);
  OSMenuHandle third(OSMenuHandle::kNewMenu);
  EXPECT_EQ(third.GetMenuID(), 4097);
  first.Unregister();
  SetNextMenuID(32766);
  EXPECT_EQ(AllocateMenuID(), 32766);
  EXPECT_EQ(AllocateMenuID(), 1);
  SetNextMenuID(kFirstMenuID);
}

TEST(OSMenuHandleTest, ItemTextsShowTheirShortcut) {
  OSMenuHandle menu(OSMenuHandle::kNewMenu);
  int save = menu.AppendItem(UString(u"Save"));
  menu.SetItemShortcutKey(save, 'S');
  menu.SetItemShortcutModifiers(save, kShiftModifier);
  int close = menu.AppendItem(UString(u"Close"));
  menu.SetItemShortcutKey(close, 'W');
  int all = menu.AppendItem(UString(u"All"));
  menu.SetItemShortcutKey(all, 'A');
  menu.SetItemShortcutModifiers(all, kAltModifier | kShiftModifier);
  HMENU native = menu.GetNativeMenu();
  EXPECT_EQ(NativeText(native, 0), u"Save\tCtrl+Shift+S");
  EXPECT_EQ(NativeText(native, 1), u"Close\tCtrl+W");
  EXPECT_EQ(NativeText(native, 2), u"All\tCtrl+Alt+Shift+A");
  uint16_t key = 0;
  menu.GetItemShortcutKey(save, &key);
  EXPECT_EQ(key, 'S');
  EXPECT_EQ(ThrownCode([&] { menu.GetItemShortcutKey(save, nullptr); }), -50);
}

TEST(OSMenuHandleTest, RemovingAnItemKeepsTheOthersInOrder) {
  OSMenuHandle menu(OSMenuHandle::kNewMenu);
  for (ULONG_PTR i = 1; i <= 3; ++i) {
    int index = menu.AppendItem(UString(u"Item"));
    menu.SetItemUserData(index, i * 10);
  }
  menu.RemoveItem(2);
  ASSERT_EQ(menu.GetItemCount(), 2);
  EXPECT_EQ(GetMenuItemCount(menu.GetNativeMenu()), 2);
  EXPECT_EQ(menu.GetItemUserData(1), 10u);
  EXPECT_EQ(menu.GetItemUserData(2), 30u);
  // A separator has no record: its setters do nothing and it reads as 0.
  int separator = menu.AppendSeparator();
  menu.SetItemUserData(separator, 77);
  EXPECT_EQ(menu.GetItemUserData(separator), 0u);
  uint16_t key = 9;
  menu.GetItemShortcutKey(separator, &key);
  EXPECT_EQ(key, 0);
}

TEST(OSMenuHandleTest, HandlesShareOneMenuAndTheLastOneFreesIt) {
  HMENU native;
  {
    OSMenuHandle menu(OSMenuHandle::kNewMenu);
    native = menu.GetNativeMenu();
    {
      OSMenuHandle copy(menu);
      EXPECT_EQ(copy.GetNativeMenu(), native);
    }
    EXPECT_TRUE(IsMenu(native));
  }
  EXPECT_FALSE(IsMenu(native));
  // Without its record every menu operation is the framework's error.
  HMENU bare = CreatePopupMenu();
  EXPECT_EQ(ThrownCode([&] { GetMenuID(bare); }), -50);
  EXPECT_EQ(ThrownCode([&] { OSMenuHandle handle(bare); }), -50);
  DestroyMenu(bare);
}

TEST(MenuBarTest, TheBarHasItsIDAndBackground) {
  HMENU bar = GetMenuBar();
  EXPECT_EQ(GetMenuBar(), bar);
  EXPECT_EQ(GetMenuID(bar), static_cast<int16_t>(0xBBBB));
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND | MIM_STYLE;
  ASSERT_TRUE(GetMenuInfo(bar, &info));
  LOGBRUSH brush{};
  ASSERT_NE(GetObjectW(info.hbrBack, sizeof brush, &brush), 0);
  EXPECT_EQ(brush.lbColor, 0xCCCCCCu);
  EXPECT_TRUE(info.dwStyle & MNS_NOTIFYBYPOS);
}

TEST(MenuBarTest, MenusJoinTheBarUnderTheirTitleAndBindTheirSubMenus) {
  HMENU bar = GetMenuBar();
  int before = GetMenuItemCount(bar);
  OSMenuHandle file(OSMenuHandle::kNewMenu);
  file.SetTitle(UString(u"File"));
  OSMenuHandle recent(OSMenuHandle::kNewMenu);
  int open = file.AppendItem(UString(u"Open Recent"));
  file.SetItemSubMenuID(open, recent.GetMenuID());
  int missing = file.AppendItem(UString(u"Missing"));
  file.SetItemSubMenuID(missing, 30000);  // no registered menu has it
  RegisterMenu(file);
  InsertMenuInMenuBar(file.GetNativeMenu(), 0);
  RegisterMenu(recent);
  InsertMenuInMenuBar(recent.GetNativeMenu(), -1);
  ASSERT_EQ(GetMenuItemCount(bar), before + 1);
  EXPECT_EQ(NativeText(bar, before), u"File");

  RedrawMenuBar();
  EXPECT_EQ(GetSubMenu(bar, before), file.GetNativeMenu());
  EXPECT_EQ(GetSubMenu(file.GetNativeMenu(), 0), recent.GetNativeMenu());
  EXPECT_EQ(GetSubMenu(file.GetNativeMenu(), 1), nullptr);

  file.Unregister();
  recent.Unregister();
  EXPECT_EQ(GetMenuItemCount(bar), before);
  EXPECT_TRUE(IsMenu(recent.GetNativeMenu()));  // still held by its handle
}

// Dynamic menus and pop-ups.
class Selections : public MenuItemSelectedListener {
 public:
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override {
    fMenu = menu;
    fIndex = index;
    fUserData = userData;
    ++fCount;
  }
  DynamicMenu* fMenu = nullptr;
  int fIndex = 0;
  ULONG_PTR fUserData = 0;
  int fCount = 0;
};

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DynamicMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CommandIDPool::Instance().IDsOut(), 0);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"DynamicMenuOwner";
    RegisterClassExW(&wc);
    fOwner = CreateWindowExW(0, u"DynamicMenuOwner", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetPopUpOwnerWindow(fOwner);
    ChainOfCommand::Instance().SetTarget(nullptr);
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    SetPopUpOwnerWindow(nullptr);
    DestroyWindow(fOwner);
    ChainOfCommand::Instance().SetTarget(nullptr);
  }
  // Chooses the item at a 0-based position of a native (sub-)menu.
  static void Choose(int position, int subMenuPosition = -1) {
    platform::ui::SetPopupMenuHandler([=](HMENU menu, UINT flags, int, int, HWND) -> UINT {
      EXPECT_EQ(flags, static_cast<UINT>(TPM_RETURNCMD | TPM_NONOTIFY));
      if (subMenuPosition >= 0) menu = GetSubMenu(menu, subMenuPosition);
      return GetMenuItemID(menu, position);
    });
  }
  HWND fOwner = nullptr;
};

TEST_F(DynamicMenuTest, ItemsTakePoolIDsAndGiveThemBack) {
  DynamicMenu menu;
  EXPECT_EQ(menu.AppendItem(UString(u"One"), 100), 1);
  EXPECT_EQ(menu.GetHandle().GetItemData(1), 10095u);
  menu.RemoveAllItems();
  EXPECT_EQ(menu.AppendItem(UString(u"Again"), 100), 1);
  EXPECT_EQ(menu.GetHandle().GetItemData(1), 10095u);
  menu.AppendSeparator();
  menu.AppendItem(UString(u"Two"), 200);
  EXPECT_EQ(menu.FindItemByUserData(200), 3);
  EXPECT_EQ(menu.FindItemByUserData(999), 0);
}

TEST_F(DynamicMenuTest, CheckingAnItemUnchecksTheOthers) {
  DynamicMenu menu;
  menu.AppendItem(UString(u"A"), 1);
  menu.AppendItem(UString(u"B"), 2);
  HMENU native = menu.GetHandle().GetNativeMenu();
  EXPECT_EQ(menu.SetCheckedItem(2), 2u);
  EXPECT_EQ(GetMenuState(native, 1, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(menu.SetCheckedItem(1), 1u);
  EXPECT_EQ(GetMenuState(native, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  menu.SetCheckMarksDisabled(true);
  EXPECT_EQ(menu.SetCheckedItem(2), 0u);
  EXPECT_EQ(GetMenuState(native, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(menu.GetCheckedItem(), 1);
  menu.SetCheckMarksDisabled(false);
  menu.ClearCheckedItem();
  EXPECT_EQ(GetMenuState(native, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_EQ(menu.GetCheckedItem(), 0);
  EXPECT_TRUE(menu.GetCheckedItemText().IsEmpty());
}

// The checked item's text, and the three cases that have none: check marks
// off, nothing checked, and a remembered index past the items that remain.
TEST_F(DynamicMenuTest, TheCheckedItemTextIsEmptyWithoutACheckedItemThatExists) {
  DynamicMenu menu;
  EXPECT_TRUE(menu.GetCheckedItemText().IsEmpty());
  menu.AppendItem(UString(u"24 fps"), 0);
  menu.AppendItem(UString(u"25 fps"), 1);
  menu.AppendItem(UString(u"30 fps"), 2);
  EXPECT_TRUE(menu.GetCheckedItemText().IsEmpty());
  menu.SetCheckedItem(2);
  EXPECT_EQ(menu.GetCheckedItemText(), UString(u"25 fps"));

  DynamicMenu unchecked;
  unchecked.AppendItem(UString(u"A"), 0);
  unchecked.AppendItem(UString(u"B"), 1);
  unchecked.SetCheckedItem(2);
  unchecked.SetCheckMarksDisabled(true);
  EXPECT_TRUE(unchecked.GetCheckedItemText().IsEmpty());

  // Items taken away through the handle leave the index remembered.
  OSMenuHandle handle = menu.GetHandle();
  CommandIDPool::Instance().Release(static_cast<int>(handle.GetItemData(3)));
  handle.RemoveItem(3);
  CommandIDPool::Instance().Release(static_cast<int>(handle.GetItemData(2)));
  handle.RemoveItem(2);
  ASSERT_EQ(handle.GetItemCount(), 1);
  ASSERT_EQ(menu.GetCheckedItem(), 2);
  EXPECT_TRUE(menu.GetCheckedItemText().IsEmpty());
}

TEST_F(DynamicMenuTest, AChoiceTellsTheListenersAndRestoresTheTarget) {
  DynamicMenu menu;
  Selections selections;
  menu.AddListener(&selections);
  menu.AppendItem(UString(u"A"), 11);
  menu.AppendItem(UString(u"B"), 22);
  RequestHandler previous;
  ChainOfCommand::Instance().SetTarget(&previous);
  Choose(1);
  menu.PopUp(10.7f, 20.2f);
  EXPECT_EQ(selections.fCount, 1);
  EXPECT_EQ(selections.fMenu, &menu);
  EXPECT_EQ(selections.fIndex, 2);
  EXPECT_EQ(selections.fUserData, 22u);
  EXPECT_EQ(menu.GetCheckedItem(), 2);
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), &previous);

  // Dismissed: nothing is told, the target is back.
  platform::ui::SetPopupMenuHandler([](HMENU, UINT, int, int, HWND) -> UINT { return 0; });
  menu.PopUp(0, 0);
  EXPECT_EQ(selections.fCount, 1);
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), &previous);
  ChainOfCommand::Instance().SetTarget(nullptr);
}

// A choice that destroys the handler the pop-up was shown over (a "Close"
// item, say) leaves the chain with that handler's next link, not with the
// destroyed one.
TEST_F(DynamicMenuTest, AChoiceThatDestroysThePreviousTargetLeavesItsNextAsTarget) {
  class Closer : public MenuItemSelectedListener {
   public:
    void MenuItemSelected(DynamicMenu*, int, ULONG_PTR) override {
      delete fDoomed;
      fDoomed = nullptr;
    }
    RequestHandler* fDoomed = nullptr;
  };
  RequestHandler window;
  auto* view = new RequestHandler;
  view->SetNextHandler(&window);
  ChainOfCommand::Instance().SetTarget(view);
  DynamicMenu menu;
  Closer closer;
  closer.fDoomed = view;
  menu.AddListener(&closer);
  menu.AppendItem(UString(u"Close"), 1);
  Choose(0);
  menu.PopUp(0, 0);
  EXPECT_EQ(closer.fDoomed, nullptr);
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), &window);
  ChainOfCommand::Instance().SetTarget(nullptr);
}

TEST_F(DynamicMenuTest, ChoicesInSubMenusAreHandledThroughTheSubMenu) {
  DynamicMenu menu, sub;
  Selections selections;
  sub.AddListener(&selections);
  menu.AppendItem(UString(u"Top"), 1);
  menu.AppendSubMenu(UString(u"More"), &sub);
  sub.AppendItem(UString(u"Deep"), 5);
  Choose(0, 1);
  menu.PopUp(0, 0);
  EXPECT_EQ(selections.fMenu, &sub);
  EXPECT_EQ(selections.fUserData, 5u);
}

TEST_F(DynamicMenuTest, ADisabledItemCannotBeHandled) {
  DynamicMenu menu;
  Selections selections;
  menu.AddListener(&selections);
  menu.AppendItem(UString(u"Off"), 1);
  EnableMenuItem(menu.GetHandle().GetNativeMenu(), 0, MF_BYPOSITION | MF_GRAYED);
  CommandRecord command = CommandRecord::FromWord(menu.GetHandle().GetItemData(1));
  EXPECT_FALSE(menu.CanHandle(command));
  Choose(0);
  menu.PopUp(0, 0);
  EXPECT_EQ(selections.fCount, 0);
  // Command 0 (separators, unknown accelerators) is never an item's.
  menu.AppendSeparator();
  EXPECT_FALSE(menu.CanHandle(CommandRecord{}));
}

TEST_F(DynamicMenuTest, ARefusingTargetKeepsThePopUpClosed) {
  class Sticky : public RequestHandler {
    bool ResignTarget() override { return false; }
  };
  Sticky sticky;
  ChainOfCommand::Instance().SetTarget(&sticky);
  DynamicMenu menu;
  menu.AppendItem(UString(u"A"), 1);
  bool shown = false;
  platform::ui::SetPopupMenuHandler([&](HMENU, UINT, int, int, HWND) -> UINT {
    shown = true;
    return 0;
  });
  menu.PopUp(0, 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), &sticky);
}

}  // namespace
}  // namespace Orvanta
