#include "mixer/model/display/StringDisplayVCEQGain.h"

#include "mixer/model/display/NumberFormat.h"

UString StringDisplayVCEQGain::Format(Value*, float v) {
  if (v >= 10.0f) return FormatNumberText("+%.1f dB", double(v));
  if (v > 0.0f) return FormatNumberText("+%.2f dB", double(v));
  return FormatNumberText("%.2f dB", double(v));
}
