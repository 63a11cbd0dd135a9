// A fader of the effects mixer holding a linear gain on a square law:
// position = sqrt(v), control-surface number = sqrt(v) * 32768; shown in
// decibels.
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValueFaderFX : public ValuePreemptive {
 public:
  static constexpr double kDisplayScale = 32768.0;

  ValueFaderFX(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix,
               int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  float ValueToDisplay(float v) override;
  float DisplayToValue(float display) override;
};
