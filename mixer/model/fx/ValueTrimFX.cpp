#include "mixer/model/fx/ValueTrimFX.h"

#include <cmath>

#include "mixer/model/display/NumberFormat.h"

float ValueTrimFX::PositionFromValue(float v) {
  const double a = fMinimum, b = fMaximum;
  return float((double(v) - a) / (b - a));
}

float ValueTrimFX::ValueFromPosition(float position) {
  const double a = fMinimum, b = fMaximum;
  const float v = float((b - a) * double(position) + a);
  return std::fabs(v) <= kZeroSnap ? 0.0f : v;
}

float ValueTrimFX::ValueToDisplay(float v) {
  const double a = fMinimum, b = fMaximum;
  return float((double(v) - a) * 191.0 / (b - a) + 64.0);
}

float ValueTrimFX::DisplayToValue(float display) {
  const double a = fMinimum, b = fMaximum;
  return float((b - a) * (double(display) - 64.0) / 191.0 + a);
}

UString ValueTrimFX::TextOfValue(float v) {
  // Negative trims are truncated toward zero, positive ones rounded.
  double n = 0.0;
  if (v < 0.0f) {
    n = std::trunc(double(v));
  } else if (v > 0.0f) {
    n = std::trunc(double(v) + 0.5);
  }
  const int whole = ClampedInt(n);
  if (whole > 0) return FormatIntegerText("+%d", whole);
  return FormatIntegerText("%d", whole);
}
