#include "midiconsole/console/PedalView.h"

#include "framework/items/LocalizedString.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta {

namespace {

// Bit 4 of the key marks pedal B.
bool IsPedalB(PedalProvider* pedal) { return (pedal->GetPedalKey() & 0x10) != 0; }

}  // namespace

PedalView::~PedalView() {
  if (fPedals) {
    fPedals->RemoveDependent(this);
    RemoveProvider(fPedals);
    ReleaseModel(fPedals);
    fPedals = nullptr;
  }
}

void PedalView::SetInterface(MidiInterfaceProvider* interface) {
  fPedals = interface->GetPedalListProvider();
  if (fPedals) {
    fPedals->AddReference();
    fPedals->AddDependent(this);
  }
  fPedalLabel.Setup(*this, GetLocalizedString("Pedal"), 0, Rect{10, 14, 45, 10});
  AddSubView(fPedalMenu, 55, 10);
  fPedalMenu.SetFrameSize(110, 19);
  fPedalMenu.SetVisible(true);
  fTypeLabel.Setup(*this, GetLocalizedString("Pedal Type"), 0, Rect{10, 50, 110, 10});
  AddSubView(fTypeMenu, 10, 60);
  fTypeMenu.SetFrameSize(110, 19);
  fTypeMenu.SetVisible(true);
  const Size size = GetFrameSize();
  for (PedalPanel* panel : {static_cast<PedalPanel*>(&fExpression), static_cast<PedalPanel*>(&fClick),
                            static_cast<PedalPanel*>(&fSwitch)}) {
    AddSubView(*panel, 0, 90);
    panel->SetFrameSize(size);
    panel->BuildControls();
    panel->SetVisible(false);
  }
  fPedalMenu.AddDependent(this);
  fTypeMenu.AddDependent(this);
}

PedalMCVAVProvider* PedalView::SelectedPedal() const { return fPedalMenu.GetSelectedValue(); }

void PedalView::PedalAdded(PedalProvider* pedal) {
  // The second-type pedal has a page of its own.
  auto* avPedal = dynamic_cast<PedalMCVAVProvider*>(pedal);
  if (!avPedal) return;
  fPedalMenu.AddItem(GetLocalizedString(IsPedalB(avPedal) ? "Pedal B" : "Pedal A"), avPedal);
  // The first pedal reported is selected. The list itself may hold a pedal
  // whose curve table came ahead of its message, not yet reported.
  if (fPedalMenu.GetValues().size() == 1) {
    fPedalMenu.SelectValue(avPedal);
    MessageReceived(&fPedalMenu, 0);
  }
}

void PedalView::PedalChanged(PedalProvider*) {
  // Nothing to show before a pedal is selected.
  if (fPedalMenu.GetSelectedIndex() == 0) return;
  MessageReceived(&fPedalMenu, 0);
}

void PedalView::Show(PedalPanel* shown, PedalMCVAVProvider* pedal) {
  for (PedalPanel* panel : {static_cast<PedalPanel*>(&fExpression), static_cast<PedalPanel*>(&fClick),
                            static_cast<PedalPanel*>(&fSwitch)}) {
    if (panel == shown) continue;
    panel->SetVisible(false);
    panel->SetPedal(nullptr);
  }
  if (!shown) return;
  shown->SetPedal(pedal);
  shown->Refresh();
  shown->SetVisible(true);
}

void PedalView::MessageReceived(const void* sender, uint32_t) {
  if (!fPedals || fPedals->GetPedalCount() == 0) return;
  PedalMCVAVProvider* pedal = SelectedPedal();
  if (!pedal) return;
  if (sender == &fPedalMenu) {
    fTypeMenu.RemoveAllItems();
    fTypeMenu.AddItem(GetLocalizedString("Off"), kOff);
    fTypeMenu.AddItem(GetLocalizedString("Roland"), kRoland);
    fTypeMenu.AddItem(GetLocalizedString("Korg"), kKorg);
    if (IsPedalB(pedal))
      fTypeMenu.AddItem(GetLocalizedString("LRC"), kLrc);
    else
      fTypeMenu.AddItem(GetLocalizedString("Click to MIDI"), kClickToMidi);
    fTypeMenu.AddItem(GetLocalizedString("Footswitch"), kFootswitch);
    fTypeMenu.SelectValue(static_cast<unsigned long>(pedal->GetPedalMode()));
  }
  if (sender != &fPedalMenu && sender != &fTypeMenu) return;
  // A mode the menu does not offer stays as it is.
  const unsigned long mode = fTypeMenu.GetSelectedIndex() > 0 ? fTypeMenu.GetSelectedValue()
                                                               : static_cast<unsigned long>(pedal->GetPedalMode());
  if (static_cast<int>(mode) != pedal->GetPedalMode()) pedal->SetPedalMode(static_cast<int>(mode));
  switch (mode) {
    case kRoland:
    case kKorg:
      Show(&fExpression, pedal);
      break;
    case kClickToMidi:
      Show(&fClick, pedal);
      break;
    case kFootswitch:
      Show(&fSwitch, pedal);
      break;
    default:
      Show(nullptr, pedal);
      break;
  }
  pedal->SendPedal();
}

}  // namespace Orvanta
