#include "mixer/model/points/ValueFreq.h"

#include <algorithm>
#include <cmath>

#include "mixer/model/display/StringDisplayVCEQFreq.h"

ValueFreq::ValueFreq(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveWithControlPoints(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = 500.0f;
  fDefault = 500.0f;
  SetStringDisplay(new StringDisplayVCEQFreq);
}

namespace {

// The law's constants, each logarithm rounded to single precision.
float Log20() { return std::log10(20.0f); }
float Factor() { return 1.0f / (std::log10(20000.0f) - Log20()); }

}  // namespace

float ValueFreq::PositionFromValue(float v) {
  const float e = Factor();
  const float position = std::log10(v) * e - e * Log20();
  // A NaN (a negative frequency) counts as the bottom of the range.
  if (!(position > 0.0f)) return 0.0f;
  return position >= 1.0f ? 1.0f : position;
}

float ValueFreq::ValueFromPosition(float position) {
  const float e = Factor();
  const float v = std::pow(10.0f, (position + e * Log20()) / e);
  if (!(v > 20.0f)) return 20.0f;
  return v >= 20000.0f ? 20000.0f : v;
}
