// The native menu model: menus, their items and menu information, and pop-up
// tracking through the window system's pop-up handler.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"

namespace platform::ui {

namespace {

struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU subMenu = nullptr;
  ULONG_PTR data = 0;
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
  DWORD style = 0;
  UINT maxHeight = 0;
  HBRUSH background = nullptr;
  DWORD helpId = 0;
  ULONG_PTR data = 0;
};

struct Menus {
  std::recursive_mutex lock;
  std::map<HMENU, Menu> menus;
  uintptr_t next = 0x20008;
  PopupMenuHandler popupHandler;
};

Menus& M() {
  static Menus* menus = new Menus;
  return *menus;
}

Menu* FindLocked(HMENU menu) {
  auto it = M().menus.find(menu);
  if (it == M().menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// The item an (item, flags) pair names; by command it is searched in the
// sub-menus too. Answers the menu that holds it and its position.
bool LocateLocked(HMENU menu, UINT item, bool byPosition, HMENU* holder, size_t* position, int depth = 0) {
  Menu* m = FindLocked(menu);
  if (!m || depth > 64) return false;
  if (byPosition) {
    if (item >= m->items.size()) return false;
    *holder = menu;
    *position = item;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (!m->items[i].subMenu && m->items[i].id == item && !(m->items[i].type & MFT_SEPARATOR)) {
      *holder = menu;
      *position = i;
      return true;
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].subMenu && LocateLocked(m->items[i].subMenu, item, false, holder, position, depth + 1))
      return true;
  // An item with a sub-menu can be named by its ID too.
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].subMenu && m->items[i].id == item) {
      *holder = menu;
      *position = i;
      return true;
    }
  }
  return false;
}

MenuItem* ItemLocked(HMENU menu, UINT item, bool byPosition) {
  HMENU holder;
  size_t position;
  if (!LocateLocked(menu, item, byPosition, &holder, &position)) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  return &M().menus[holder].items[position];
}

HMENU Create(bool popup) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  HMENU handle = reinterpret_cast<HMENU>(M().next);
  M().next += 4;
  M().menus[handle].popup = popup;
  return handle;
}

void DestroyLocked(HMENU menu, int depth) {
  auto it = M().menus.find(menu);
  if (it == M().menus.end() || depth > 64) return;
  std::vector<HMENU> subMenus;
  for (const MenuItem& item : it->second.items)
    if (item.subMenu) subMenus.push_back(item.subMenu);
  M().menus.erase(it);
  for (HMENU sub : subMenus) DestroyLocked(sub, depth + 1);
}

bool MakeItem(UINT flags, UINT_PTR newItem, LPCWSTR text, MenuItem* item) {
  item->type = (flags & MF_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
  item->type |= flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY | MF_OWNERDRAW | MF_BITMAP);
  item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(newItem);
    if (!FindLocked(sub)) return false;
    item->subMenu = sub;
    item->id = static_cast<UINT>(newItem);
  } else {
    item->id = static_cast<UINT>(newItem);
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) item->text = text;
  return true;
}

void CopyText(const std::u16string& text, LPWSTR buffer, UINT* cch) {
  if (!buffer) {
    *cch = static_cast<UINT>(text.size());
    return;
  }
  if (*cch == 0) return;
  size_t n = std::min<size_t>(text.size(), *cch - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  *cch = static_cast<UINT>(n);
}

// Finds the item with the ID anywhere in the menu tree (for notifications).
bool FindById(HMENU menu, UINT id, HMENU* holder, size_t* position, int depth = 0) {
  auto it = M().menus.find(menu);
  if (it == M().menus.end() || depth > 64) return false;
  for (size_t i = 0; i < it->second.items.size(); ++i) {
    const MenuItem& item = it->second.items[i];
    if (item.subMenu) {
      if (FindById(item.subMenu, id, holder, position, depth + 1)) return true;
    } else if (item.id == id && !(item.type & MFT_SEPARATOR)) {
      *holder = menu;
      *position = i;
      return true;
    }
  }
  return false;
}

}  // namespace

void SetPopupMenuHandler(PopupMenuHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  M().popupHandler = std::move(handler);
}

}  // namespace platform::ui

using platform::ui::M;

HMENU CreateMenu() { return platform::ui::Create(false); }
HMENU CreatePopupMenu() { return platform::ui::Create(true); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  if (!platform::ui::FindLocked(menu)) return FALSE;
  platform::ui::DestroyLocked(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  return M().menus.count(menu) ? TRUE : FALSE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* m = platform::ui::FindLocked(menu);
  if (!m) return FALSE;
  platform::ui::MenuItem item;
  if (!platform::ui::MakeItem(flags, newItem, text, &item)) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size()) at = position;
  } else if (position != 0xFFFFFFFFu) {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (m->items[i].id == position) {
        at = i;
        break;
      }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  return InsertMenuW(menu, 0xFFFFFFFFu, (flags & ~MF_BYPOSITION) | MF_BYPOSITION, newItem, text);
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* m = platform::ui::FindLocked(menu);
  if (!m) return FALSE;
  size_t at = m->items.size();
  if (byPosition) {
    if (item < m->items.size()) at = item;
  } else {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (m->items[i].id == item) {
        at = i;
        break;
      }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), platform::ui::MenuItem{});
  if (!SetMenuItemInfoW(menu, static_cast<UINT>(at), TRUE, info)) {
    m = platform::ui::FindLocked(menu);
    if (m) m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(at));
    return FALSE;
  }
  return TRUE;
}

