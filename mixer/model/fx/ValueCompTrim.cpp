#include "mixer/model/fx/ValueCompTrim.h"

#include "mixer/model/display/StringDisplayCompTrim.h"

ValueCompTrim::ValueCompTrim(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, -6.0f, 0.0f) {
  SetStringDisplay(new StringDisplayCompTrim);
}
