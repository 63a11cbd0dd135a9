#include "mixer/model/display/StringDisplayGain.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayGain::Format(Value*, float v) {
  return FormatNumberText("%0.2f dB", double(v));
}
