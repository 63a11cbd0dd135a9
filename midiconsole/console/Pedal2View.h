// The "Pedal" tab of models 5 and 6: the pedal's mode and polarity; in
// "Click to MIDI" the threshold, the decay and one message, in "Normal"
// the list of messages the interface sends when the pedal goes down or
// comes up. Every change is written to the pedal of the current base setup
// and sent at once; after the first reading the page's list is the master.
#pragma once

#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/EditMidiMsg.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/P2MsgList.h"
#include "midiconsole/console/SimpleUIButton.h"
#include "midiconsole/console/Slider.h"
#include "midiconsole/model/PedalProvider.h"
#include "midiconsole/model/TransportProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class Pedal2View : public View,
                   public TransportProvider::Listener,
                   public PedalListProvider::Listener,
                   public MidiMsgClient,
                   public SimpleMessageListener {
 public:
  static constexpr unsigned long kOff = 0, kClickToMidi = 1, kNormal = 2;
  static constexpr size_t kMaxEntries = 12;
  // The placeholder that fills the missing half of a down and up pair.
  static constexpr uint8_t kPlaceholder = 0xFE;

  ~Pedal2View() override;

  void SetInterface(MidiInterfaceProvider* interface);
  PedalType2Provider* GetPedal() const { return fPedal; }

  EditMidiMsg& Editor() { return fEditor; }
  P2MsgList& MessageList() { return fList; }
  Label& RemainingLabel() { return fRemaining; }
  Label& TypeLabel() { return fTypeLabel; }
  Label& NormallyLabel() { return fNormallyLabel; }
  ComboMenu<unsigned long>& TypeMenu() { return fTypeMenu; }
  ComboMenu<unsigned long>& NormallyMenu() { return fNormallyMenu; }
  Slider& ThresholdSlider() { return fThreshold; }
  Slider& DecaySlider() { return fDecay; }
  SimpleUIButton& AddButton() { return fAdd; }
  SimpleUIButton& RemoveButton() { return fRemove; }

  // TransportProvider::Listener
  void VersionsChanged(uint32_t version, uint32_t networkVersion) override;
  // PedalListProvider::Listener
  void PedalAdded(PedalProvider* pedal) override;
  void PedalChanged(PedalProvider* pedal) override;
  void PedalCurveChanged(PedalProvider*) override {}
  void MessageEdited() override;
  void MessageReceived(const void* sender, uint32_t message) override;

 private:
  void BuildTypeMenu();
  void ShowMode();
  void WriteToPedal();
  void ShowRemaining();
  void EnableAdd();

  EditMidiMsg fEditor;
  P2MsgList fList;
  PedalListProvider* fPedals = nullptr;
  TransportProvider* fTransport = nullptr;
  PedalType2Provider* fPedal = nullptr;
  Label fRemaining, fTypeLabel, fNormallyLabel;
  ComboMenu<unsigned long> fTypeMenu, fNormallyMenu;
  Slider fThreshold, fDecay;
  SimpleUIButton fAdd, fRemove;
  uint32_t fVersion = 0;
  bool fHaveVersion = false;
};

}  // namespace Orvanta
