// The knob page of model 3: one knob at a time, its steps per click, its
// default, minimum and maximum values and the message it sends (a channel
// message whose value byte is the knob's position, or a SysEx message).
// Every change is written into the knob and sent to the interface at once.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/EditMidiMsg.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/model/KnobListProvider.h"

class MidiInterfaceProvider;

// In a namespace of its own: the video console's library, linked into the
// same programs, has an Orvanta::KnobView of another kind.
namespace Orvanta::MidiConsole {

class KnobView : public View, public KnobListProvider::Listener, public MidiMsgClient, public SimpleMessageListener {
 public:
  // The longest message a knob sends, F0 and F7 included.
  static constexpr size_t kMaxMessageBytes = 28;

  KnobView();
  ~KnobView() override;

  void SetInterface(MidiInterfaceProvider* interface);
  // The knob shown, null before the first is reported.
  KnobProvider* ShownKnob() const;
  void ShowKnob();
  void StoreKnob();

  ComboMenu<KnobProvider*>& KnobMenu() { return fKnobMenu; }
  NumericEditBox& StepsBox() { return fStepsBox; }
  NumericEditBox& DefaultBox() { return fDefaultBox; }
  NumericEditBox& MinimumBox() { return fMinimumBox; }
  NumericEditBox& MaximumBox() { return fMaximumBox; }
  Label& StepsLabel() { return fStepsLabel; }
  EditMidiMsg& Editor() { return fEditor; }
  const MidiMsgEntry& Entry() const { return fEntry; }
  uint8_t GetCable() const { return fCable; }
  // How often the page has shown a knob (each ShowKnob that found one).
  int ShowCount() const { return fShowCount; }

  void KnobAdded(KnobProvider* knob) override;
  void KnobChanged(KnobProvider* knob) override;
  void MessageEdited() override;
  void MessageReceived(const void* sender, uint32_t message) override;

 private:
  KnobListProvider* fKnobs = nullptr;
  MidiMsgEntry fEntry;
  uint8_t fCable = 0;
  Label fKnobLabel, fStepsLabel, fDefaultLabel, fMinimumLabel, fMaximumLabel;
  ComboMenu<KnobProvider*> fKnobMenu;
  NumericEditBox fStepsBox, fDefaultBox, fMinimumBox, fMaximumBox;
  EditMidiMsg fEditor;
  bool fBusy = false;
  int fShowCount = 0;
};

}  // namespace Orvanta::MidiConsole
