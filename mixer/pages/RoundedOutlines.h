// Outlines and backgrounds shared by the console pages, setup windows and
// popup controls: rounded rectangles (whole, or left open where a title or
// tab sits in the top edge) and the horizontally stretchable menu field.
// Stateless; call inside a view's Draw on the UI thread.
//
// Outline rectangles are moved by +0.5 in x and y first, so a 1-pixel pen
// falls on whole pixels; gap and tab rectangles are used as given. Negative
// widths and heights are normalised. None of the figures is closed.
#pragma once

#include <memory>

#include "framework/ui/Geometry.h"

namespace Orvanta {
class DrawingContext;
class Path;
class PngImage;
class View;
}  // namespace Orvanta

// The smallest normalised rectangle that holds both.
Orvanta::Rect UnionRect(const Orvanta::Rect& a, const Orvanta::Rect& b);

// The whole rounded rectangle, every corner of radius r.
std::unique_ptr<Orvanta::Path> RoundedRectPathCorners(const Orvanta::Rect& rect, float r);

// The rounded rectangle open over the gap in its top edge (one pixel of air
// either side); a path without figures when the gap reaches into a corner
// arc (gap right + r > right, or gap left - r < left).
std::unique_ptr<Orvanta::Path> RoundedRectPath(const Orvanta::Rect& rect, float r, const Orvanta::Rect& gap);

// Open over each of the two tabs, closed between them.
std::unique_ptr<Orvanta::Path> TabOutlinePath(const Orvanta::Rect& rect, const Orvanta::Rect& first,
                                              const Orvanta::Rect& second, float r);

// TabOutlinePath with radius 6 in opaque black, pen 1.
void StrokeTabOutline(Orvanta::DrawingContext& context, const Orvanta::Rect& rect, const Orvanta::Rect& first,
                      const Orvanta::Rect& second);

// Paints an 82 x 21 menu-field picture across the view's bounds: its first
// 5 columns as the left cap, its last 15 as the right cap, columns 5 to 64
// repeated in between.
void DrawMenuBackground(Orvanta::DrawingContext& context, Orvanta::View& view, Orvanta::PngImage& picture);
