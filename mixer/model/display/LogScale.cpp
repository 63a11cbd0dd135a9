#include "mixer/model/display/LogScale.h"

#include <algorithm>
#include <cmath>

double LogScale::SignedLog(double x) {
  const double magnitude = std::log10(std::max(std::fabs(x), 1.0));
  return x < 0 ? -magnitude : magnitude;
}

float LogScale::Map(float v) const {
  if (!log) return float(double(v) * scale + offset);
  return float(SignedLog(v) * scale + offset);
}

void LogScale::SetRange() {
  if (!log) {
    scale = 1.0 / (double(hi) - double(lo));
    offset = -double(lo) * scale;
  } else {
    const double sl = SignedLog(lo), sh = SignedLog(hi);
    scale = 1.0 / (sh - sl);
    offset = -scale * sl;
  }
}

float LogScale::Unmap(float fraction) const {
  const double v = (double(fraction) - offset) / scale;
  return log ? float(std::pow(10.0, v)) : float(v);
}
