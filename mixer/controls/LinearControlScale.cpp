#include "mixer/controls/LinearControlScale.h"

#include <algorithm>

LinearControlScale::LinearControlScale(double minimum, double maximum)
    : fSegments{{0.0, 1.0, minimum, maximum}} {}

void LinearControlScale::SetRange(double minimum, double maximum) {
  if (minimum == GetMin() && maximum == GetMax()) return;
  std::vector<double> detents;
  for (const Segment& segment : fSegments)
    if (segment.IsFlat()) detents.push_back(segment.fValueLow);
  fSegments.assign(1, Segment{0.0, 1.0, minimum, maximum});
  for (double v : detents)
    if (minimum <= v && v <= maximum) InsertDetent(v);
}

double LinearControlScale::PositionToValue(double x) const {
  for (const Segment& s : fSegments) {
    // A detent against an end of the travel leaves an empty rise there,
    // which has no value of its own.
    if (s.fPositionLow == s.fPositionHigh) continue;
    if (s.fPositionLow <= x && x <= s.fPositionHigh)
      return s.fValueLow + (x - s.fPositionLow) / (s.fPositionHigh - s.fPositionLow) *
                               (s.fValueHigh - s.fValueLow);
  }
  return fSegments.front().fValueLow;
}

double LinearControlScale::ValueToPosition(double v) const {
  const double lastHigh = fSegments.back().fValueHigh;
  for (const Segment& s : fSegments) {
    if (s.IsFlat()) {
      if (s.fValueLow == v) return (s.fPositionLow + s.fPositionHigh) / 2.0;
      continue;
    }
    if ((s.fValueLow <= v && v < s.fValueHigh) || (s.fValueHigh == v && v == lastHigh))
      return s.fPositionLow + (v - s.fValueLow) / (s.fValueHigh - s.fValueLow) *
                                  (s.fPositionHigh - s.fPositionLow);
  }
  return fSegments.front().fPositionLow;
}

void LinearControlScale::InsertDetent(double v) {
  // A value that has its detent already keeps it: the rise that ends on it
  // must not be split again.
  for (const Segment& s : fSegments)
    if (s.IsFlat() && s.fValueLow == v) return;
  auto it = std::find_if(fSegments.begin(), fSegments.end(), [v](const Segment& s) {
    return s.fValueLow <= v && v <= s.fValueHigh;
  });
  if (it == fSegments.end() || it->IsFlat()) return;
  const double minimum = GetMin(), maximum = GetMax();
  const double p = (v - minimum) / (maximum - minimum);
  const double half = fDetentWidth * 0.5;
  const Segment old = *it;
  // Kept inside the split segment so that segments never overlap.
  const double a = std::clamp(p - half, std::max(old.fPositionLow, 0.0), old.fPositionHigh);
  const double b = std::clamp(p + half, a, std::min(old.fPositionHigh, 1.0));
  const Segment parts[3] = {{old.fPositionLow, a, old.fValueLow, v},
                            {a, b, v, v},
                            {b, old.fPositionHigh, v, old.fValueHigh}};
  it = fSegments.erase(it);
  fSegments.insert(it, std::begin(parts), std::end(parts));
}
