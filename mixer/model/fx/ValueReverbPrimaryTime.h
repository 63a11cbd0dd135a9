// The reverb time in milliseconds, 100 to 60000 on a logarithmic law that
// puts 2000 ms at the middle of the control; shown as "500 ms" or
// "2.00 sec".
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"
#include "mixer/controls/LogControlScale.h"

class ValueReverbPrimaryTime : public ValuePreemptive {
 public:
  static constexpr float kMinimum = 100.0f;
  static constexpr float kMaximum = 60000.0f;
  static constexpr float kMiddle = 2000.0f;

  ValueReverbPrimaryTime(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix,
                         int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  UString TextOfValue(float v) override;
  // The text of the current value (the position is not used).
  UString FormatValue(float position) override;

 private:
  LogControlScale fScale;
};
