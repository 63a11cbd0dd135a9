// The FireWire console's Convert page: the up-conversion sharpness knob and
// the SD de-interlacing menu, deleted with the page.
#pragma once

#include "framework/ui/View.h"
#include "videoconsole/controls/ViewList.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class DeinterlacingModeMenu;
class UpconvertSharpnessKnobBtn;

class ConvertPage : public View, public ViewList {
 public:
  ConvertPage(View& parent, const ConsoleVideoConfigPtr& config);
  ~ConvertPage() override;

  UpconvertSharpnessKnobBtn& GetSharpnessKnob() { return *fSharpness; }
  DeinterlacingModeMenu& GetDeinterlacingMenu() { return *fDeinterlacing; }

 private:
  UpconvertSharpnessKnobBtn* fSharpness;
  DeinterlacingModeMenu* fDeinterlacing;
};

}  // namespace Orvanta
