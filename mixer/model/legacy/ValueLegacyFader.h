// A fader of the older interfaces: the raw hardware number 0 to 32768
// (full scale, 0 dB), reached in steps of 256, on the law
// d = 40 log10(n / 32768) ("0.0 dB", "-12.0 dB", "-84 dB", "-inf dB").
#pragma once

#include "mixer/model/values/ValueTimer.h"

class ValueLegacyFader : public ValueTimer {
 public:
  static constexpr uint32_t kFullScale = 32768;

  ValueLegacyFader(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  // The text of the value the position stands for.
  UString FormatValue(float position) override;
  UString TextOfValue(float v) override;
};
