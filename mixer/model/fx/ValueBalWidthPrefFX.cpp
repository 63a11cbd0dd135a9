#include "mixer/model/fx/ValueBalWidthPrefFX.h"

float ValueBalWidthPrefFX::PositionFromValue(float v) { return v == 0.0f ? 1.0f : 0.0f; }

float ValueBalWidthPrefFX::ValueFromPosition(float position) {
  return position == 0.0f ? 1.0f : 0.0f;
}
