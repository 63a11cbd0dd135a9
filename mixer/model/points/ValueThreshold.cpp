#include "mixer/model/points/ValueThreshold.h"

#include <algorithm>
#include <cmath>

#include "mixer/model/display/StringDisplayCompThreshold.h"

ValueThreshold::ValueThreshold(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveWithControlPoints(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = 0.0f;
  fDefault = 0.0f;
  SetStringDisplay(new StringDisplayCompThreshold);
}

float ValueThreshold::PositionFromValue(float v) {
  return float(std::clamp((double(v) + 48.0) / 48.0, 0.0, 1.0));
}

float ValueThreshold::ValueFromPosition(float position) {
  return float(double(position) * 48.0 - 48.0);
}
