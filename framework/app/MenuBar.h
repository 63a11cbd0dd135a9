// The application's menu bar: the menus it placed in the native menu bar,
// in order, and their accelerators.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/OSMenuHandle.h"

namespace Orvanta {

class AccelTable;

class MenuBar {
 public:
  MenuBar();
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // Deletes the accelerators and takes every menu out of the bar and the
  // registry.
  void Clear();
  // Registers the menu and appends it to the native menu bar.
  void AddMenu(const OSMenuHandle& menu);
  // A new table: the four fixed Edit accelerators, then every menu item the
  // chain of command can handle now (enabled, with its shortcut); items it
  // cannot handle are greyed.
  void RebuildAccelerators();
  AccelTable* GetAccelTable() const { return fAccelTable.get(); }
  const std::vector<OSMenuHandle>& GetMenus() const { return fMenus; }

 private:
  void WalkMenu(const OSMenuHandle& menu, int depth);

  std::unique_ptr<AccelTable> fAccelTable;
  std::vector<OSMenuHandle> fMenus;
};

}  // namespace Orvanta
