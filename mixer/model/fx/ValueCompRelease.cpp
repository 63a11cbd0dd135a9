#include "mixer/model/fx/ValueCompRelease.h"

#include "mixer/model/display/StringDisplayCompRelease.h"

ValueCompRelease::ValueCompRelease(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, 10.0f, 2000.0f) {
  SetStringDisplay(new StringDisplayCompRelease);
}
