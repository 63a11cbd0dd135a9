#include "mixer/pages/RoundedOutlines.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/View.h"

using Orvanta::Color;
using Orvanta::Path;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr float kDegree = 3.14159265358979323846f / 180.0f;

struct Edges {
  float left, top, right, bottom;
};

// The outlined rectangle after normalising and the half-pixel move.
Edges OutlineEdges(const Rect& rect) {
  Rect n = rect.Normalized();
  Edges e;
  e.left = n.x + 0.5f;
  e.top = n.y + 0.5f;
  e.right = e.left + n.width;
  e.bottom = e.top + n.height;
  return e;
}

// An arc in the square of side 2r at (x, y), from `start` degrees sweeping 90.
void Corner(Path& path, float x, float y, float r, float start) {
  Point centre{x + r, y + r};
  path.ArcTo(centre, r, start * kDegree, (start + 90) * kDegree);
}

// From the current point along the top to the top-right corner, then round
// the rectangle clockwise back to (left + r, top).
void AroundFromTop(Path& path, const Edges& e, float r) {
  path.LineTo(Point{e.right - r, e.top});
  Corner(path, e.right - 2 * r, e.top, r, 270);
  path.LineTo(Point{e.right, e.bottom - r});
  Corner(path, e.right - 2 * r, e.bottom - 2 * r, r, 0);
  path.LineTo(Point{e.left + r, e.bottom});
  Corner(path, e.left, e.bottom - 2 * r, r, 90);
  path.LineTo(Point{e.left, e.top + r});
  Corner(path, e.left, e.top, r, 180);
}

}  // namespace

Rect UnionRect(const Rect& a, const Rect& b) {
  Rect x = a.Normalized();
  Rect y = b.Normalized();
  float left = std::min(x.x, y.x);
  float top = std::min(x.y, y.y);
  float right = std::max(x.x + x.width, y.x + y.width);
  float bottom = std::max(x.y + x.height, y.y + y.height);
  return Rect{left, top, right - left, bottom - top};
}

std::unique_ptr<Path> RoundedRectPathCorners(const Rect& rect, float r) {
  auto path = std::make_unique<Path>();
  Edges e = OutlineEdges(rect);
  path->MoveTo(Point{e.left + r, e.top});
  AroundFromTop(*path, e, r);
  return path;
}

std::unique_ptr<Path> RoundedRectPath(const Rect& rect, float r, const Rect& gap) {
  auto path = std::make_unique<Path>();
  Edges e = OutlineEdges(rect);
  Rect g = gap.Normalized();
  float gapLeft = g.x;
  float gapRight = g.x + g.width;
  if (gapRight + r > e.right || gapLeft - r < e.left) return path;
  path->MoveTo(Point{gapRight + 1, e.top});
  AroundFromTop(*path, e, r);
  path->LineTo(Point{gapLeft - 1, e.top});
  return path;
}

std::unique_ptr<Path> TabOutlinePath(const Rect& rect, const Rect& first, const Rect& second, float r) {
  std::unique_ptr<Path> path = RoundedRectPath(rect, r, UnionRect(first, second));
  Edges e = OutlineEdges(rect);
  Rect a = first.Normalized();
  Rect b = second.Normalized();
  path->MoveTo(Point{a.x + a.width + 1, e.top});
  path->LineTo(Point{b.x - 1, e.top});
  return path;
}

void StrokeTabOutline(Orvanta::DrawingContext& context, const Rect& rect, const Rect& first, const Rect& second) {
  std::unique_ptr<Path> path = TabOutlinePath(rect, first, second, 6.0f);
  context.StrokePath(*path, Color{0, 0, 0, 1}, 1.0f);
}

void DrawMenuBackground(Orvanta::DrawingContext& context, Orvanta::View& view, Orvanta::PngImage& picture) {
  constexpr float kPictureWidth = 82;
  constexpr float kHeight = 21;
  Rect bounds = view.GetBounds();
  const float right = bounds.x + bounds.width;
  {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{0, 0, 5, kHeight});
    context.DrawImage(picture, Point{0, 0});
  }
  {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{right - 15, 0, 15, kHeight});
    context.DrawImage(picture, Point{right - kPictureWidth, 0});
  }
  for (float x = 5; x < right - 15; x += 60) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{x, 0, std::min(x + 60, right - 15) - x, kHeight});
    context.DrawImage(picture, Point{x - 5, 0});
  }
}
