// "+%.1f dB" from 10, "+%.2f dB" above 0, "%.2f dB" otherwise.
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayVCEQGain : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
