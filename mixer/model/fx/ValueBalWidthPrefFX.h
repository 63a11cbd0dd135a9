// A two-state selector (balance or width) shown inverted: value 0 is the
// button on (position 1).
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValueBalWidthPrefFX : public ValuePreemptive {
 public:
  using ValuePreemptive::ValuePreemptive;

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
};
