// The base of the effects-mixer Values: a Value whose changes the console
// makes at once, without waiting for the hardware. It adds nothing to Value.
#pragma once

#include "mixer/model/values/Value.h"

class ValuePreemptive : public Value {
 public:
  using Value::Value;
  ~ValuePreemptive() override;
};
