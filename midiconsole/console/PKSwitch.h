// The "Footswitch" panel: the switch sends a short message with a down and
// an up velocity, or one SysEx message typed as hex text. The panel also
// sets the switch's polarity and the cable its messages are merged into.
#pragma once

#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/PedalPanel.h"
#include "midiconsole/console/TextEditBox.h"

namespace Orvanta {

class PKSwitch : public PedalPanel {
 public:
  void BuildControls() override;
  void Refresh() override;
  void MessageReceived(const void* sender, uint32_t message) override;

  ComboMenu<unsigned long>& MessageMenu() { return fMessage; }
  ComboMenu<unsigned long>& PolarityMenu() { return fPolarity; }
  ComboMenu<unsigned long>& MergeMenu() { return fMerge; }
  ComboMenu<unsigned long>& ChannelMenu() { return fChannel; }
  TextEditBox& SysExBox() { return fSysEx; }
  Label& DownLabel() { return fDownLabel; }
  Label& UpLabel() { return fUpLabel; }
  Label& ThirdLabel() { return fThird; }
  Label& ChannelLabel() { return fChannelLabel; }
  NumericEditBox& DownBox() { return fDown; }
  NumericEditBox& UpBox() { return fUp; }
  NumericEditBox& PitchBox() { return fPitch; }

 private:
  // The text box's message as the pedal's SysEx message, on the cable;
  // more data than the switch holds is refused with the warning box.
  void StoreSysEx(uint8_t cable);

  Label fMessageLabel, fPolarityLabel, fMergeLabel, fChannelLabel, fDownLabel, fUpLabel, fThird;
  ComboMenu<unsigned long> fMessage, fPolarity, fMerge, fChannel;
  TextEditBox fSysEx;
  NumericEditBox fDown, fUp, fPitch;
};

}  // namespace Orvanta
