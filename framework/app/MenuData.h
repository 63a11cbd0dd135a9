// The framework's record of a native menu, attached as the menu's data word:
// a reference count, a title, a 16-bit menu ID and one item-data record per
// native item (an empty pointer for a separator). Every operation throws the
// framework's generic error for a menu without a record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "platform/ui/ui_types.h"

namespace Orvanta {

// How deep the walks over sub-menus go before they stop: guards against a
// menu that (wrongly) contains itself.
inline constexpr int kMaxMenuDepth = 64;

struct WinMenuItemData {
  uint16_t modifiers = 0;    // kShiftModifier, kAltModifier
  uint16_t shortcutKey = 0;  // 0 for none; the low 8 bits are the key character
  int16_t subMenuID = 0;     // above 0: the menu ID of the item's sub-menu
  ULONG_PTR userData = 0;    // chosen by the menu's owner
  UString text;
};

using MenuItemList = std::vector<std::shared_ptr<WinMenuItemData>>;

struct MenuDataRecord {
  int32_t referenceCount = 1;
  UString title;
  int16_t menuID = 0;
  MenuItemList items;
};

// Attaches a new record and adds MNS_NOTIFYBYPOS; false for a null menu.
bool AttachMenuData(HMENU menu, int16_t menuID);
// Answers the new count.
int RetainMenu(HMENU menu);
// Count - 1; at 0 the record and the native menu go.
int ReleaseMenu(HMENU menu);
void DestroyMenuWithData(HMENU menu);
bool HasMenuData(HMENU menu);

int16_t GetMenuID(HMENU menu);
UString GetMenuTitle(HMENU menu);
void SetMenuTitle(HMENU menu, const UString& title);
MenuItemList& GetMenuItemList(HMENU menu);
// 0-based; an empty pointer past the end (and for a separator).
std::shared_ptr<WinMenuItemData> GetMenuItemData(HMENU menu, int position);
// The native item's text from its record: the text, then for a shortcut
// "\tCtrl+", "Alt+", "Shift+" and the key character.
void UpdateNativeMenuItem(HMENU menu, int position);

// Native-menu preparation for pop-up tracking: recursively through the
// native sub-menus, removes (or adds back) MNS_NOTIFYBYPOS and gives every
// item without a sub-menu the ID (position + 1) + menu ID x 65536.
void PrepareMenuForTracking(HMENU menu);
void RestoreMenuAfterTracking(HMENU menu);

}  // namespace Orvanta
