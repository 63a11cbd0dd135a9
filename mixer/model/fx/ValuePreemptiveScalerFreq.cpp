#include "mixer/model/fx/ValuePreemptiveScalerFreq.h"

#include "mixer/model/display/StringDisplayFreq.h"

ValuePreemptiveScalerFreq::ValuePreemptiveScalerFreq(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, minimum, maximum) {
  SetStringDisplay(new StringDisplayFreq);
}
