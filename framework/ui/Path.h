// A vector outline of lines and arcs that a drawing context fills, strokes
// or clips to. Figures fill with the winding rule.
#pragma once

#include <cstddef>

#include "framework/ui/Geometry.h"
#include "platform/ui/gdiplus.h"

struct GpPath;

namespace Orvanta {

class Path {
 public:
  Path();
  // A copy of the outline; its current point is (0, 0).
  Path(const Path& other);
  // Copies the outline; the current point stays.
  Path& operator=(const Path& other);
  ~Path();

  // Starts a new figure at the point; nothing is added yet.
  void MoveTo(const Point& p);
  void LineTo(const Point& p);
  // The same as LineTo on each point in turn, in one call.
  void LinesTo(const Point* points, size_t count);
  // Angles in radians; sweeps from start to end around the centre.
  void ArcTo(const Point& centre, float radius, float startAngle, float endAngle);

  Point GetCurrentPoint() const { return fCurrent; }
  GpPath* GetHandle() const { return fPath; }
  Gdiplus::Status GetStatus() const { return fStatus; }

 private:
  void Record(Gdiplus::Status status) {
    if (status != Gdiplus::Ok) fStatus = status;
  }

  GpPath* fPath = nullptr;
  Gdiplus::Status fStatus = Gdiplus::Ok;
  Point fCurrent;
};

}  // namespace Orvanta
