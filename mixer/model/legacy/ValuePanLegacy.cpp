#include "mixer/model/legacy/ValuePanLegacy.h"

#include <cmath>

#include "mixer/model/display/NumberFormat.h"

ValuePanLegacy::ValuePanLegacy(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel, bool widthIsCentred)
    : ValueTimer(device, id, surfaceKind, parameterBit, mix, channel), fWidthIsCentred(widthIsCentred) {
  fValue = -1.0f;  // not yet reported
  fDefault = 64.0f;
}

void ValuePanLegacy::GetPosition(float* position, int* extra) {
  if (position) *position = PositionFromValue(fValue);
  if (extra) *extra = fPanMode;
}

void ValuePanLegacy::GetValueAndExtra(float* value, int* extra) {
  if (value) *value = fValue;
  if (extra) *extra = fPanMode;
}

void ValuePanLegacy::SetFromHardware(float v, int mode) {
  // A new mode moves the shown position as much as a new value does.
  const bool changed = StoreFromHardware(v);
  const bool modeChanged = mode != fPanMode;
  fPanMode = mode;
  if (changed || modeChanged) AnnounceHardwareReport();
}

float ValuePanLegacy::GetDefault() { return IsUncentredWidth() ? 128.0f : 64.0f; }

void ValuePanLegacy::SetValue(float v, int flags, Sender sender) {
  StartHold();
  ChangeValue(v, flags, sender, fPanMode);
}

void ValuePanLegacy::NotifyAll() { AnnounceAll(fPanMode); }

float ValuePanLegacy::PositionFromValue(float v) { return float(double(v) / 128.0); }

float ValuePanLegacy::ValueFromPosition(float position) {
  return std::trunc(float(double(position) * 128.0));
}

UString ValuePanLegacy::CentredText(int n) {
  if (n > 0) return FormatIntegerText("+%d", n);
  return FormatIntegerText("%d", n);
}

UString ValuePanLegacy::FormatValue(float position) {
  const double scaled = double(position) * 128.0;
  if (IsUncentredWidth()) return FormatIntegerText("%d", ClampedInt(scaled));
  return CentredText(ClampedInt(scaled - 64.0));
}

UString ValuePanLegacy::TextOfValue(float v) {
  const double whole = std::trunc(double(v));
  if (IsUncentredWidth()) return FormatIntegerText("%d", ClampedInt(whole));
  return CentredText(ClampedInt(whole - 64.0));
}
