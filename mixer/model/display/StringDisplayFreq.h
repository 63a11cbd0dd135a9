// "%.1f Hz" below 1000, else "%.3f kHz".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayFreq : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
