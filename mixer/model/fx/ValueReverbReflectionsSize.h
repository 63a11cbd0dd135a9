// The size of the reverb's early reflections, a linear range shown as a
// whole percentage.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValueReverbReflectionsSize : public ValuePreemptiveScaler {
 public:
  ValueReverbReflectionsSize(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
                             float minimum, float maximum);
};
