#include "framework/app/OSMenuHandle.h"

#include "framework/app/FrameworkError.h"
#include "framework/app/MenuData.h"
#include "framework/app/MenuRegistry.h"
#include "platform/ui/menus.h"
#include "platform/ui/window.h"

namespace Orvanta {

struct OSMenuHandle::Impl {
  HMENU fMenu = nullptr;

  void Attach(HMENU menu) {
    if (menu == fMenu) return;
    if (menu) RetainMenu(menu);
    Release();
    fMenu = menu;
  }
  void Release() {
    if (!fMenu) return;
    HMENU menu = fMenu;
    fMenu = nullptr;
    ReleaseMenu(menu);
  }
};

namespace {

std::shared_ptr<WinMenuItemData> ItemRecord(HMENU menu, int index) { return GetMenuItemData(menu, index - 1); }

void Rebind(HMENU menu, int depth) {
  if (depth > kMaxMenuDepth) return;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    std::shared_ptr<WinMenuItemData> record = GetMenuItemData(menu, i);
    HMENU sub = nullptr;
    if (record && record->subMenuID > 0) {
      if (const OSMenuHandle* found = FindRegisteredMenu(record->subMenuID)) {
        sub = found->GetNativeMenu();
        if (sub == menu) sub = nullptr;  // a menu is never its own sub-menu
        if (sub) Rebind(sub, depth + 1);
      }
    }
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_SUBMENU;
    item.hSubMenu = sub;
    SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
  }
}

}  // namespace

OSMenuHandle::OSMenuHandle() : fImpl(new Impl) {}

OSMenuHandle::OSMenuHandle(NewMenu) : fImpl(new Impl) {
  int16_t id = AllocateMenuID();
  HMENU menu = CreatePopupMenu();
  if (!menu) {
    delete fImpl;
    throw kCannotCreateMenu;
  }
  if (!AttachMenuData(menu, id)) {
    DestroyMenu(menu);
    delete fImpl;
    throw kFrameworkError;
  }
  fImpl->fMenu = menu;  // the record's initial reference
}

OSMenuHandle::OSMenuHandle(HMENU menu) : fImpl(new Impl) {
  try {
    fImpl->Attach(menu);
  } catch (...) {
    delete fImpl;
    throw;
  }
}

OSMenuHandle::OSMenuHandle(const OSMenuHandle& other) : fImpl(new Impl) { fImpl->Attach(other.fImpl->fMenu); }

OSMenuHandle& OSMenuHandle::operator=(const OSMenuHandle& other) {
  if (this != &other) fImpl->Attach(other.fImpl->fMenu);
  return *this;
}

OSMenuHandle::~OSMenuHandle() {
  try {
    fImpl->Release();
  } catch (...) {
    // The native menu lost its record elsewhere; nothing is left to release.
  }
  delete fImpl;
}

HMENU OSMenuHandle::GetNativeMenu() const { return fImpl->fMenu; }
int16_t OSMenuHandle::GetMenuID() const { return Orvanta::GetMenuID(fImpl->fMenu); }
UString OSMenuHandle::GetTitle() const { return GetMenuTitle(fImpl->fMenu); }
void OSMenuHandle::SetTitle(const UString& title) { SetMenuTitle(fImpl->fMenu, title); }
int OSMenuHandle::GetItemCount() const { return static_cast<int>(GetMenuItemList(fImpl->fMenu).size()); }

int OSMenuHandle::AppendItem(const UString& text) {
  MenuItemList& items = GetMenuItemList(fImpl->fMenu);
  if (!AppendMenuW(fImpl->fMenu, MF_STRING, 0, u"")) throw kFrameworkError;
  items.push_back(std::make_shared<WinMenuItemData>());
  int index = static_cast<int>(items.size());
  SetItemText(index, text);
  return index;
}

int OSMenuHandle::AppendSeparator() {
  MenuItemList& items = GetMenuItemList(fImpl->fMenu);
  if (!AppendMenuW(fImpl->fMenu, MF_SEPARATOR, 0, nullptr)) throw kFrameworkError;
  items.push_back(nullptr);
  return static_cast<int>(items.size());
}

