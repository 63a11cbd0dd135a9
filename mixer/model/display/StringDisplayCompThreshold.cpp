#include "mixer/model/display/StringDisplayCompThreshold.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayCompThreshold::Format(Value*, float v) {
  return FormatNumberText("%0.1f dB", double(v));
}
