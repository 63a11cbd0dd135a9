#include "videoconsole/controls/PCIPopupMenuSkin.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/PagePopupMenuView.h"

namespace Orvanta {

namespace {
constexpr float kLeftEnd = 10;
constexpr float kRightEnd = 25;
}  // namespace

PCIPopupMenuSkin::PCIPopupMenuSkin(const UString& label, float width) : fLabel(label), fWidth(width) {}

void PCIPopupMenuSkin::SizeToFit(PagePopupMenuView& view) {
  view.SetFrameSize(fWidth, ImageHeight(GetConsoleImage(kPCIMenu)) + kPageMenuLabelHeight);
}

void PCIPopupMenuSkin::Draw(PagePopupMenuView& view, DrawingContext& context) {
  const float width = view.GetFrameSize().width;
  PngImageWin* image = GetConsoleImage(kPCIMenu);
  const float w = ImageWidth(image), h = ImageHeight(image);
  if (image && image->GetHandle() && w > kLeftEnd + kRightEnd) {
    const float y = kPageMenuLabelHeight;
    // Each piece is the whole picture clipped to the part it shows.
    auto piece = [&](float at, float from, float length) {
      DrawingContext::WithSavedState saved(context);
      context.ClipToRect(Rect{at, y, length, h});
      context.DrawImage(*image, Point{at - from, y});
    };
    piece(0, 0, kLeftEnd);
    const float middle = w - kLeftEnd - kRightEnd;
    for (float x = kLeftEnd; x < width - kRightEnd; x += middle) {
      const float length = x + middle > width - kRightEnd ? width - kRightEnd - x : middle;
      piece(x, kLeftEnd, length);
    }
    piece(width - kRightEnd, w - kRightEnd, kRightEnd);
  }
  context.SetFont(0, 12, Color{1, 1, 1, 1});
  context.DrawText(fLabel, 1, Rect{5, 0, width - 5, 12});
  context.SetFont(view.GetFontIndex(), 12, view.GetTextColor());
  context.DrawText(view.GetShownText(), 1, Rect{8, kPageMenuLabelHeight, width - 8, h});
}

}  // namespace Orvanta
