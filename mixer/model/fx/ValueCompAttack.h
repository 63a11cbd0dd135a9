// The compressor attack time, 10 to 100 ms.
#pragma once

#include "mixer/model/fx/ValuePreemptiveScaler.h"

class ValueCompAttack : public ValuePreemptiveScaler {
 public:
  ValueCompAttack(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);
};
