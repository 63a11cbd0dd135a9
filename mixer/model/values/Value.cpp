#include "mixer/model/values/Value.h"

#include <algorithm>

#include "framework/app/UndoItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/UStringItem.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/display/NumberFormat.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/values/UIControl.h"

Value::Value(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
    : fDevice(device),
      fSurfaceAddress(MakeSurfaceAddress(surfaceKind, parameterBit, mix, channel)),
      fParamID(id) {}

Value::~Value() { delete fStringDisplay; }

UString Value::DefaultNumberText(float v) { return FormatNumberText("%0.2f", double(v)); }

void Value::ApplyUndo(const Orvanta::UndoItem* item) {
  if (fKind == kTextKind) {
    fText = Orvanta::GetUndoItemText(item);
    SendTextToCoreDevice(fText);
    AnnounceToOSC(nullptr);
    NotifyControlSurfacesOfText(fText);
    NotifyTextListeners(fText, nullptr);
    return;
  }
  const auto* number = dynamic_cast<const Orvanta::NumberUndoItem*>(item);
  const float v = number ? number->GetValue() : 0.0f;
  TrackSaved(v);
  fValue = v;
  SendToCoreDevice(v, 0);
  NotifyAll();
}

void Value::GetPosition(float* position, int* extra) {
  if (position) *position = PositionFromValue(fValue);
  if (extra) *extra = 0;
}

float Value::GetPositionFromHardware() {
  if (!fReadOnDemand) return PositionFromValue(fValue);
  float v = 0.0f;
  if (fCoreDevice) fCoreDevice->GetParamValue(fParamID, v);
  return PositionFromValue(v);
}

void Value::SetFromControl(float position, int flags, Sender sender) {
  const float v = ValueFromPosition(position);
  SetValue(v, flags, sender);
  GangIfAsked(fParamID, flags, v);
}

float Value::DefaultPosition() { return PositionFromValue(GetDefault()); }

float Value::DisplayValue() { return ValueToDisplay(fValue); }

void Value::SetFromDisplay(float display, int flags) {
  const float v = DisplayToValue(display);
  SetValue(v, flags, nullptr);
  GangIfAsked(fParamID, flags, v);
}

void Value::SetFromControlNoGang(float position, Sender sender) {
  SetValue(ValueFromPosition(position), 0, sender);
}

float Value::GetValue() { return fValue; }

void Value::GetValueAndExtra(float* value, int*) {
  if (value) *value = fValue;
}

bool Value::StoreFromHardware(float v) {
  // A NaN on either side counts as a change.
  const bool changed = !fValid || !(v == fValue);
  TrackSaved(v);
  fValid = true;
  fValue = v;
  return changed;
}

void Value::AnnounceHardwareReport() {
  if (!fReportQuietly) AnnounceToOSC(nullptr);
}

void Value::SetFromHardware(float v, int) {
  if (StoreFromHardware(v)) AnnounceHardwareReport();
}

void Value::UpdateFromHardware(float v, int flags) { SetFromHardware(v, flags); }

void Value::UpdateFromHardwareQuietly(float v, int flags) {
  const bool quiet = fReportQuietly;
  fReportQuietly = true;
  UpdateFromHardware(v, flags);
  fReportQuietly = quiet;
}

void Value::UpdateFromHardwareAndNotify(float v, int flags) {
  UpdateFromHardwareQuietly(v, flags);
  NotifyAll();
}

void Value::SetFromHardwareAndNotify(float v, int flags) {
  const bool quiet = fReportQuietly;
  fReportQuietly = true;
  SetFromHardware(v, flags);
  fReportQuietly = quiet;
  NotifyAll();
}

void Value::SetDefault(float v) { fDefault = v; }

float Value::GetDefault() { return fDefault; }

bool Value::HasActiveListener() {
  return std::any_of(fListeners.begin(), fListeners.end(),
                     [](UIControl* control) { return control && control->IsActive(); });
}

void Value::NotifyAll() { AnnounceAll(0); }

void Value::AnnounceAll(int listenerFlags) {
  AnnounceToOSC(nullptr);
  if (fSurfaceAddress.IsMapped()) NotifyControlSurfacesOfValue(fValue);
  if (fListenerCount > 0) NotifyValueListeners(fValue, listenerFlags, nullptr);
}

UString Value::GetText() {
  if ((!fValid || fReadOnDemand) && fCoreDevice) {
    fCoreDevice->GetParamText(fParamID, fText);
    fValid = true;
  }
  return fText;
}

UString Value::FormatValue(float position) {
  if (fStringDisplay) return fStringDisplay->Format(this, fValue);
  return DefaultNumberText(position);
}

UString Value::TextOfValue(float v) {
  if (fStringDisplay) return fStringDisplay->Format(this, v);
  return DefaultNumberText(v);
}

float Value::PositionFromValue(float v) { return v; }
float Value::ValueFromPosition(float position) { return position; }
float Value::ValueToDisplay(float v) { return v; }
float Value::DisplayToValue(float display) { return display; }

void Value::SetValue(float v, int flags, Sender sender) { ChangeValue(v, flags, sender, 0); }

void Value::ChangeValue(float v, int flags, Sender sender, int listenerFlags) {
  RecordUndo(v);
  TrackSaved(v);
  fValue = v;
  AnnounceToOSC(sender);
  NotifyControlSurfacesOfValue(v);
  NotifyValueListeners(v, listenerFlags, sender);
  SendToCoreDevice(v, flags);
}

Value::ItemPtr Value::MakeItem() {
  if (!fStored) return nullptr;
  return Orvanta::DoubleItem::Create(fItemKey, double(fValue));
}

void Value::ApplyItem(const ItemPtr& item, bool force) {
  if (!item) return;
  if (item->GetType() == Orvanta::kDoubleType) {
    const auto number = Orvanta::ToDoubleItem(item);
    if (!number) return;
    const float v = float(number->GetValue());
    // A NaN on either side counts as a difference.
    if (!(v == fValue) || force) {
      RecordUndo(v);
      fValue = v;
      SendToCoreDevice(v, 0);
      NotifyAll();
    }
  } else if (item->GetType() == Orvanta::kUStringType) {
    const auto textItem = Orvanta::ToUStringItem(item);
    if (!textItem) return;
    const UString text = textItem->GetString();
    if (text != fText || force) {
      RecordTextUndo(text);
      fText = text;
      SendTextToCoreDevice(text);
      Broadcast();
    }
  }
}

void Value::AddListener(UIControl* control) {
  if (std::find(fListeners.begin(), fListeners.end(), control) == fListeners.end())
    fListeners.push_back(control);
  fListenerCount = int(fListeners.size());
}

void Value::RemoveListener(UIControl* control) {
  const auto it = std::find(fListeners.begin(), fListeners.end(), control);
  if (it != fListeners.end()) fListeners.erase(it);
  fListenerCount = int(fListeners.size());
}

void Value::SetStringDisplay(StringDisplay* display) {
  if (display == fStringDisplay) return;
  delete fStringDisplay;
  fStringDisplay = display;
}

void Value::SetString(const UString& text, Sender sender) {
  RecordTextUndo(text);
  fText = text;
  SendTextToCoreDevice(text);
  AnnounceToOSC(nullptr);
  NotifyControlSurfacesOfText(text);
  NotifyTextListeners(text, sender);
}

void Value::Broadcast() {
  AnnounceToOSC(nullptr);
  NotifyControlSurfacesOfText(fText);
  NotifyTextListeners(fText, nullptr);
}

int Value::CommitEdit() {
  // The core device's commit gives no answer; 0 tells the control that
  // nothing further needs doing.
  if (fCoreDevice) fCoreDevice->CommitEdit(true);
  return 0;
}

void Value::SetUndoListManager(UndoListManager* manager) {
  fUndoListManager = manager;
  if (Orvanta::UndoService* previous = GetUndoService()) previous->UnregisterTarget(this);
  Orvanta::UndoService* service = manager;
  SetUndoService(service);
  if (service) service->RegisterTarget(this);
}

void Value::SetInitialValue(float v) {
  fValue = v;
  fValid = true;
}

void Value::NotifyValueListeners(float v, int flags, Sender sender) {
  const float position = PositionFromValue(v);
  // A listener may add or remove listeners while it is told: the end is read
  // afresh at every step, and when the listener just told removed itself the
  // walk stays in place, so the one that moved up is not skipped.
  for (size_t i = 0; i < fListeners.size();) {
    UIControl* control = fListeners[i];
    if (control && static_cast<const void*>(control) != sender)
      control->ValueChanged(this, position, flags);
    if (i < fListeners.size() && fListeners[i] == control) ++i;
  }
}

void Value::NotifyTextListeners(const UString& text, Sender sender) {
  for (size_t i = 0; i < fListeners.size();) {
    UIControl* control = fListeners[i];
    if (control && static_cast<const void*>(control) != sender) control->TextChanged(this, text);
    if (i < fListeners.size() && fListeners[i] == control) ++i;
  }
}

namespace {

// The surface record of a value, or false when surfaces are not told.
bool SurfaceRecord(Device* device, PlugInHost* host, CoreDevice* core, ParamID id,
                   const SurfaceAddress& address, SurfaceAddress& record) {
  if (!host || !core || !device || !address.IsMapped() || !device->IsPrimaryParam(id))
    return false;
  record = MakeSurfaceAddress(address.fSurfaceKind, address.fParameterBit,
                              int32_t(device->MixToBus(uint32_t(address.fMix))),
                              int32_t(device->InputStripOfChannel(uint32_t(address.fChannel))));
  return true;
}

}  // namespace

void Value::NotifyControlSurfacesOfValue(float v) {
  SurfaceAddress record;
  if (SurfaceRecord(fDevice, fPlugInHost, fCoreDevice, fParamID, fSurfaceAddress, record))
    fPlugInHost->QueueValueChange(record, ValueToDisplay(v));
}

void Value::NotifyControlSurfacesOfText(const UString& text) {
  SurfaceAddress record;
  if (SurfaceRecord(fDevice, fPlugInHost, fCoreDevice, fParamID, fSurfaceAddress, record))
    fPlugInHost->QueueTextChange(record, text);
}

void Value::RecordUndo(float v) {
  if (fUndoName.IsEmpty()) return;
  auto* undoItem = new Orvanta::NumberUndoItem(fValue);
  auto* redoItem = new Orvanta::NumberUndoItem(v);
  if (fUndoListManager) fUndoListManager->BeginGroupedAction(fUndoName);
  PostUndoItem(undoItem, redoItem);
}

void Value::RecordTextUndo(const UString& text) {
  if (fUndoName.IsEmpty()) return;
  auto* undoItem = new Orvanta::TextUndoItem(fText);
  auto* redoItem = new Orvanta::TextUndoItem(text);
  if (fUndoListManager) fUndoListManager->BeginGroupedAction(fUndoName);
  PostUndoItem(undoItem, redoItem);
}

void Value::TrackSaved(float v) {
  if (!fStored || !fDevice) return;
  const bool wasSaved = fValue == fSavedValue;
  const bool willBeSaved = v == fSavedValue;
  if (wasSaved && !willBeSaved) {
    fDevice->ChangeCountStep(true);
  } else if (!wasSaved && willBeSaved) {
    fDevice->ChangeCountStep(false);
  }
}

void Value::AnnounceToOSC(Sender skip) {
  if (fDevice && fDevice->GetOSCServer()) fDevice->GetOSCServer()->ParameterChanged(fParamID, skip);
}

void Value::SendToCoreDevice(float v, int flags) {
  if (fCoreDevice) fCoreDevice->SetParamValue(fParamID, v, uint32_t(flags));
}

void Value::SendTextToCoreDevice(const UString& text) {
  if (fCoreDevice) fCoreDevice->SetParamText(fParamID, text);
}

void Value::GangIfAsked(ParamID id, int flags, float v) {
  if ((flags & kGangMask) && fDevice) fDevice->ApplyGang(id, flags, this, v);
}
