#include "videoconsole/controls/ConsoleSection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"

namespace Orvanta {

namespace {
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

struct Box {
  float left, top, right, bottom;
};

// A negative size mirrors its edge: the box then runs from the size to 0.
Box BoxOf(float width, float height) {
  return Box{std::min(0.0f, width) + 0.5f, std::min(0.0f, height) + 0.5f, std::max(0.0f, width) - 0.5f,
             std::max(0.0f, height) - 0.5f};
}

Point ArcEnd(const Point& centre, float degrees) {
  return Point{centre.x + std::cos(degrees * kDegree) * ConsoleSection::kCornerRadius,
               centre.y + std::sin(degrees * kDegree) * ConsoleSection::kCornerRadius};
}
}  // namespace

ConsoleSection::ConsoleSection(float x, float y, View& parent, float width, float height, const Color& outline,
                               const Color& fill)
    : ConsoleSection(parent, x, y, width, height, outline, fill) {}

ConsoleSection::ConsoleSection(View& parent, float x, float y, float width, float height, const Color& outline,
                               const Color& fill)
    : fOutline(outline), fFill(fill) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(width, height);
  SetVisible(true);
}

ConsoleSection::ConsoleSection(const Color& outline, const Color& fill) : fOutline(outline), fFill(fill) {}

// The owned controls leave before the section does.
ConsoleSection::~ConsoleSection() { DeleteAll(); }

Point ConsoleSection::OutlineStart(float width, float height) {
  const Box b = BoxOf(width, height);
  return ArcEnd(Point{b.right - 7, b.top + 7}, 270);
}

Path ConsoleSection::MakeOutline(float width, float height) {
  const Box b = BoxOf(width, height);
  const float r = kCornerRadius;
  const Point topRight{b.right - r, b.top + r};
  const Point bottomRight{b.right - r, b.bottom - r};
  const Point bottomLeft{b.left + r, b.bottom - r};
  const Point topLeft{b.left + r, b.top + r};
  Path path;
  path.MoveTo(ArcEnd(topRight, 270));
  path.ArcTo(topRight, r, 270 * kDegree, 360 * kDegree);
  path.LineTo(ArcEnd(bottomRight, 0));
  path.ArcTo(bottomRight, r, 0, 90 * kDegree);
  path.LineTo(ArcEnd(bottomLeft, 90));
  path.ArcTo(bottomLeft, r, 90 * kDegree, 180 * kDegree);
  path.LineTo(ArcEnd(topLeft, 180));
  path.ArcTo(topLeft, r, 180 * kDegree, 270 * kDegree);
  // The top edge closes the figure where it began.
  path.LineTo(ArcEnd(topRight, 270));
  return path;
}

void ConsoleSection::Draw(DrawingContext& context) {
  const Size size = GetFrameSize();
  const Path outline = MakeOutline(size.width, size.height);
  context.FillPath(outline, fFill);
  context.StrokePath(outline, fOutline, 1);
}

AudioPageSection::AudioPageSection(View& parent, float x, float y, float width, float height)
    : ConsoleSection(x, y, parent, width, height, Color{105 / 255.0f, 107 / 255.0f, 109 / 255.0f, 1},
                     Color{33 / 255.0f, 36 / 255.0f, 39 / 255.0f, 1}) {}

}  // namespace Orvanta
