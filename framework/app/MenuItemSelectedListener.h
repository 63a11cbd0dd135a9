// Told when an item of a dynamic menu is chosen.
#pragma once

#include "platform/win32/types.h"

namespace Orvanta {

class DynamicMenu;

class MenuItemSelectedListener {
 public:
  virtual ~MenuItemSelectedListener() = default;
  // The menu, the chosen item's 1-based index and its user data.
  virtual void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) = 0;
};

}  // namespace Orvanta
