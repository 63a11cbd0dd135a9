// The panel of the expression pedal types ("Roland", "Korg"): the pedal
// sends controller messages; the panel sets their controller number, cable
// and channel, and the minimum and maximum values.
#pragma once

#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/PedalPanel.h"

namespace Orvanta {

class PExpression : public PedalPanel {
 public:
  void BuildControls() override;
  void Refresh() override;
  void MessageReceived(const void* sender, uint32_t message) override;

  ComboMenu<unsigned long>& MergeMenu() { return fMerge; }
  ComboMenu<unsigned long>& ChannelMenu() { return fChannel; }
  NumericEditBox& ControllerBox() { return fController; }
  NumericEditBox& MinimumBox() { return fMinimum; }
  NumericEditBox& MaximumBox() { return fMaximum; }
  bool IsOn() const { return fOn; }

 private:
  Label fMergeLabel, fChannelLabel, fControllerLabel, fMinimumLabel, fMaximumLabel;
  ComboMenu<unsigned long> fMerge, fChannel;
  NumericEditBox fController, fMinimum, fMaximum;
  bool fOn = false;
};

}  // namespace Orvanta
