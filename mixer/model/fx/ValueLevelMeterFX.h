// A meter reading of the effects mixer: the Value behaviour unchanged.
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValueLevelMeterFX : public ValuePreemptive {
 public:
  using ValuePreemptive::ValuePreemptive;
};
