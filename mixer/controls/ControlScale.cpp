#include "mixer/controls/ControlScale.h"

#include <cmath>

void ControlScale::Clamp(double& value) const {
  if (value < GetMin())
    value = GetMin();
  else if (!(value <= GetMax()))
    value = GetMax();
}

double ControlScale::StepLarge(double value, int32_t count) const {
  return Step(value, count, GetLargeStep(value));
}

double ControlScale::StepSmall(double value, int32_t count) const {
  return Step(value, count, GetSmallStep(value));
}

double ControlScale::Step(double value, int32_t count, double step) const {
  double result = value + double(count) * step;
  // A zero step would divide by zero; the value then only moves to the range.
  if (step != 0.0) {
    const double quotient = result / step;
    const double rounded = quotient >= 0.0 ? std::trunc(quotient + 0.5) : std::trunc(quotient - 0.5);
    result = rounded * step;
  }
  Clamp(result);
  return result;
}
