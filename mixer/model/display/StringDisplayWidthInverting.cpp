#include "mixer/model/display/StringDisplayWidthInverting.h"

#include "framework/items/LocalizedString.h"
#include "mixer/model/display/NumberFormat.h"

namespace {

// The integer part of a product that may lie beyond the int range.
int WholePercent(double x) {
  if (x >= 2147483647.0) return 2147483647;
  return int(x);
}

}  // namespace

UString StringDisplayWidthInverting::Format(Value*, float v) {
  const float kMonoBound = 0.005f;
  if (v == -1.0f) return Orvanta::GetLocalizedString("SWAPPED");
  if (v < -kMonoBound) {
    UString text = FormatIntegerText("%d%%", WholePercent(double(v) * -100.0 + 0.5));
    text += UString(u" ");
    text += Orvanta::GetLocalizedString("SWAPPED");
    return text;
  }
  if (v < kMonoBound) return Orvanta::GetLocalizedString("MONO");
  if (v < 1.0f) return FormatIntegerText("%d%%", WholePercent(double(v) * 100.0 + 0.5));
  if (v == 1.0f) return Orvanta::GetLocalizedString("STEREO");
  return UString();
}
