// Text measures and the dimmed drawing of the console's controls.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"

namespace Orvanta {

class DrawingContext;
class PngImageWin;

// The width of the text in a font of the framework's font table at a size
// in points (0 while no text layout is installed).
float MeasureConsoleText(const UString& text, int fontNumber, int size);

// Sizes of a picture (0 for a missing one).
float ImageWidth(PngImageWin* image);
float ImageHeight(PngImageWin* image);

// Draws the picture when it loaded.
void DrawConsoleImage(DrawingContext& context, PngImageWin* image, const Point& at);
void DrawConsoleImageInRect(DrawingContext& context, PngImageWin* image, const Rect& rect);

// The alpha of a disabled console view.
inline constexpr float kDisabledAlpha = 0.6f;

}  // namespace Orvanta
