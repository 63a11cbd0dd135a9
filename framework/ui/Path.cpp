#include "framework/ui/Path.h"

#include <cmath>

#include "platform/ui/qt/gdiplus_flat.h"

namespace Orvanta {

namespace {
constexpr float kDegreesPerRadian = 57.295776f;
}

Path::Path() { Record(GdipCreatePath(Gdiplus::FillModeWinding, &fPath)); }

Path::Path(const Path& other) {
  if (other.fPath)
    Record(GdipClonePath(other.fPath, &fPath));
  else
    Record(GdipCreatePath(Gdiplus::FillModeWinding, &fPath));
}

Path& Path::operator=(const Path& other) {
  if (this == &other) return *this;
  GpPath* clone = nullptr;
  if (other.fPath) Record(GdipClonePath(other.fPath, &clone));
  if (fPath) GdipDeletePath(fPath);
  fPath = clone;
  return *this;
}

Path::~Path() {
  if (fPath) GdipDeletePath(fPath);
}

void Path::MoveTo(const Point& p) {
  fCurrent = p;
  Record(GdipStartPathFigure(fPath));
}

void Path::LineTo(const Point& p) {
  Record(GdipAddPathLine(fPath, fCurrent.x, fCurrent.y, p.x, p.y));
  fCurrent = p;
}

void Path::ArcTo(const Point& centre, float radius, float startAngle, float endAngle) {
  Record(GdipAddPathArc(fPath, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius,
                        startAngle * kDegreesPerRadian, (endAngle - startAngle) * kDegreesPerRadian));
  fCurrent = Point{centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle)};
}

}  // namespace Orvanta
