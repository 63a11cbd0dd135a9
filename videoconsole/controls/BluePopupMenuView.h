// A blue pill popup menu without label: the checked item centred in it,
// and an arrow while there is a choice to make.
#pragma once

#include "framework/app/DynamicMenu.h"
#include "framework/ui/View.h"

namespace Orvanta {

class BluePopupMenuView : public View, public DynamicMenu {
 public:
  BluePopupMenuView(float x, float y, View& parent, float width);
  ~BluePopupMenuView() override;

  // A panel clears the flag to show a menu that cannot be opened.
  void SetMenuEnabled(bool enabled);
  bool IsMenuEnabled() const { return fEnabled; }
  // Whether the pill shows its arrow and opens: the flag is set, the view
  // is enabled in its window and the menu has a choice.
  bool CanOpen();

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 protected:
  // The pill's caps and stretched centre over the whole view.
  void DrawPill(DrawingContext& context);

 private:
  bool fEnabled = true;
};

}  // namespace Orvanta
