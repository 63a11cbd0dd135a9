#include "mixer/model/points/ValueRatio.h"

#include <algorithm>
#include <cmath>

#include "mixer/model/display/StringDisplayCompRatio.h"

ValueRatio::ValueRatio(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveWithControlPoints(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = 1.0f;
  fDefault = 1.0f;
  SetStringDisplay(new StringDisplayCompRatio);
}

float ValueRatio::PositionFromValue(float v) { return float((double(v) - 1.0) / 9.0); }

float ValueRatio::ValueFromPosition(float position) {
  return float(double(position) * 9.0 + 1.0);
}
