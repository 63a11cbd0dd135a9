// The output pair a legacy mix bus is sent to. Its "position" is an output
// number, not a fraction: value 0 (no output) is shown as 255.
#pragma once

#include "mixer/model/values/ValueTimer.h"

class ValueLegacyBusAssign : public ValueTimer {
 public:
  static constexpr float kNoOutputPosition = 255.0f;

  ValueLegacyBusAssign(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
