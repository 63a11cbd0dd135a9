#include "videoconsole/controls/FireWirePopupMenuSkin.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/PagePopupMenuView.h"

namespace Orvanta {

FireWirePopupMenuSkin::FireWirePopupMenuSkin(const UString& label, float minimumWidth)
    : fLabel(label), fMinimumWidth(minimumWidth) {}

void FireWirePopupMenuSkin::SizeToFit(PagePopupMenuView& view) {
  float width = std::max(fMinimumWidth, MeasureConsoleText(fLabel, 1, 11));
  for (int i = 1; i <= view.GetItemCount(); ++i)
    width = std::max(width, MeasureConsoleText(view.GetItemText(i), 5, 11) + 40);
  view.SetFrameSize(std::round(width), ImageHeight(GetConsoleImage(kPopMenuC)) + kPageMenuLabelHeight);
}

void FireWirePopupMenuSkin::Draw(PagePopupMenuView& view, DrawingContext& context) {
  const float width = view.GetFrameSize().width;
  PngImageWin* left = GetConsoleImage(kPopMenuL);
  PngImageWin* centre = GetConsoleImage(kPopMenuC);
  PngImageWin* right = GetConsoleImage(kPopMenuR);
  const float leftWidth = ImageWidth(left), rightWidth = ImageWidth(right);
  DrawConsoleImage(context, left, Point{0, kPageMenuLabelHeight});
  DrawConsoleImageInRect(context, centre,
                         Rect{leftWidth, kPageMenuLabelHeight, width - rightWidth - leftWidth, ImageHeight(centre)});
  DrawConsoleImage(context, right, Point{width - rightWidth, kPageMenuLabelHeight});
  context.SetFont(1, 11, Color{0, 0, 0, 0.85f});
  context.DrawText(fLabel, 1, Rect{0, 0, width, 12});
  context.SetFont(view.GetFontIndex(), 11, view.GetTextColor());
  context.DrawText(view.GetShownText(), 1, Rect{8, kPageMenuLabelHeight, width - 8, ImageHeight(left)});
}

}  // namespace Orvanta
