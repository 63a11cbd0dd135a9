// The pairing switch of an input strip: MONO and STEREO side by side on
// "HalfButtons" (81 x 20), showing the strip's kInputIsStereoPair. A click
// writes 0 or 1 and commits; the strip enables it only on channels that can
// be paired. UI thread only.
#pragma once

#include "mixer/controls/views/RadioButtons.h"

class MonoStereoButtons : public RadioButtonsController {
 public:
  MonoStereoButtons();
  // Button 1 at exactly 1, button 0 at exactly 0; anything else keeps the
  // choice.
  void PositionChanged(Value* value, float position) override;
  // Leaves the Value's listeners and forgets it.
  void Unbind();
};
