// An input trim of the older interfaces in whole decibels over the range the
// model's trim factory sets (minimum 0); control-surface numbers run from 64
// (minimum) to 255 (maximum); the text has no unit ("+26", "0").
#pragma once

#include "mixer/model/values/ValueTimer.h"

class ValueLegacyTrim : public ValueTimer {
 public:
  using ValueTimer::ValueTimer;

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  float ValueToDisplay(float v) override;
  float DisplayToValue(float display) override;
  UString TextOfValue(float v) override;

 protected:
  // The unrounded value of a position and of a display number.
  double LinearValueOfPosition(float position) const;
  double LinearValueOfDisplay(float display) const;
};
