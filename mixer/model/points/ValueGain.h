// An EQ band gain, -20 to +20 dB, linear and not clamped.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueGain : public ValuePreemptiveWithControlPoints {
 public:
  ValueGain(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
