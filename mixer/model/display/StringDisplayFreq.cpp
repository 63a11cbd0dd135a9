#include "mixer/model/display/StringDisplayFreq.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayFreq::Format(Value*, float v) {
  if (v < 1000.0f) return FormatNumberText("%.1f Hz", double(v));
  return FormatNumberText("%.3f kHz", double(v) / 1000.0);
}
