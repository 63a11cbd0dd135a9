#include "mixer/model/fx/ValuePreemptiveScalerWidthInverting.h"

#include "mixer/model/display/StringDisplayWidthInverting.h"

ValuePreemptiveScalerWidthInverting::ValuePreemptiveScalerWidthInverting(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, minimum, maximum) {
  SetStringDisplay(new StringDisplayWidthInverting);
}
