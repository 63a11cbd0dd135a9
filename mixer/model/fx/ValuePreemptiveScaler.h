// A linear range from the minimum a to the maximum b: position = (v − a) /
// (b − a) and back, not clamped, so a value outside the range gives a
// position outside 0 to 1. Display numbers are the values themselves.
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValuePreemptiveScaler : public ValuePreemptive {
 public:
  ValuePreemptiveScaler(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
                        float minimum, float maximum);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
