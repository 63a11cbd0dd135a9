#include "mixer/model/display/StringDisplayTime.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayTime::Format(Value*, float v) {
  if (v < 1000.0f) return FormatNumberText("%0.0f ms", double(v));
  return FormatNumberText("%0.2f sec", double(v) / 1000.0);
}
