// "%.1f Hz" below 1000, else "%.2f kHz".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayVCEQFreq : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
