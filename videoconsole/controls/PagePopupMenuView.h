// A labelled popup menu of a console page: a 16-pixel label line above a
// skinned menu field that shows the checked item. Subclasses fill the menu
// and react to the choice through MenuItemSelected.
#pragma once

#include <memory>

#include "framework/app/DynamicMenu.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "videoconsole/controls/PopupMenuSkin.h"

namespace Orvanta {

class PagePopupMenuView : public View, public DynamicMenu {
 public:
  static constexpr float kDefaultSkinWidth = 93;

  // With the FireWire skin; the view is placed at (x, y - 2).
  PagePopupMenuView(View& parent, float x, float y, const UString& label, float skinWidth = kDefaultSkinWidth);
  PagePopupMenuView(View& parent, float x, float y, std::unique_ptr<PopupMenuSkin> skin);
  ~PagePopupMenuView() override;

  virtual void SizeToFit();
  virtual UString GetCheckedItemText();
  virtual Color GetTextColor();
  virtual int GetFontIndex();

  // The checked item's text, or "-" when there is none.
  UString GetShownText();
  // The item texts of the menu, for the skins' sizing.
  int GetItemCount() const;
  UString GetItemText(int index) const;

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 private:
  std::unique_ptr<PopupMenuSkin> fSkin;
};

}  // namespace Orvanta
