#include "mixer/analysis/views/ScopeSettings.h"

#include <algorithm>
#include <cmath>

namespace {
float Held(float value, float fallback, float low, float high) {
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, low, high);
}
}  // namespace

void ScopeStoredSettings::Sanitize() {
  const ScopeStoredSettings defaults;
  xMin = Held(xMin, defaults.xMin, kXLimitMin, kXLimitMax);
  xMax = Held(xMax, defaults.xMax, kXLimitMin, kXLimitMax);
  if (!(xMin < xMax - kMinXGap)) xMin = defaults.xMin, xMax = defaults.xMax;
  yMin = Held(yMin, defaults.yMin, -kYLimit, kYLimit);
  yMax = Held(yMax, defaults.yMax, -kYLimit, kYLimit);
  if (!(yMin < yMax - kMinYGap)) yMin = defaults.yMin, yMax = defaults.yMax;
  axesBrightness = Held(axesBrightness, defaults.axesBrightness, 0, 1);
  measureLow = Held(measureLow, defaults.measureLow, kXLimitMin, kXLimitMax);
  measureHigh = Held(measureHigh, defaults.measureHigh, kXLimitMin, kXLimitMax);
  // The level field's widest range (the sum and difference views).
  triggerValue = Held(triggerValue, defaults.triggerValue, -kYLimit, kYLimit);
  triggerHoldoff = Held(triggerHoldoff, defaults.triggerHoldoff, 0, kHoldoffMax);
}

void XYStoredSettings::Sanitize() {
  const XYStoredSettings defaults;
  xMin = Held(xMin, defaults.xMin, -kLimit, kLimit);
  xMax = Held(xMax, defaults.xMax, -kLimit, kLimit);
  if (!(xMin < xMax - kMinGap)) xMin = defaults.xMin, xMax = defaults.xMax;
  yMin = Held(yMin, defaults.yMin, -kLimit, kLimit);
  yMax = Held(yMax, defaults.yMax, -kLimit, kLimit);
  if (!(yMin < yMax - kMinGap)) yMin = defaults.yMin, yMax = defaults.yMax;
  axesBrightness = Held(axesBrightness, defaults.axesBrightness, 0, 1);
  persistenceLength = std::clamp(persistenceLength, 0, kLengthMax);
  persistenceDecay = Held(persistenceDecay, defaults.persistenceDecay, 0, 1);
  persistenceWarp = Held(persistenceWarp, defaults.persistenceWarp, -1, 1);
}
