#include "mixer/model/points/ValueGain.h"

#include <algorithm>
#include <cmath>

#include "mixer/model/display/StringDisplayVCEQGain.h"

ValueGain::ValueGain(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveWithControlPoints(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = 0.0f;
  fDefault = 0.0f;
  SetStringDisplay(new StringDisplayVCEQGain);
}

float ValueGain::PositionFromValue(float v) { return float((double(v) + 20.0) / 40.0); }

float ValueGain::ValueFromPosition(float position) {
  return float(double(position) * 40.0 - 20.0);
}
