#include "framework/app/DynamicMenu.h"

#include <algorithm>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandIDPool.h"
#include "framework/app/MenuRegistry.h"
#include "framework/app/PopUpOwner.h"
#include "framework/core/UString.h"
#include "platform/ui/menus.h"

namespace Orvanta {

namespace {
HWND gPopUpOwner = nullptr;
}  // namespace

void SetPopUpOwnerWindow(HWND hwnd) { gPopUpOwner = hwnd; }
HWND GetPopUpOwnerWindow() { return gPopUpOwner; }

DynamicMenu::DynamicMenu() : fMenu(OSMenuHandle::kNewMenu) {
  RegisterMenu(fMenu);
  InsertMenuInMenuBar(fMenu.GetNativeMenu(), -1);
  CommandIDPool::Instance().Retain();
  fListeners.push_back(this);
}

DynamicMenu::~DynamicMenu() {
  std::erase(fListeners, static_cast<MenuItemSelectedListener*>(this));
  CommandIDPool::Instance().Unretain();
  RemoveAllItems();
  fMenu.Unregister();
}

int DynamicMenu::AppendItem(const UString& text, ULONG_PTR userData) {
  int id = CommandIDPool::Instance().Take();
  int index;
  try {
    index = fMenu.AppendItem(text);
  } catch (...) {
    CommandIDPool::Instance().Release(id);
    throw;
  }
  fMenu.SetItemData(index, static_cast<uint32_t>(id));
  fMenu.SetItemUserData(index, userData);
  return index;
}

int DynamicMenu::AppendSubMenu(const UString& text, DynamicMenu* subMenu) {
  int index = fMenu.AppendItem(text);
  fMenu.SetItemSubMenuID(index, subMenu->fMenu.GetMenuID());
  fSubMenus.push_back(subMenu);
  return index;
}

int DynamicMenu::AppendSeparator() {
  // A separator has no record to keep a marker in.
  return fMenu.AppendSeparator();
}

void DynamicMenu::RemoveAllItems() {
  fCheckedIndex = 0;
  fCheckedUserData = 0;
  for (int index = fMenu.GetItemCount(); index >= 1; --index) {
    uint32_t word = fMenu.GetItemData(index);
    if (word != 0) CommandIDPool::Instance().Release(static_cast<int>(word));
    fMenu.RemoveItem(index);
  }
  fSubMenus.clear();
}

int DynamicMenu::FindItemByUserData(ULONG_PTR userData) const {
  int count = fMenu.GetItemCount();
  for (int index = 1; index <= count; ++index)
    if (fMenu.GetItemUserData(index) == userData) return index;
  return 0;
}

void DynamicMenu::SetCheckMarksDisabled(bool disabled) { fCheckMarksDisabled = disabled; }

ULONG_PTR DynamicMenu::SetCheckedItem(int index) {
  if (fCheckMarksDisabled || index == 0) return 0;
  int count = fMenu.GetItemCount();
  for (int i = 1; i <= count; ++i)
    CheckMenuItem(fMenu.GetNativeMenu(), static_cast<UINT>(i - 1),
                  MF_BYPOSITION | (i == index ? MF_CHECKED : MF_UNCHECKED));
  fCheckedIndex = index;
  fCheckedUserData = fMenu.GetItemUserData(index);
  return fCheckedUserData;
}

void DynamicMenu::ClearCheckedItem() {
  const int count = fMenu.GetItemCount();
  for (int i = 1; i <= count; ++i) CheckMenuItem(fMenu.GetNativeMenu(), static_cast<UINT>(i - 1), MF_BYPOSITION | MF_UNCHECKED);
  fCheckedIndex = 0;
  fCheckedUserData = 0;
}

UString DynamicMenu::GetCheckedItemText() const {
  if (fCheckMarksDisabled || fCheckedIndex <= 0 || fCheckedIndex > fMenu.GetItemCount()) return UString();
  return fMenu.GetItemText(fCheckedIndex);
}

void DynamicMenu::AddListener(MenuItemSelectedListener* listener) { fListeners.push_back(listener); }

void DynamicMenu::RemoveListener(MenuItemSelectedListener* listener) { std::erase(fListeners, listener); }

int DynamicMenu::FindItemByCommand(uint32_t word) const {
  // Word 0 is no command: separators and sub-menu items carry it.
  if (word == 0) return 0;
  int count = fMenu.GetItemCount();
  for (int index = 1; index <= count; ++index)
    if (fMenu.GetItemData(index) == word) return index;
  return 0;
}

bool DynamicMenu::CanHandle(const CommandRecord& command) {
  if (int index = FindItemByCommand(command.ToWord())) {
    UINT state = GetMenuState(fMenu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION);
    return state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED)) == 0;
  }
  for (DynamicMenu* sub : fSubMenus)
    if (sub->CanHandle(command)) return true;
  return false;
}

bool DynamicMenu::HandleCommand(const CommandRecord& command) {
  if (int index = FindItemByCommand(command.ToWord())) {
    SetCheckedItem(index);
    ULONG_PTR userData = fMenu.GetItemUserData(index);
    std::vector<MenuItemSelectedListener*> listeners = fListeners;
    for (MenuItemSelectedListener* listener : listeners) listener->MenuItemSelected(this, index, userData);
    return true;
  }
  for (DynamicMenu* sub : fSubMenus)
    if (sub->HandleCommand(command)) return true;
  return false;
}

void DynamicMenu::MenuItemSelected(DynamicMenu*, int, ULONG_PTR) {}

void DynamicMenu::PopUp(float x, float y) {
  ChainOfCommand::TargetScope scope(*this);
  if (!scope.Succeeded()) return;
  UINT chosen = fMenu.TrackPopup(x, y, GetPopUpOwnerWindow());
  if (!chosen) return;
  const OSMenuHandle* found = FindRegisteredMenu(static_cast<int16_t>(chosen >> 16));
  if (!found) return;
  CommandRecord command = CommandRecord::FromWord(found->GetItemData(static_cast<int>(chosen & 0xFFFF)));
  if (CanHandle(command)) HandleCommand(command);
}

}  // namespace Orvanta
