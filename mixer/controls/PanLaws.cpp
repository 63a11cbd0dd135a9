#include "mixer/controls/PanLaws.h"

#include <cmath>

namespace {
// π/2 rounded to single precision, widened.
constexpr double kQuarterCycle = double(1.57079632679489661923f);
}  // namespace

double QuarterCosine(double t) {
  if (t == 0.0) return 1.0;
  if (t == 1.0) return 0.0;
  return std::cos(t * kQuarterCycle);
}

StereoGains EqualPowerPan(double pan) {
  return {QuarterCosine(pan / 2 + 0.5), QuarterCosine(0.5 - pan / 2)};
}

StereoGains BalanceToGains(double gain, double balance, bool firstFlag, bool secondFlag) {
  if ((secondFlag && !firstFlag) || gain == 0.0) return {0.0, 0.0};
  return {gain * QuarterCosine(balance / 2 + 0.5), gain * QuarterCosine(0.5 - balance / 2)};
}

StereoMatrixGains BalanceWidthToGains(double gain, double balance, double width, bool balanceMode) {
  if (balanceMode) {
    if (balance >= 0) return {gain * QuarterCosine(balance), gain, 0.0, 0.0};
    return {gain, gain * QuarterCosine(-balance), 0.0, 0.0};
  }
  const double direct = gain * QuarterCosine(0.5 - width / 2);
  const double cross = gain * QuarterCosine(width / 2 + 0.5);
  return {direct, direct, cross, cross};
}
