// A pop-up menu field: a dark display field showing the checked item's
// text in display green; a click opens the menu at the field's top-left
// corner and, when it closes, sends MessageReceived (the field, 0) whether
// or not an item was chosen. The items and the checked item live in the
// DynamicMenu part; ComboMenu<T> gives each item a value.
#pragma once

#include "framework/app/DynamicMenu.h"
#include "framework/ui/View.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class ComboMenuView : public View, public DynamicMenu, public SimpleMessageProvider {
 public:
  // The 1-based index of the selected item, 0 for none.
  int GetSelectedIndex() const { return fSelected; }

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  // A choice in the pop-up selects the chosen item.
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 protected:
  int fSelected = 0;
};

}  // namespace Orvanta
