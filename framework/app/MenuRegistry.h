// The process-wide menus: the registry through which menus are found by
// menu ID, the menu bar and the menu ID counter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/ui_types.h"

namespace Orvanta {

class OSMenuHandle;

inline constexpr int16_t kMenuBarID = static_cast<int16_t>(0xBBBB);
inline constexpr int kFirstMenuID = 4096;
inline constexpr uint32_t kMenuBarColour = 0xCCCCCC;

std::vector<OSMenuHandle>& GetMenuRegistry();
// Adds a copy of the handle.
void RegisterMenu(const OSMenuHandle& menu);
// The registered menu with the ID, or null.
const OSMenuHandle* FindRegisteredMenu(int16_t menuID);

// Created on first use; lives until the process ends.
HMENU GetMenuBar();
// Position 0: retains the menu and appends it to the menu bar under its
// title. A negative position only retains it (a sub-menu or pop-up).
void InsertMenuInMenuBar(HMENU menu, int position);
// Takes the menu's item out of the menu bar and releases the menu once.
void RemoveMenuFromMenuBar(HMENU menu);
// Binds the bar's sub-menus and redraws the bar of the top window.
void RedrawMenuBar();
// From 4096 upwards, skipping registered IDs, wrapping to 1 after 32766.
int16_t AllocateMenuID();
// The next candidate of AllocateMenuID (for checks of the ID sequence).
void SetNextMenuID(int id);

}  // namespace Orvanta
