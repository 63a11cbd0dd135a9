#include "framework/app/MenuData.h"

#include "framework/app/CommandRecord.h"
#include "framework/app/FrameworkError.h"
#include "platform/ui/menus.h"

namespace Orvanta {

namespace {

MenuDataRecord* RecordOf(HMENU menu) {
  if (!menu) return nullptr;
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_MENUDATA;
  if (!GetMenuInfo(menu, &info)) return nullptr;
  return reinterpret_cast<MenuDataRecord*>(info.dwMenuData);
}

MenuDataRecord& Record(HMENU menu) {
  MenuDataRecord* record = RecordOf(menu);
  if (!record) throw kFrameworkError;
  return *record;
}

DWORD StyleOf(HMENU menu) {
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE;
  GetMenuInfo(menu, &info);
  return info.dwStyle;
}

void SetStyle(HMENU menu, DWORD style) {
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE;
  info.dwStyle = style;
  SetMenuInfo(menu, &info);
}

}  // namespace

bool AttachMenuData(HMENU menu, int16_t menuID) {
  if (!menu) return false;
  auto* record = new MenuDataRecord;
  record->menuID = menuID;
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_MENUDATA | MIM_STYLE;
  info.dwMenuData = reinterpret_cast<ULONG_PTR>(record);
  info.dwStyle = StyleOf(menu) | MNS_NOTIFYBYPOS;
  if (!SetMenuInfo(menu, &info)) {
    delete record;
    return false;
  }
  return true;
}

bool HasMenuData(HMENU menu) { return RecordOf(menu) != nullptr; }

int RetainMenu(HMENU menu) { return ++Record(menu).referenceCount; }

int ReleaseMenu(HMENU menu) {
  int count = --Record(menu).referenceCount;
  if (count == 0) DestroyMenuWithData(menu);
  return count;
}

void DestroyMenuWithData(HMENU menu) {
  MenuDataRecord* record = &Record(menu);
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_MENUDATA;
  info.dwMenuData = 0;
  SetMenuInfo(menu, &info);
  delete record;
  // Bound sub-menus belong to their own records: unbind them so that
  // destroying this menu leaves them alive.
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_SUBMENU;
    item.hSubMenu = nullptr;
    SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
  }
  DestroyMenu(menu);
}

int16_t GetMenuID(HMENU menu) { return Record(menu).menuID; }
UString GetMenuTitle(HMENU menu) { return Record(menu).title; }
void SetMenuTitle(HMENU menu, const UString& title) { Record(menu).title = title; }
MenuItemList& GetMenuItemList(HMENU menu) { return Record(menu).items; }

std::shared_ptr<WinMenuItemData> GetMenuItemData(HMENU menu, int position) {
  MenuItemList& items = GetMenuItemList(menu);
  if (position < 0 || static_cast<size_t>(position) >= items.size()) return nullptr;
  return items[static_cast<size_t>(position)];
}

void UpdateNativeMenuItem(HMENU menu, int position) {
  std::shared_ptr<WinMenuItemData> data = GetMenuItemData(menu, position);
  if (!data) return;
  UString text = data->text;
  if (data->shortcutKey != 0) {
    text += UString(u"\tCtrl+");
    if (data->modifiers & kAltModifier) text += UString(u"Alt+");
    if (data->modifiers & kShiftModifier) text += UString(u"Shift+");
    text += static_cast<char16_t>(data->shortcutKey & 0xFF);
  }
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING;
  item.dwTypeData = text.IsEmpty() ? nullptr : const_cast<LPWSTR>(text.CStr());
  SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item);
}

namespace {

void Prepare(HMENU menu, bool tracking, int depth) {
  if (depth > kMaxMenuDepth) return;
  int16_t menuID = GetMenuID(menu);  // throws for a menu without a record
  DWORD style = StyleOf(menu);
  SetStyle(menu, tracking ? (style & ~static_cast<DWORD>(MNS_NOTIFYBYPOS)) : (style | MNS_NOTIFYBYPOS));
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (sub) {
      Prepare(sub, tracking, depth + 1);
    } else if (tracking) {
      MENUITEMINFOW item{};
      item.cbSize = sizeof item;
      item.fMask = MIIM_ID;
      item.wID = static_cast<UINT>(i + 1) + static_cast<UINT>(static_cast<uint16_t>(menuID)) * 65536u;
      SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    }
  }
}

}  // namespace

void PrepareMenuForTracking(HMENU menu) { Prepare(menu, true, 0); }
void RestoreMenuAfterTracking(HMENU menu) { Prepare(menu, false, 0); }

}  // namespace Orvanta
