#include "mixer/model/fx/ValuePanFX.h"

#include "mixer/model/device/Device.h"

uint32_t ValuePanFX::ParameterOfMode(int mode) {
  if (mode == kWidthMode) return kInputWidth;
  if (mode == kBalanceMode) return kInputBalance;
  return kInputPan;
}

void ValuePanFX::GetPosition(float* position, int* extra) {
  if (position) *position = PositionFromValue(fValue);
  if (extra) *extra = fPanMode;
}

void ValuePanFX::GetValueAndExtra(float* value, int* extra) {
  if (value) *value = fValue;
  if (extra) *extra = fPanMode;
}

void ValuePanFX::SetFromHardware(float v, int mode) {
  // A new mode moves the shown position as much as a new value does.
  const bool changed = StoreFromHardware(v);
  const bool modeChanged = mode != fPanMode;
  fPanMode = mode;
  if (changed || modeChanged) AnnounceHardwareReport();
}

void ValuePanFX::SetFromControl(float position, int flags, Sender sender) {
  const float v = ValueFromPosition(position);
  SetValue(v, flags, sender);
  GangIfAsked(WithParameter(fParamID, ParameterOfMode(fPanMode)), flags, v);
}

void ValuePanFX::SetFromDisplay(float display, int flags) {
  const float v = DisplayToValue(display);
  SetValue(v, flags, nullptr);
  GangIfAsked(WithParameter(fParamID, ParameterOfMode(fPanMode)), flags, v);
}

float ValuePanFX::DefaultPosition() { return fPanMode == kWidthMode ? 1.0f : 0.5f; }

void ValuePanFX::SetValue(float v, int flags, Sender sender) {
  ChangeValue(v, flags, sender, fPanMode);
}

void ValuePanFX::NotifyAll() { AnnounceAll(fPanMode); }

float ValuePanFX::PositionFromValue(float v) {
  if (fPanMode == kWidthMode) return v;
  return float((double(v) + 1.0) * 0.5);
}

float ValuePanFX::ValueFromPosition(float position) {
  if (fPanMode == kWidthMode) return position;
  return float(double(position) * 2.0 - 1.0);
}

float ValuePanFX::ValueToDisplay(float v) {
  if (fPanMode == kWidthMode) return float(double(v) * 128.0);
  return float((double(v) + 1.0) * 64.0);
}

float ValuePanFX::DisplayToValue(float display) {
  if (fPanMode == kWidthMode) return float(double(display) / 128.0);
  return float(double(display) * 2.0 / 128.0 - 1.0);
}
