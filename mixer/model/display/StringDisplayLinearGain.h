// The decibel text of a linear gain followed by " dB" ("-6.0 dB", "-inf dB").
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayLinearGain : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
