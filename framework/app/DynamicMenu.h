// A pop-up menu built at run time. Its items carry command IDs from the
// process-wide pool; a choice is handled by the menu itself, which checks
// the item and tells its listeners.
#pragma once

#include <vector>

#include "framework/app/MenuItemSelectedListener.h"
#include "framework/app/OSMenuHandle.h"
#include "framework/app/RequestHandler.h"

class UString;

namespace Orvanta {

class DynamicMenu : public RequestHandler, public MenuItemSelectedListener {
 public:
  DynamicMenu();
  ~DynamicMenu() override;

  // Answers the new item's 1-based index.
  int AppendItem(const UString& text, ULONG_PTR userData);
  int AppendSubMenu(const UString& text, DynamicMenu* subMenu);
  int AppendSeparator();
  // Gives the items' command IDs back to the pool.
  void RemoveAllItems();
  // 1-based index of the first item with the user data, 0 for none.
  int FindItemByUserData(ULONG_PTR userData) const;
  void SetCheckMarksDisabled(bool disabled);
  // Checks that item only and answers its user data; nothing (0) with check
  // marks disabled or index 0.
  ULONG_PTR SetCheckedItem(int index);
  int GetCheckedItem() const { return fCheckedIndex; }
  // No item carries the check mark afterwards.
  void ClearCheckedItem();
  // The checked item's text; empty with check marks disabled, with nothing
  // checked, or when the remembered index lies past the items (removed
  // through the handle, not through RemoveAllItems).
  UString GetCheckedItemText() const;
  void AddListener(MenuItemSelectedListener* listener);
  // Every entry of the listener goes; an unknown listener is ignored.
  void RemoveListener(MenuItemSelectedListener* listener);
  OSMenuHandle GetHandle() const { return fMenu; }

  bool CanHandle(const CommandRecord& command) override;
  bool HandleCommand(const CommandRecord& command) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

  // Shows the menu at a screen point; a choice is handled before it returns.
  void PopUp(float x, float y);

 private:
  int FindItemByCommand(uint32_t word) const;

  OSMenuHandle fMenu;
  std::vector<DynamicMenu*> fSubMenus;
  std::vector<MenuItemSelectedListener*> fListeners;
  int fCheckedIndex = 0;
  ULONG_PTR fCheckedUserData = 0;
  bool fCheckMarksDisabled = false;
};

}  // namespace Orvanta
