// "%0.1f:1".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayCompRatio : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
