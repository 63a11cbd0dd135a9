// A blue pill split in two: the left half chooses among the sub-menus of
// the main menu, the right half chooses within the current sub-menu (the
// one at the main menu's checked position).
#pragma once

#include <vector>

#include "videoconsole/controls/BluePopupMenuView.h"

namespace Orvanta {

class MultiMenuView : public BluePopupMenuView {
 public:
  MultiMenuView(float x, float y, View& parent, float width);
  ~MultiMenuView() override;

  // Ignored for a sub-menu already listed. Otherwise adds the main item,
  // lists and listens to the sub-menu, and checks item 1 when the main
  // menu has no checked item.
  void AddSubMenu(DynamicMenu* subMenu, const UString& text, ULONG_PTR userData);
  // The sub-menu of the main menu's checked item, or null.
  DynamicMenu* GetCurrentSubMenu() const;
  // Stops listening to the sub-menus.
  void DetachSubMenus();

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 private:
  bool Openable();
  std::vector<DynamicMenu*> fSubMenus;
};

}  // namespace Orvanta
