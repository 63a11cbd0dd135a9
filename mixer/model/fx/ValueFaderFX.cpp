#include "mixer/model/fx/ValueFaderFX.h"

#include <cmath>

#include "mixer/model/display/StringDisplayLinearGain.h"

ValueFaderFX::ValueFaderFX(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptive(device, id, surfaceKind, parameterBit, mix, channel) {
  SetStringDisplay(new StringDisplayLinearGain);
}

float ValueFaderFX::PositionFromValue(float v) { return float(std::sqrt(double(v))); }

float ValueFaderFX::ValueFromPosition(float position) {
  const double p = position;
  return float(p * p);
}

float ValueFaderFX::ValueToDisplay(float v) {
  return float(std::sqrt(double(v)) * kDisplayScale);
}

float ValueFaderFX::DisplayToValue(float display) {
  const double d = double(display) / kDisplayScale;
  return float(d * d);
}
