// "%0.0f ms".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayCompAttack : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
