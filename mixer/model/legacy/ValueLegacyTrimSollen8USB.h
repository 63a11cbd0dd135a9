// The input trim of the Sollen8 USB: as the legacy trim, but the hardware
// moves in steps of 3 dB, so positions and display numbers round down to a
// multiple of 3.
#pragma once

#include "mixer/model/legacy/ValueLegacyTrim.h"

class ValueLegacyTrimSollen8USB : public ValueLegacyTrim {
 public:
  static constexpr double kStep = 3.0;

  using ValueLegacyTrim::ValueLegacyTrim;

  float ValueFromPosition(float position) override;
  float DisplayToValue(float display) override;
};
