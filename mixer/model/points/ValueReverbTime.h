// A percentage multiplier of the reverb time, 0 to 100 % on the control
// ("50%"). Control points are told of a change before the listeners.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueReverbTime : public ValuePreemptiveWithControlPoints {
 public:
  using ValuePreemptiveWithControlPoints::ValuePreemptiveWithControlPoints;

  void SetFromControl(float position, int flags, Sender sender) override;
  void NotifyAll() override;
  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  UString TextOfValue(float v) override;
  // The text of the current value (the position is not used).
  UString FormatValue(float position) override;
};
