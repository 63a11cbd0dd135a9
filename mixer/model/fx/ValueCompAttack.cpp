#include "mixer/model/fx/ValueCompAttack.h"

#include "mixer/model/display/StringDisplayCompAttack.h"

ValueCompAttack::ValueCompAttack(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, 10.0f, 100.0f) {
  SetStringDisplay(new StringDisplayCompAttack);
}
