// A reverb send or return level: a linear gain shown in decibels with one
// decimal ("-6.0", "-inf").
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValueReverbSendReturnFX : public ValuePreemptive {
 public:
  using ValuePreemptive::ValuePreemptive;

  UString TextOfValue(float v) override;
  // The text of the current value (the position is not used).
  UString FormatValue(float position) override;
};
