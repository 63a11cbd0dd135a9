#include "mixer/model/legacy/ValueTimerScaler.h"

ValueTimerScaler::ValueTimerScaler(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValueTimer(device, id, surfaceKind, parameterBit, mix, channel) {
  fMinimum = minimum;
  fMaximum = maximum;
}

float ValueTimerScaler::PositionFromValue(float v) {
  const double a = fMinimum, b = fMaximum;
  return float((double(v) - a) / (b - a));
}

float ValueTimerScaler::ValueFromPosition(float position) {
  const double a = fMinimum, b = fMaximum;
  return float(a + (b - a) * double(position));
}
