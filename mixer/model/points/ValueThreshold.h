// The compressor threshold, -48 to 0 dB, linear.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueThreshold : public ValuePreemptiveWithControlPoints {
 public:
  ValueThreshold(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
