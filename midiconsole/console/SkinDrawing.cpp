#include "midiconsole/console/SkinDrawing.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/View.h"

namespace Orvanta {

PngImageWin* SkinImage(const char* name) {
  PngImageWin* image = PngImage::Get(name);
  return image && image->GetHandle() ? image : nullptr;
}

float SkinWidth(const char* name) {
  PngImageWin* image = SkinImage(name);
  return image ? image->GetWidth() : 0;
}

float SkinHeight(const char* name) {
  PngImageWin* image = SkinImage(name);
  return image ? image->GetHeight() : 0;
}

void DrawSkin(DrawingContext& context, const char* name, const Point& at) {
  if (PngImageWin* image = SkinImage(name)) context.DrawImage(*image, at);
}

void DrawSkinTiled(DrawingContext& context, const char* name, const Rect& rect) {
  if (PngImageWin* image = SkinImage(name)) context.DrawTiledImage(*image, rect);
}

float CaptionWidth(View& view, const UString& text, int size) {
  view.SetFont(kSkinFont, size, kSkinBlack);
  return view.MeasureString(text);
}

bool WithinBounds(const Rect& bounds, const Point& point) {
  if (!(bounds.width > 0) || !(bounds.height > 0)) return false;
  return point.x >= bounds.x && point.x <= bounds.x + bounds.width && point.y >= bounds.y &&
         point.y <= bounds.y + bounds.height;
}

}  // namespace Orvanta
