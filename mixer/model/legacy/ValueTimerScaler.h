// A legacy parameter on a linear range from its minimum to its maximum, not
// clamped; hardware reports are held off for two seconds after a change.
#pragma once

#include "mixer/model/values/ValueTimer.h"

class ValueTimerScaler : public ValueTimer {
 public:
  ValueTimerScaler(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum,
                   float maximum);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
