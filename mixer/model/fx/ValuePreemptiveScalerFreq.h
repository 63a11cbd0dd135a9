// A linear range holding a frequency in hertz, shown by StringDisplayFreq.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValuePreemptiveScalerFreq : public ValuePreemptiveScaler {
 public:
  ValuePreemptiveScalerFreq(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
        float minimum, float maximum);
};
