#include "framework/ui/DrawPngImage.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"

namespace Orvanta {

void DrawPngImage(DrawingContext& context, PngImage& image, float x, float y, float width, float height, float alpha) {
  if (!std::isfinite(alpha)) return;
  const float saved = context.GetAlpha();
  context.SetAlpha(alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha);
  context.DrawImageInRect(image, Rect{x, y, width, height});
  context.SetAlpha(saved);
}

}  // namespace Orvanta
