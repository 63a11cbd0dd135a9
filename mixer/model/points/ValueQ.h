// An EQ band Q, 0.01 to 3, linear.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueQ : public ValuePreemptiveWithControlPoints {
 public:
  ValueQ(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
