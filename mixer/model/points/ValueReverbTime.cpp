#include "mixer/model/points/ValueReverbTime.h"

#include <algorithm>

#include "mixer/model/display/NumberFormat.h"

void ValueReverbTime::SetFromControl(float position, int, Sender sender) {
  SetFromControlPointsFirst(position, sender);
}

void ValueReverbTime::NotifyAll() { NotifyAllPointsFirst(); }

float ValueReverbTime::PositionFromValue(float v) {
  return float(std::clamp(double(v) / 100.0, 0.0, 1.0));
}

float ValueReverbTime::ValueFromPosition(float position) {
  return float(double(position) * 100.0);
}

UString ValueReverbTime::TextOfValue(float v) {
  return FormatIntegerText("%d%%", ClampedInt(double(v) + 0.5));
}

UString ValueReverbTime::FormatValue(float) { return TextOfValue(fValue); }
