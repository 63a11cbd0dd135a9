#include "mixer/model/services/LogControlScale.h"

#include <algorithm>
#include <cmath>

LogControlScale::LogControlScale(float minimum, float maximum, float middle, float smallStep,
                                 float largeStep)
    : fMinimum(minimum),
      fMaximum(maximum),
      fMiddle(middle),
      fSmallStep(smallStep),
      fLargeStep(largeStep) {
  Recompute();
}

void LogControlScale::SetRange(float minimum, float maximum) {
  fMinimum = minimum;
  fMaximum = maximum;
  Recompute();
}

void LogControlScale::Recompute() {
  const double a = fMinimum, b = fMaximum, c = fMiddle;
  fOffsetK = (a < c && c < b) ? (b * a - c * c) / (2 * c - b - a) : 0.0;
  fLogMinimum = std::log10(a + fOffsetK);
  fLogSpan = std::log10(b + fOffsetK) - fLogMinimum;
}

float LogControlScale::Clamp(float value) const {
  return std::clamp(value, std::min(fMinimum, fMaximum), std::max(fMinimum, fMaximum));
}

float LogControlScale::ValueOfPosition(float position) const {
  const double v = std::pow(10.0, double(position) * fLogSpan + fLogMinimum) - fOffsetK;
  return Clamp(float(v));
}

float LogControlScale::PositionOfValue(float value) const {
  const double p = (std::log10(double(value) + fOffsetK) - fLogMinimum) / fLogSpan;
  if (!(p > 0.0)) return 0.0f;  // also a value at or below −k, whose log is not a number
  return p >= 1.0 ? 1.0f : float(p);
}

float LogControlScale::RoundToSmallStep(float value) const {
  return fSmallStep > 0 ? std::round(value / fSmallStep) * fSmallStep : value;
}

float LogControlScale::RoundToLargeStep(float value) const {
  return fLargeStep > 0 ? std::round(value / fLargeStep) * fLargeStep : value;
}
