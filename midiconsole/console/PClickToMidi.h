// The "Click to MIDI" panel: a click at the pedal input becomes a note or
// a controller message; the panel sets the threshold and decay of the
// click, the kind, cable and channel of the message and its two data
// bytes.
#pragma once

#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/PedalPanel.h"
#include "midiconsole/console/Slider.h"

namespace Orvanta {

class PClickToMidi : public PedalPanel {
 public:
  void BuildControls() override;
  void Refresh() override;
  void MessageReceived(const void* sender, uint32_t message) override;

  Slider& ThresholdSlider() { return fThreshold; }
  Slider& DecaySlider() { return fDecay; }
  ComboMenu<unsigned long>& ConvertMenu() { return fConvert; }
  ComboMenu<unsigned long>& MergeMenu() { return fMerge; }
  ComboMenu<unsigned long>& ChannelMenu() { return fChannel; }
  Label& FirstValueLabel() { return fFirstValue; }
  Label& SecondValueLabel() { return fSecondValue; }
  NumericEditBox& PitchBox() { return fPitch; }
  NumericEditBox& VelocityBox() { return fVelocity; }

 private:
  Slider fThreshold, fDecay;
  Label fConvertLabel, fMergeLabel, fChannelLabel, fFirstValue, fSecondValue;
  ComboMenu<unsigned long> fConvert, fMerge, fChannel;
  NumericEditBox fPitch, fVelocity;
};

}  // namespace Orvanta
