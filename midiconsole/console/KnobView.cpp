#include "midiconsole/console/KnobView.h"

#include <algorithm>
#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta::MidiConsole {

namespace {

constexpr unsigned kKnobCables = 8;
// The six channel kinds and "System exclusive".
constexpr uint32_t kKnobKinds = 0x7F;

}  // namespace

KnobView::KnobView() {
  fEntry.SetFromHexText("80 3c 7f");
  fEntry.caption = GetLocalizedString("Note on").ToUTF8() + " -";
}

KnobView::~KnobView() {
  if (fKnobs) {
    fKnobs->RemoveDependent(this);
    RemoveProvider(fKnobs);
    ReleaseModel(fKnobs);
    fKnobs = nullptr;
  }
}

void KnobView::SetInterface(MidiInterfaceProvider* interface) {
  fKnobs = interface->GetKnobListProvider();
  if (fKnobs) {
    fKnobs->AddReference();
    fKnobs->AddDependent(this);
  }
  fKnobLabel.Setup(*this, GetLocalizedString("Knob"), 0, Rect{10, 14, 45, 10});
  AddSubView(fKnobMenu, 55, 10);
  fKnobMenu.SetFrameSize(110, 19);
  fKnobMenu.SetVisible(true);
  fStepsLabel.Setup(*this, GetLocalizedString("Steps Per Click"), 0, Rect{10, 50, 110, 10});
  fDefaultLabel.Setup(*this, GetLocalizedString("Default value"), 0, Rect{125, 50, 110, 10});
  fStepsBox.Setup(*this, Point{10, 60}, 0, 127, 60, false);
  fDefaultBox.Setup(*this, Point{125, 60}, 0, 127, 60, false);
  fMinimumLabel.Setup(*this, GetLocalizedString("Minimum value"), 0, Rect{10, 90, 110, 10});
  fMaximumLabel.Setup(*this, GetLocalizedString("Maximum value"), 0, Rect{125, 90, 110, 10});
  fMinimumBox.Setup(*this, Point{10, 100}, 0, 127, 60, false);
  fMaximumBox.Setup(*this, Point{125, 100}, 0, 127, 60, false);
  fEditor.Setup(*this, Rect{0, 130, GetFrameSize().width, 200}, this, true);
  // Until a knob is reported the editor shows the page's own message.
  fEditor.SetMessage(kKnobCables, fCable, kKnobKinds, &fEntry);
  fKnobMenu.RemoveAllItems();
  fKnobMenu.AddDependent(this);
  fStepsBox.AddDependent(this);
  fDefaultBox.AddDependent(this);
  fMinimumBox.AddDependent(this);
  fMaximumBox.AddDependent(this);
}

KnobProvider* KnobView::ShownKnob() const {
  if (!fKnobs || fKnobs->GetKnobCount() == 0) return nullptr;
  return fKnobMenu.GetSelectedValue();
}

void KnobView::KnobAdded(KnobProvider* knob) {
  char text[32];
  std::snprintf(text, sizeof text, "Knob %d", knob->GetKnobId() + 1);
  fKnobMenu.AddItem(UString(text, UString::kUTF8), knob);
  if (fKnobs && fKnobs->GetKnobCount() == 1) fKnobMenu.SelectValue(knob);
  ShowKnob();
}

void KnobView::KnobChanged(KnobProvider* knob) {
  if (fBusy) return;
  if (knob == ShownKnob()) ShowKnob();
}

void KnobView::MessageReceived(const void* sender, uint32_t) {
  if (sender == &fKnobMenu)
    ShowKnob();
  else if (sender == &fStepsBox || sender == &fDefaultBox || sender == &fMinimumBox || sender == &fMaximumBox)
    StoreKnob();
}

void KnobView::MessageEdited() {
  const MidiMsgEntry message = fEditor.GetMessage();
  if (message.bytes.size() > kMaxMessageBytes) {
    ShowWarningMessage(GetLocalizedString("knobmsgtobig"), GetLocalizedString("Invalid Message"));
    return;
  }
  fEntry = message;
  fCable = fEditor.GetCable();
  StoreKnob();
}

void KnobView::ShowKnob() {
  KnobProvider* knob = ShownKnob();
  if (!knob) return;
  ++fShowCount;
  fStepsBox.SetValue(knob->GetStepsPerClick());
  fDefaultBox.SetValue(knob->GetDefaultValue());
  fMinimumBox.SetValue(knob->GetMinimum());
  fMaximumBox.SetValue(knob->GetMaximum());
  const bool sysEx = knob->IsSysEx();
  for (View* v : {static_cast<View*>(&fStepsBox), static_cast<View*>(&fDefaultBox), static_cast<View*>(&fMinimumBox),
                  static_cast<View*>(&fMaximumBox), static_cast<View*>(&fStepsLabel), static_cast<View*>(&fDefaultLabel),
                  static_cast<View*>(&fMinimumLabel), static_cast<View*>(&fMaximumLabel)})
    v->SetVisible(!sysEx);
  if (sysEx) {
    uint8_t record[KnobProvider::kMaxSysExBytes + 2] = {};
    knob->GetSysExMessage(record);
    // A count beyond the record is read as far as the record goes.
    const size_t count = std::min<size_t>(record[0], KnobProvider::kMaxSysExBytes);
    fEntry.bytes.assign(1, 0xF0);
    fEntry.bytes.insert(fEntry.bytes.end(), record + 2, record + 2 + count);
    fEntry.bytes.push_back(0xF7);
    fCable = record[1];
  } else {
    uint8_t message[3] = {};
    knob->GetShortMessage(message);
    fCable = message[0];
    fEntry.bytes = {message[1], message[2], knob->GetMaximum()};
  }
  fEntry.RebuildHexText();
  fEditor.SetMessage(kKnobCables, fCable, kKnobKinds, &fEntry);
}

void KnobView::StoreKnob() {
  KnobProvider* knob = ShownKnob();
  if (!knob) return;
  fBusy = true;
  knob->SetMinimum(static_cast<uint8_t>(fMinimumBox.GetValue()));
  knob->SetMaximum(static_cast<uint8_t>(fMaximumBox.GetValue()));
  knob->SetDefaultValue(static_cast<uint8_t>(fDefaultBox.GetValue()));
  knob->SetStepsPerClick(static_cast<uint8_t>(fStepsBox.GetValue()));
  knob->SetSysExFlag(!fEntry.bytes.empty() && fEntry.bytes[0] == 0xF0);
  if (knob->IsSysEx()) {
    const size_t count = fEntry.bytes.size() >= 2 ? fEntry.bytes.size() - 2 : 0;
    knob->SetSysExMessage(static_cast<uint8_t>(count), fCable, fEntry.bytes.data() + 1);
  } else {
    knob->SetShortMessage(fCable, fEntry.bytes.empty() ? 0 : fEntry.bytes[0], fEntry.bytes.size() > 1 ? fEntry.bytes[1] : 0);
  }
  knob->SendKnob();
  fBusy = false;
  ShowKnob();
}

}  // namespace Orvanta::MidiConsole
