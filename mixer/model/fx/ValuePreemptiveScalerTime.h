// A linear range holding a time in milliseconds, shown by StringDisplayTime.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValuePreemptiveScalerTime : public ValuePreemptiveScaler {
 public:
  ValuePreemptiveScalerTime(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
        float minimum, float maximum);
};
