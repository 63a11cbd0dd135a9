#include "mixer/model/points/ValueQ.h"

#include <algorithm>
#include <cmath>

#include "mixer/model/display/StringDisplayVCEQQ.h"

ValueQ::ValueQ(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValuePreemptiveWithControlPoints(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = 1.0f;
  fDefault = 1.0f;
  SetStringDisplay(new StringDisplayVCEQQ);
}

namespace {

// The bottom of the range is the single-precision number nearest 0.01; the
// span is taken in double precision.
constexpr double kQMinimum = double(0.01f);
constexpr double kQSpan = 3.0 - kQMinimum;

}  // namespace

float ValueQ::PositionFromValue(float v) {
  return float(std::clamp((double(v) - kQMinimum) / kQSpan, 0.0, 1.0));
}

float ValueQ::ValueFromPosition(float position) {
  return float(double(position) * kQSpan + kQMinimum);
}
