#include "midiconsole/console/ComboMenuView.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

void ComboMenuView::Draw(DrawingContext& context) {
  const Rect bounds = GetBounds();
  const float w = std::ceil(bounds.width - 38);
  DrawSkin(context, skin::kMenuLeft, Point{0, 0});
  DrawSkinTiled(context, skin::kMenuCentre, Rect{19, 0, w, 19});
  DrawSkin(context, skin::kMenuRight, Point{SkinWidth(skin::kMenuLeft) + w, 0});
  context.SetFont(kSkinFont, 12, IsEnabled() ? kDisplayGreen : kDisplayGreenDimmed);
  context.DrawText(GetCheckedItemText(), 1, Rect{bounds.x + 4, bounds.y, bounds.width - 8, bounds.height});
}

void ComboMenuView::MouseDown(const Point&, int, bool) {
  const Point corner = ConvertToScreen(Point{0, 0});
  PopUp(corner.x, corner.y);
  Send(static_cast<View*>(this), 0);
  Invalidate();
}

void ComboMenuView::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR) {
  if (menu == this) fSelected = index;
}

}  // namespace Orvanta
