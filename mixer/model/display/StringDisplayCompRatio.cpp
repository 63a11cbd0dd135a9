#include "mixer/model/display/StringDisplayCompRatio.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayCompRatio::Format(Value*, float v) {
  return FormatNumberText("%0.1f:1", double(v));
}
