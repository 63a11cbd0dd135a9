// Milliseconds: "%0.0f ms" below 1000, else "%0.2f sec".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayTime : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
