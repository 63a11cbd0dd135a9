#include "mixer/model/display/LogScale.h"

#include <algorithm>
#include <cmath>

double LogScale::SignedLog(double x) {
  const double magnitude = std::log10(std::max(std::fabs(x), 1.0));
  return x < 0 ? -magnitude : magnitude;
}

void LogScale::SetRange() {
  const double a = SignedLog(double(fLow));
  const double b = SignedLog(double(fHigh));
  fScale = 1.0 / (b - a);
  fOffset = -fScale * a;
}
