// A stereo width from −1 (left and right exchanged) through 0 (mono) to +1
// (full stereo): the localised words "SWAPPED", "MONO" and "STEREO", or a
// percentage.
#pragma once

#include "mixer/model/values/Value.h"

class StringDisplayWidthInverting : public Value::StringDisplay {
 public:
  UString Format(Value* value, float v) override;
};
