#include "framework/ui/Path.h"

#include <cmath>
#include <vector>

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

void Path::LinesTo(const Point* points, size_t count) {
  if (count == 0) return;
  std::vector<Gdiplus::PointF> line(count + 1);
  line[0] = Gdiplus::PointF{fCurrent.x, fCurrent.y};
  for (size_t i = 0; i < count; ++i) line[i + 1] = Gdiplus::PointF{points[i].x, points[i].y};
  Record(GdipAddPathLine2(fPath, line.data(), static_cast<INT>(line.size())));
  fCurrent = points[count - 1];
}

void Path::ArcTo(const Point& centre, float radius, float startAngle, float endAngle) {
  Record(GdipAddPathArc(fPath, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius,
                        startAngle * kDegreesPerRadian, (endAngle - startAngle) * kDegreesPerRadian));
  fCurrent = Point{centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle)};
}

}  // namespace Orvanta
