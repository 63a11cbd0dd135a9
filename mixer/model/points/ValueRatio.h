// The compressor ratio, 1 to 10, linear and not clamped.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueRatio : public ValuePreemptiveWithControlPoints {
 public:
  ValueRatio(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
