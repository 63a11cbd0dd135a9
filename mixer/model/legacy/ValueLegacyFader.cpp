#include "mixer/model/legacy/ValueLegacyFader.h"

#include <algorithm>
#include <cmath>

#include "mixer/model/display/NumberFormat.h"

ValueLegacyFader::ValueLegacyFader(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : ValueTimer(device, id, surfaceKind, parameterBit, mix, channel) {
  fValue = float(kFullScale);
}

float ValueLegacyFader::PositionFromValue(float v) {
  const float clamped = std::clamp(v, 0.0f, float(kFullScale));
  return std::clamp(clamped / float(kFullScale), 0.0f, 1.0f);
}

float ValueLegacyFader::ValueFromPosition(float position) {
  uint32_t n = ClampedUnsigned(double(position) * kFullScale);
  if (n > kFullScale) n = kFullScale;
  return float(n & ~0xFFu);
}

UString ValueLegacyFader::FormatValue(float position) {
  return TextOfValue(ValueFromPosition(position));
}

UString ValueLegacyFader::TextOfValue(float v) {
  const int n = ClampedInt(double(v));
  // No raw number at or below 0 has a gain; its logarithm would not be a
  // number, so it reads as silence.
  const double d = n > 0 ? 40.0 * std::log10(double(n) / kFullScale) : -HUGE_VAL;
  UString text;
  if (d <= -90.0) {
    text = UString(u"-inf");
  } else if (std::fabs(d) < 0.1) {
    text = UString(u"0.0");
  } else if (std::fabs(d) < 40.0) {
    text = FormatNumberText("%+.1f", d);
  } else {
    text = FormatNumberText("%+.0f", d);
  }
  text += UString(u" dB");
  return text;
}
