// The compressor release time, 10 to 2000 ms.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValueCompRelease : public ValuePreemptiveScaler {
 public:
  ValueCompRelease(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);
};
