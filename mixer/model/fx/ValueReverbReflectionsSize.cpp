#include "mixer/model/fx/ValueReverbReflectionsSize.h"

#include "mixer/model/display/StringDisplayPrintf.h"

ValueReverbReflectionsSize::ValueReverbReflectionsSize(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveScaler(device, id, surfaceKind, parameterBit, mix, channel, minimum, maximum) {
  SetStringDisplay(new StringDisplayPrintf(UString(u"%0.0f%%")));
}
