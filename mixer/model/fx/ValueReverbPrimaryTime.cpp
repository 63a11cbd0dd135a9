#include "mixer/model/fx/ValueReverbPrimaryTime.h"

#include "mixer/model/display/StringDisplayTime.h"

ValueReverbPrimaryTime::ValueReverbPrimaryTime(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptive(device, id, surfaceKind, parameterBit, mix, channel),
      fScale(kMinimum, kMaximum, kMiddle, 0.1, 0.01) {
  fValue = 500.0f;
}

float ValueReverbPrimaryTime::PositionFromValue(float v) {
  return static_cast<float>(fScale.ValueToPosition(v));
}

float ValueReverbPrimaryTime::ValueFromPosition(float position) {
  return static_cast<float>(fScale.PositionToValue(position));
}

UString ValueReverbPrimaryTime::TextOfValue(float v) { return StringDisplayTime().Format(this, v); }

UString ValueReverbPrimaryTime::FormatValue(float) { return TextOfValue(fValue); }