void OSMenuHandle::RemoveItem(int index) {
  MenuItemList& items = GetMenuItemList(fImpl->fMenu);
  if (index < 1 || static_cast<size_t>(index) > items.size()) return;
  RemoveMenu(fImpl->fMenu, static_cast<UINT>(index - 1), MF_BYPOSITION);
  items.erase(items.begin() + (index - 1));
}

void OSMenuHandle::SetItemText(int index, const UString& text) {
  if (auto record = ItemRecord(fImpl->fMenu, index)) {
    record->text = text;
    UpdateNativeMenuItem(fImpl->fMenu, index - 1);
  }
}

void OSMenuHandle::SetItemShortcutKey(int index, uint16_t key) {
  if (auto record = ItemRecord(fImpl->fMenu, index)) {
    record->shortcutKey = key;
    UpdateNativeMenuItem(fImpl->fMenu, index - 1);
  }
}

void OSMenuHandle::SetItemShortcutModifiers(int index, uint16_t modifiers) {
  if (auto record = ItemRecord(fImpl->fMenu, index)) {
    record->modifiers = modifiers;
    UpdateNativeMenuItem(fImpl->fMenu, index - 1);
  }
}

void OSMenuHandle::SetItemSubMenuID(int index, int16_t menuID) {
  if (auto record = ItemRecord(fImpl->fMenu, index)) {
    record->subMenuID = menuID;
    UpdateNativeMenuItem(fImpl->fMenu, index - 1);
  }
}

void OSMenuHandle::SetItemUserData(int index, ULONG_PTR userData) {
  if (auto record = ItemRecord(fImpl->fMenu, index)) {
    record->userData = userData;
    UpdateNativeMenuItem(fImpl->fMenu, index - 1);
  }
}

void OSMenuHandle::GetItemShortcutKey(int index, uint16_t* key) const {
  if (!key) throw kFrameworkError;
  auto record = ItemRecord(fImpl->fMenu, index);
  *key = record ? record->shortcutKey : 0;
}

uint16_t OSMenuHandle::GetItemShortcutModifiers(int index) const {
  auto record = ItemRecord(fImpl->fMenu, index);
  return record ? record->modifiers : 0;
}

int16_t OSMenuHandle::GetItemSubMenuID(int index) const {
  auto record = ItemRecord(fImpl->fMenu, index);
  return record ? record->subMenuID : 0;
}

ULONG_PTR OSMenuHandle::GetItemUserData(int index) const {
  auto record = ItemRecord(fImpl->fMenu, index);
  return record ? record->userData : 0;
}

UString OSMenuHandle::GetItemText(int index) const {
  auto record = ItemRecord(fImpl->fMenu, index);
  return record ? record->text : UString();
}

uint32_t OSMenuHandle::GetItemData(int index) const {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_DATA;
  if (!GetMenuItemInfoW(fImpl->fMenu, static_cast<UINT>(index - 1), TRUE, &item)) return 0;
  return static_cast<uint32_t>(item.dwItemData);
}

void OSMenuHandle::SetItemData(int index, uint32_t word) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_DATA;
  item.dwItemData = word;
  SetMenuItemInfoW(fImpl->fMenu, static_cast<UINT>(index - 1), TRUE, &item);
}

void OSMenuHandle::RebindSubMenus() const { Rebind(fImpl->fMenu, 0); }

UINT OSMenuHandle::TrackPopup(float x, float y, HWND owner) const {
  HMENU menu = fImpl->fMenu;
  RebindSubMenus();
  PrepareMenuForTracking(menu);
  // The notify-by-position style comes back however the tracking ends.
  struct Restore {
    HMENU menu;
    HWND owner;
    ~Restore() {
      try {
        RestoreMenuAfterTracking(menu);
      } catch (...) {
      }
      DrawMenuBar(owner);
    }
  } restore{menu, owner};
  DrawMenuBar(owner);
  return static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, static_cast<int>(x),
                                            static_cast<int>(y), owner, nullptr));
}

void OSMenuHandle::Unregister() const {
  int16_t id = GetMenuID();
  std::vector<OSMenuHandle>& registry = GetMenuRegistry();
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    if (it->GetMenuID() == id) {
      RemoveMenuFromMenuBar(it->GetNativeMenu());
      registry.erase(it);
      return;
    }
  }
}

}  // namespace Orvanta
