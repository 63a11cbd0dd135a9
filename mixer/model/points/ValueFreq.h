// An EQ band frequency, 20 Hz to 20 kHz on a logarithmic law computed in
// single precision.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueFreq : public ValuePreemptiveWithControlPoints {
 public:
  ValueFreq(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
