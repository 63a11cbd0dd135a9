// The four small image buttons of the OSC configuration window's rows, cut
// from "OSCButtons" (21 x 21 cells: column 0 the normal look, column 21 the
// pressed one; rows plus, minus, synchronize, link off, link on). Plus,
// minus and synchronize are momentary and report their release as state 0;
// the link button toggles and shows the link-on cell while lit.
#pragma once

#include "mixer/controls/views/ButtonView.h"

class OSCPlusButton : public GeneralButtonController {
 public:
  OSCPlusButton();
};

class OSCMinusButton : public GeneralButtonController {
 public:
  OSCMinusButton();
};

class OSCSyncButton : public GeneralButtonController {
 public:
  OSCSyncButton();
};

class OSCLinkButton : public GeneralButtonController {
 public:
  OSCLinkButton();
};

// The ten source rectangles of a button whose off look lies in row `off`
// and lit look in row `on` of the strip (pressed looks in column 21).
ButtonImageRects OSCButtonRects(float off, float on);
