#include "mixer/model/display/StringDisplayCompTrim.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayCompTrim::Format(Value*, float v) {
  return FormatNumberText("%0.1f dB", double(v));
}
