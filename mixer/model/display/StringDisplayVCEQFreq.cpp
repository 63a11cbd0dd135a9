#include "mixer/model/display/StringDisplayVCEQFreq.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayVCEQFreq::Format(Value*, float v) {
  if (v < 1000.0f) return FormatNumberText("%.1f Hz", double(v));
  return FormatNumberText("%.2f kHz", double(v) / 1000.0);
}
