// "%0.2f dB" of a number already in decibels.
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayGain : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
