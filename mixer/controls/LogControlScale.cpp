#include "mixer/controls/LogControlScale.h"

#include <cmath>

LogControlScale::LogControlScale(double minimum, double maximum, double centre, double largeStep,
                                 double smallStep)
    : fMin(minimum), fMax(maximum), fCentre(centre), fLargeStep(largeStep), fSmallStep(smallStep) {
  Derive();
}

void LogControlScale::SetRange(double minimum, double maximum) {
  fMin = minimum;
  fMax = maximum;
  Derive();
}

void LogControlScale::SetCentre(double centre) {
  fCentre = centre;
  Derive();
}

void LogControlScale::Derive() {
  double a = fMin, b = fMax, c = fCentre;
  if (a <= 0) {
    c = (c + 2 - a) * 8;
    b = (b + 2 - a) * 8;
    a = 16;
  }
  fOffset = 0;
  if (a < c && c < b) {  // false for a NaN centre
    const double denominator = 2 * c - b - a;
    // A centre at or above the arithmetic midpoint would make k + a zero or
    // negative and every logarithm undefined; such a centre keeps the plain
    // logarithmic law instead.
    if (denominator < 0) fOffset = (b * a - c * c) / denominator;
  }
  const double d = std::log10(fOffset + a);
  fSpan = std::log10(fOffset + b) - d;
  fInverseSpan = 1.0 / fSpan;
  fIntercept = -d * fInverseSpan;
}

double LogControlScale::PositionToValue(double x) const {
  double v = std::pow(10.0, (x - fIntercept) * fSpan) - fOffset;
  if (fMin <= 0) v = v * 0.125 - (2 - fMin);
  Clamp(v);
  return v;
}

double LogControlScale::ValueToPosition(double v) const {
  const double shifted = fMin <= 0 ? (v + 2 - fMin) * 8 : v;
  const double p = std::log10(fOffset + shifted) * fInverseSpan + fIntercept;
  if (!(p > 0.0)) return 0.0;  // also a value whose logarithm is not a number
  return p > 1.0 ? 1.0 : p;
}
