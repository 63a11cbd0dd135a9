// An input trim of the effects mixer over the range its creator sets (the
// model's trim range): linear positions that snap to exactly 0 dB near it,
// control-surface numbers from 64 (minimum) to 255 (maximum), and whole
// decibels as text ("+12", "0", "-6").
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValueTrimFX : public ValuePreemptive {
 public:
  // Results of ValueFromPosition this close to 0 become exactly 0.
  static constexpr float kZeroSnap = 3.0e-5f;

  using ValuePreemptive::ValuePreemptive;

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  float ValueToDisplay(float v) override;
  float DisplayToValue(float display) override;
  UString TextOfValue(float v) override;
};
