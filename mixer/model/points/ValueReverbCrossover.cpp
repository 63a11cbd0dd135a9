#include "mixer/model/points/ValueReverbCrossover.h"

#include <cmath>

#include "mixer/model/display/StringDisplayFreq.h"

ValueReverbCrossover::ValueReverbCrossover(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, float minimum, float maximum)
    : ValuePreemptiveWithControlPoints(device, id, surfaceKind, parameterBit, mix, channel) {
  fMinimum = minimum;
  fMaximum = maximum;
}

void ValueReverbCrossover::SetFromControl(float position, int, Sender sender) {
  SetFromControlPointsFirst(position, sender);
}

void ValueReverbCrossover::NotifyAll() { NotifyAllPointsFirst(); }

float ValueReverbCrossover::PositionFromValue(float v) {
  const float low = std::log10(fMinimum);
  const float position = (std::log10(v) - low) / (std::log10(fMaximum) - low);
  if (!(position > 0.0f)) return 0.0f;
  return position >= 1.0f ? 1.0f : position;
}

float ValueReverbCrossover::ValueFromPosition(float position) {
  const float low = std::log10(fMinimum);
  const float v = std::pow(10.0f, position * (std::log10(fMaximum) - low) + low);
  if (!(v > fMinimum)) return fMinimum;
  return v >= fMaximum ? fMaximum : v;
}

UString ValueReverbCrossover::TextOfValue(float v) { return StringDisplayFreq().Format(this, v); }

UString ValueReverbCrossover::FormatValue(float) { return TextOfValue(fValue); }
