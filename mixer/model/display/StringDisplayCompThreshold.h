// "%0.1f dB".
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayCompThreshold : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
