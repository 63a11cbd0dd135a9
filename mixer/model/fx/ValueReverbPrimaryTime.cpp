#include "mixer/model/fx/ValueReverbPrimaryTime.h"

#include "mixer/model/display/StringDisplayTime.h"

ValueReverbPrimaryTime::ValueReverbPrimaryTime(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptive(device, id, surfaceKind, parameterBit, mix, channel),
      fScale(kMinimum, kMaximum, kMiddle, 0.1f, 0.01f) {
  fValue = 500.0f;
}

float ValueReverbPrimaryTime::PositionFromValue(float v) { return fScale.PositionOfValue(v); }

float ValueReverbPrimaryTime::ValueFromPosition(float position) {
  return fScale.ValueOfPosition(position);
}

UString ValueReverbPrimaryTime::TextOfValue(float v) { return StringDisplayTime().Format(this, v); }

UString ValueReverbPrimaryTime::FormatValue(float) { return TextOfValue(fValue); }
