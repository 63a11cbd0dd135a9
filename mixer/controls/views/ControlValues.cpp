#include "mixer/controls/views/ControlValues.h"

#include "mixer/model/values/Value.h"

float CurrentPosition(Value& value) { return value.GetPositionFromHardware(); }

UString ValueText(Value& value) { return value.FormatValue(value.GetPositionFromHardware()); }

unsigned PositionIndex(float position) {
  if (!(position >= 0.0f)) return 0;
  if (position >= 1.0e9f) return 1000000000u;
  return static_cast<unsigned>(position);
}
