// Draws a whole image into a rectangle, through an alpha colour matrix when
// the alpha is below 1. Shared by image drawing and the compositing of view
// back buffers. Internal to framework/ui.
#pragma once

#include "framework/ui/Geometry.h"
#include "platform/ui/gdiplus.h"

struct GpGraphics;
struct GpImage;

namespace Orvanta {

Gdiplus::Status DrawImageWithAlpha(GpGraphics* graphics, GpImage* image, const Rect& destination, float alpha);

}  // namespace Orvanta
