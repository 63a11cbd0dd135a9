// The console's EQ band choice beside the strips (16 x 98 on
// "EQBandButtons"): entries 0-5 choose the band the strips' EQ thumbnails
// show, entry 6 shows the dynamics thumbnail instead. UI thread only.
#pragma once

#include "mixer/controls/views/RadioButtons.h"

class EQBandRadioButtons : public RadioButtons {
 public:
  static constexpr int kEntries = 7;
  EQBandRadioButtons();
};
