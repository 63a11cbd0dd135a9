// A meter of the older interfaces: the raw number 0 to 32768 as a fraction,
// not clamped and never held off.
#pragma once

#include "mixer/model/values/Value.h"

class ValueLegacyLevelMeter : public Value {
 public:
  using Value::Value;

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
