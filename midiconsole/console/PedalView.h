// Model 3's pedal page: pedal A or B, its type, and the panel of that type
// (expression, click to MIDI or footswitch). Every choice is written to
// the pedal and sent to the interface at once.
#pragma once

#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/PClickToMidi.h"
#include "midiconsole/console/PExpression.h"
#include "midiconsole/console/PKSwitch.h"
#include "midiconsole/model/PedalProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class PedalView : public View, public PedalListProvider::Listener, public SimpleMessageListener {
 public:
  // The pedal modes of the type menu.
  static constexpr unsigned long kRoland = 0, kKorg = 1, kClickToMidi = 2, kLrc = 3, kFootswitch = 4, kOff = 5;

  ~PedalView() override;

  void SetInterface(MidiInterfaceProvider* interface);
  // The selected pedal, null before one is reported.
  PedalMCVAVProvider* SelectedPedal() const;

  ComboMenu<PedalMCVAVProvider*>& PedalMenu() { return fPedalMenu; }
  ComboMenu<unsigned long>& TypeMenu() { return fTypeMenu; }
  PExpression& ExpressionPanel() { return fExpression; }
  PClickToMidi& ClickPanel() { return fClick; }
  PKSwitch& FootswitchPanel() { return fSwitch; }

  void PedalAdded(PedalProvider* pedal) override;
  void PedalChanged(PedalProvider* pedal) override;
  void PedalCurveChanged(PedalProvider*) override {}
  void MessageReceived(const void* sender, uint32_t message) override;

 private:
  void Show(PedalPanel* panel, PedalMCVAVProvider* pedal);

  PedalListProvider* fPedals = nullptr;
  PExpression fExpression;
  PClickToMidi fClick;
  PKSwitch fSwitch;
  Label fPedalLabel, fTypeLabel;
  ComboMenu<PedalMCVAVProvider*> fPedalMenu;
  ComboMenu<unsigned long> fTypeMenu;
};

}  // namespace Orvanta
