#include "mixer/model/display/StringDisplayCompAttack.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayCompAttack::Format(Value*, float v) {
  return FormatNumberText("%0.0f ms", double(v));
}
