// The tuner window's images, text styles and small classes: the icon
// registry cut from the tuner's picture strips, the label and readout
// styles, the label factory, the blue channel check box and the on-state
// test of its channel controls. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"
#include "mixer/controls/views/ButtonView.h"

class CGIconSet;
class TextView;
namespace Orvanta {
class View;
}

struct ATSUTunerStyle {
  float fSize;
  float fRed, fGreen, fBlue, fAlpha;
  int32_t fStyle;
  Orvanta::Color Colour() const { return Orvanta::Color{fRed, fGreen, fBlue, fAlpha}; }
};

// Icon sets: 0 glare, 1 logo, 3 note letters, 4 sharp/flat, 5 octave
// digits, 6 the reference meter's track. Empty for any other id or a
// missing picture.
std::shared_ptr<CGIconSet> GetTunerIconSet(int32_t id);
std::shared_ptr<ATSUTunerStyle> GetTunerLabelStyle();
std::shared_ptr<ATSUTunerStyle> GetTunerReadoutStyle();

// A visible TextView in the parent at the frame with the style's size and
// colour; alignment 1 left, 2 centred, 3 right. The caller owns it.
std::unique_ptr<TextView> MakeTunerLabel(const UString& text, const Orvanta::Rect& frame, Orvanta::View& parent,
                                         int alignment, const ATSUTunerStyle& style);

// The lit states of a two-state button: 1, 3 and 5.
bool IsOnState(int32_t state);

// The 21 x 21 channel check box of the tuner, drawn from "BlueCheckBox".
class BlueCheckBox : public GeneralButtonController {
 public:
  BlueCheckBox();
};
