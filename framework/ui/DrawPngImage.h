// Draws a picture scaled into a rectangle at an opacity of its own, for
// views that fade one picture without touching the context's alpha.
#pragma once

namespace Orvanta {

class DrawingContext;
class PngImage;

// The image scaled into (x, y, width, height); below an alpha of 1 through
// a colour matrix that scales its opacity. The context's own alpha is
// restored afterwards.
void DrawPngImage(DrawingContext& context, PngImage& image, float x, float y, float width, float height, float alpha);

}  // namespace Orvanta
