// A linear range holding a linear gain shown in decibels, shown by StringDisplayLinearGain.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValuePreemptiveScalerLinearGain : public ValuePreemptiveScaler {
 public:
  ValuePreemptiveScalerLinearGain(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
        float minimum, float maximum);
};
