#include "mixer/model/fx/ValuePreemptiveScaler.h"

ValuePreemptiveScaler::ValuePreemptiveScaler(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptive(device, id, surfaceKind, parameterBit, mix, channel) {
  fMinimum = minimum;
  fMaximum = maximum;
}

float ValuePreemptiveScaler::PositionFromValue(float v) {
  const double a = fMinimum, b = fMaximum;
  return float((double(v) - a) / (b - a));
}

float ValuePreemptiveScaler::ValueFromPosition(float position) {
  const double a = fMinimum, b = fMaximum;
  return float((b - a) * double(position) + a);
}
