// The compressor make-up trim, -6 to 0 dB.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValueCompTrim : public ValuePreemptiveScaler {
 public:
  ValueCompTrim(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);
};
