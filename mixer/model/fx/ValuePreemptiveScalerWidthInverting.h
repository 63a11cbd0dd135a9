// A linear range holding a stereo width from -1 (swapped) to +1, shown by StringDisplayWidthInverting.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValuePreemptiveScalerWidthInverting : public ValuePreemptiveScaler {
 public:
  ValuePreemptiveScalerWidthInverting(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
        float minimum, float maximum);
};