namespace {

BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroySubMenu) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  HMENU holder;
  size_t at;
  if (!platform::ui::LocateLocked(menu, position, (flags & MF_BYPOSITION) != 0, &holder, &at)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  auto& items = M().menus[holder].items;
  HMENU sub = items[at].subMenu;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
  if (destroySubMenu && sub) platform::ui::DestroyLocked(sub, 0);
  return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* it = platform::ui::ItemLocked(menu, item, byPosition != 0);
  if (!it) return FALSE;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->type;
  if (info->fMask & MIIM_STATE) info->fState = it->state;
  if (info->fMask & MIIM_ID) info->wID = it->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->subMenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
  if (info->fMask & MIIM_CHECKMARKS) info->hbmpChecked = info->hbmpUnchecked = nullptr;
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = nullptr;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (it->type & MFT_SEPARATOR) {
      info->cch = 0;
      if (info->dwTypeData && info->fMask & MIIM_STRING) info->dwTypeData[0] = 0;
    } else {
      platform::ui::CopyText(it->text, info->dwTypeData, &info->cch);
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* it = platform::ui::ItemLocked(menu, item, byPosition != 0);
  if (!it) return FALSE;
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu && !platform::ui::FindLocked(info->hSubMenu)) return FALSE;
  if (info->fMask & MIIM_FTYPE) it->type = info->fType;
  if (info->fMask & MIIM_TYPE) {
    it->type = info->fType;
    if (!(info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)))
      it->text = info->dwTypeData ? info->dwTypeData : u"";
  }
  if (info->fMask & MIIM_STATE) it->state = info->fState;
  if (info->fMask & MIIM_ID) it->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) it->subMenu = info->hSubMenu;
  if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
  if (info->fMask & MIIM_STRING) {
    it->text = info->dwTypeData ? info->dwTypeData : u"";
    it->type &= ~static_cast<UINT>(MFT_SEPARATOR);
  }
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  if (!platform::ui::FindLocked(menu)) return -1;
  auto* it = platform::ui::ItemLocked(menu, item, (enable & MF_BYPOSITION) != 0);
  if (!it) return -1;
  UINT previous = it->state & (MF_GRAYED | MF_DISABLED);
  it->state = (it->state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* it = platform::ui::ItemLocked(menu, item, (check & MF_BYPOSITION) != 0);
  if (!it) return 0xFFFFFFFFu;
  DWORD previous = it->state & MF_CHECKED;
  it->state = (it->state & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* it = platform::ui::ItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return 0xFFFFFFFFu;
  if (it->subMenu) {
    auto* sub = platform::ui::FindLocked(it->subMenu);
    UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
    return (count << 8) | MF_POPUP | (it->state & 0xFF) | (it->type & 0xFF);
  }
  return it->state | it->type;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* m = platform::ui::FindLocked(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* m = platform::ui::FindLocked(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const auto& item = m->items[static_cast<size_t>(position)];
  return item.subMenu ? 0xFFFFFFFFu : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* m = platform::ui::FindLocked(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].subMenu;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int capacity, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* it = platform::ui::ItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!it) return 0;
  if (!buffer || capacity <= 0) return static_cast<int>(it->text.size());
  UINT cch = static_cast<UINT>(capacity);
  platform::ui::CopyText(it->text, buffer, &cch);
  return static_cast<int>(cch);
}

BOOL GetMenuInfo(HMENU menu, LPMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  auto* m = platform::ui::FindLocked(menu);
  if (!m) return FALSE;
  if (info->fMask & MIM_STYLE) info->dwStyle = m->style;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = m->maxHeight;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_HELPID) info->dwContextHelpID = m->helpId;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->data;
  return TRUE;
}

namespace {

void ApplyInfoLocked(HMENU menu, LPCMENUINFO info, int depth) {
  auto* m = platform::ui::FindLocked(menu);
  if (!m || depth > 64) return;
  if (info->fMask & MIM_STYLE) m->style = info->dwStyle;
  if (info->fMask & MIM_MAXHEIGHT) m->maxHeight = info->cyMax;
  if (info->fMask & MIM_BACKGROUND) m->background = info->hbrBack;
  if (info->fMask & MIM_HELPID) m->helpId = info->dwContextHelpID;
  if (info->fMask & MIM_MENUDATA) m->data = info->dwMenuData;
  if (info->fMask & MIM_APPLYTOSUBMENUS) {
    std::vector<HMENU> subs;
    for (const auto& item : m->items)
      if (item.subMenu) subs.push_back(item.subMenu);
    MENUINFO inherited = *info;
    inherited.fMask &= ~static_cast<DWORD>(MIM_MENUDATA);  // the data word stays each menu's own
    for (HMENU sub : subs) ApplyInfoLocked(sub, &inherited, depth + 1);
  }
}

}  // namespace

BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(M().lock);
  if (!platform::ui::FindLocked(menu)) return FALSE;
  ApplyInfoLocked(menu, info, 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  platform::ui::PopupMenuHandler handler;
  {
    std::lock_guard<std::recursive_mutex> lock(M().lock);
    if (!platform::ui::FindLocked(menu)) return FALSE;
    handler = M().popupHandler;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  UINT chosen = handler ? handler(menu, flags, x, y, owner) : 0;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && !(flags & TPM_NONOTIFY)) {
    HMENU holder = nullptr;
    size_t position = 0;
    DWORD style = 0;
    bool found;
    {
      std::lock_guard<std::recursive_mutex> lock(M().lock);
      found = platform::ui::FindById(menu, chosen, &holder, &position);
      if (found) style = M().menus[holder].style;
    }
    if (found && (style & MNS_NOTIFYBYPOS))
      PostMessageW(owner, WM_MENUCOMMAND, position, reinterpret_cast<LPARAM>(holder));
    else
      PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}
