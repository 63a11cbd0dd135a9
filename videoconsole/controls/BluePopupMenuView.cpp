#include "videoconsole/controls/BluePopupMenuView.h"

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

BluePopupMenuView::BluePopupMenuView(float x, float y, View& parent, float width) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(width, ImageHeight(GetConsoleImage(kPopMenuBlueC)));
}

BluePopupMenuView::~BluePopupMenuView() = default;

void BluePopupMenuView::SetMenuEnabled(bool enabled) {
  if (fEnabled == enabled) return;
  fEnabled = enabled;
  Invalidate();
}

bool BluePopupMenuView::CanOpen() { return fEnabled && IsEnabled() && GetHandle().GetItemCount() > 1; }

void BluePopupMenuView::DrawPill(DrawingContext& context) {
  const Size size = GetFrameSize();
  PngImageWin* left = GetConsoleImage(kPopMenuBlueL);
  PngImageWin* centre = GetConsoleImage(kPopMenuBlueC);
  PngImageWin* right = GetConsoleImage(kPopMenuBlueR);
  const float leftWidth = ImageWidth(left), rightWidth = ImageWidth(right);
  DrawConsoleImage(context, left, Point{0, 0});
  DrawConsoleImage(context, right, Point{size.width - rightWidth, 0});
  DrawConsoleImageInRect(context, centre, Rect{leftWidth, 0, size.width - leftWidth - rightWidth, ImageHeight(centre)});
}

void BluePopupMenuView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  DrawPill(context);
  const Size size = GetFrameSize();
  if (CanOpen()) DrawConsoleImage(context, GetConsoleImage(kMenuPull), Point{size.width - 11, 6});
  const UString checked = GetCheckedItemText();
  context.SetFont(0, 10, Color{0, 0, 0, 1});
  context.DrawText(checked.IsEmpty() ? UString(u"-") : checked, 2, Rect{0, 0, size.width, size.height});
}

void BluePopupMenuView::MouseDown(const Point& local, int, bool) {
  if (!CanOpen()) return;
  const Point at = ConvertToScreen(Point{0, local.y});
  PopUp(at.x, at.y);
}

void BluePopupMenuView::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR) {
  if (menu == this) Invalidate();
}

}  // namespace Orvanta
