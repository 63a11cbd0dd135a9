#include "mixer/model/legacy/ValueLegacyTrim.h"

#include <cmath>

#include "mixer/model/display/NumberFormat.h"

double ValueLegacyTrim::LinearValueOfPosition(float position) const {
  const double a = fMinimum, b = fMaximum;
  return a + (b - a) * double(position);
}

double ValueLegacyTrim::LinearValueOfDisplay(float display) const {
  const double a = fMinimum, b = fMaximum;
  return (b - a) * (double(display) - 64.0) / 191.0 + a;
}

float ValueLegacyTrim::PositionFromValue(float v) {
  const double a = fMinimum, b = fMaximum;
  return float((double(v) - a) / (b - a));
}

float ValueLegacyTrim::ValueFromPosition(float position) {
  return float(std::floor(LinearValueOfPosition(position)));
}

float ValueLegacyTrim::ValueToDisplay(float v) {
  const double a = fMinimum, b = fMaximum;
  return float((double(v) - a) * 191.0 / (b - a) + 64.0);
}

float ValueLegacyTrim::DisplayToValue(float display) {
  return float(LinearValueOfDisplay(display));
}

UString ValueLegacyTrim::TextOfValue(float v) {
  const int n = ClampedInt(std::floor(double(v)));
  if (n > 0) return FormatIntegerText("+%d", n);
  return FormatIntegerText("%d", n);
}
