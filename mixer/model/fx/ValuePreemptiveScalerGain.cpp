#include "mixer/model/fx/ValuePreemptiveScalerGain.h"

#include "mixer/model/display/StringDisplayGain.h"

ValuePreemptiveScalerGain::ValuePreemptiveScalerGain(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, minimum, maximum) {
  SetStringDisplay(new StringDisplayGain);
}
