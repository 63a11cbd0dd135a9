#include "mixer/model/legacy/ValueLegacyLevelMeter.h"

float ValueLegacyLevelMeter::PositionFromValue(float v) { return float(double(v) / 32768.0); }

float ValueLegacyLevelMeter::ValueFromPosition(float position) {
  return float(double(position) * 32768.0);
}
