#include "mixer/model/legacy/ValueLegacyBusAssign.h"

ValueLegacyBusAssign::ValueLegacyBusAssign(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValueTimer(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = -1.0f;  // not yet reported
}

float ValueLegacyBusAssign::PositionFromValue(float v) {
  return v == 0.0f ? kNoOutputPosition : v;
}

float ValueLegacyBusAssign::ValueFromPosition(float position) {
  return position == kNoOutputPosition ? 0.0f : position;
}
