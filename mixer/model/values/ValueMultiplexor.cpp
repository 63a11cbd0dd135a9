#include "mixer/model/values/ValueMultiplexor.h"

ValueMultiplexor::~ValueMultiplexor() { ClearSources(); }

void ValueMultiplexor::SetSources(Value* first, Value* second, Value* selector) {
  fFirst = first;
  fSecond = second;
  fSelector = selector;
  for (Value* source : {first, second, selector}) {
    if (source) source->AddListener(this);
  }
}

void ValueMultiplexor::ClearSources() {
  for (Value* source : {fFirst, fSecond, fSelector}) {
    if (source) source->RemoveListener(this);
  }
  fFirst = fSecond = fSelector = nullptr;
}

Value* ValueMultiplexor::Active() {
  if (!fSelector) return fFirst;
  return fSelector->GetPositionFromHardware() == 1.0f ? fSecond : fFirst;
}

float ValueMultiplexor::PositionFromValue(float v) {
  Value* active = Active();
  return active ? active->PositionFromValue(v) : v;
}

float ValueMultiplexor::ValueFromPosition(float position) {
  Value* active = Active();
  return active ? active->ValueFromPosition(position) : position;
}

float ValueMultiplexor::ValueToDisplay(float v) {
  Value* active = Active();
  return active ? active->ValueToDisplay(v) : v;
}

float ValueMultiplexor::DisplayToValue(float display) {
  Value* active = Active();
  return active ? active->DisplayToValue(display) : display;
}

void ValueMultiplexor::SetValue(float v, int flags, Sender sender) {
  RecordUndo(v);
  TrackSaved(v);
  fValue = v;
  NotifyControlSurfacesOfValue(v);
  NotifyValueListeners(v, 0, sender);
  // The active source tells its listeners, this multiplexor among them,
  // which then re-announces itself.
  if (Value* active = Active()) active->SetValue(v, 0, static_cast<Value*>(this));
  SendToCoreDevice(v, flags);
}

void ValueMultiplexor::PositionChanged(Value* changed, float) {
  if (changed && changed == fSelector) {
    if (Value* active = Active()) fValue = active->GetValue();
  } else if (changed && changed == Active()) {
    fValue = changed->GetValue();
  }
  NotifyAll();
}
