#include "mixer/model/legacy/ValueLegacyTrimSollen8USB.h"

#include <cmath>

float ValueLegacyTrimSollen8USB::ValueFromPosition(float position) {
  return float(std::floor(LinearValueOfPosition(position) / kStep) * kStep);
}

float ValueLegacyTrimSollen8USB::DisplayToValue(float display) {
  return float(std::floor(LinearValueOfDisplay(display) / kStep) * kStep);
}
