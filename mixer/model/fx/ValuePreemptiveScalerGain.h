// A linear range holding a gain in decibels, shown by StringDisplayGain.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValuePreemptiveScalerGain : public ValuePreemptiveScaler {
 public:
  ValuePreemptiveScalerGain(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
        float minimum, float maximum);
};
