// A crossover frequency of the reverb between its minimum and maximum, on a
// logarithmic law in single precision ("999.0 Hz", "1.000 kHz"). Control
// points are told of a change before the listeners.
#pragma once

#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

class ValueReverbCrossover : public ValuePreemptiveWithControlPoints {
 public:
  ValueReverbCrossover(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
                       float minimum, float maximum);

  void SetFromControl(float position, int flags, Sender sender) override;
  void NotifyAll() override;
  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  UString TextOfValue(float v) override;
  // The text of the current value (the position is not used).
  UString FormatValue(float position) override;
};
