// Model 3's "Pedals/Knobs" tab: the pedal page on the left and the knob
// page on the right, split by a vertical line.
#pragma once

#include "framework/ui/View.h"
#include "midiconsole/console/KnobView.h"
#include "midiconsole/console/PedalView.h"

class MidiInterfaceProvider;

namespace Orvanta {

class PedalAndKnobsView : public View {
 public:
  static constexpr float kHalfWidth = 233.5f;
  static constexpr float kHeight = 309;

  // Places and binds both pages.
  void SetInterface(MidiInterfaceProvider* interface);
  MidiConsole::KnobView& Knobs() { return fKnobs; }
  PedalView& Pedals() { return fPedals; }

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

 private:
  MidiConsole::KnobView fKnobs;
  PedalView fPedals;
};

}  // namespace Orvanta
