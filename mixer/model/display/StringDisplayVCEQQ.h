// "%.2f".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayVCEQQ : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
