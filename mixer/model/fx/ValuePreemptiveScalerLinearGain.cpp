#include "mixer/model/fx/ValuePreemptiveScalerLinearGain.h"

#include "mixer/model/display/StringDisplayLinearGain.h"

ValuePreemptiveScalerLinearGain::ValuePreemptiveScalerLinearGain(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, minimum, maximum) {
  SetStringDisplay(new StringDisplayLinearGain);
}
