#include "mixer/model/fx/ValuePreemptiveScalerTime.h"

#include "mixer/model/display/StringDisplayTime.h"

ValuePreemptiveScalerTime::ValuePreemptiveScalerTime(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, minimum, maximum) {
  SetStringDisplay(new StringDisplayTime);
}
