// The switches of the console's talkback section: talk, listen and link in
// a large (37 x 37) and a small (37 x 24) picture, and the small circular
// check box of an output's master fader. Each is a two-state image-strip
// button bound to one Value (1 on, 0 off); the panel that owns it chooses
// latching or press-and-hold (fMomentary) and binds it. The behaviour is
// GeneralButtonController's; these classes choose picture, size and label.
// UI thread only.
#pragma once

#include "mixer/controls/views/ButtonView.h"

class TalkbackButton : public GeneralButtonController {
 public:
  TalkbackButton();
  ~TalkbackButton() override;
};
class ListenbackButton : public GeneralButtonController {
 public:
  ListenbackButton();
  ~ListenbackButton() override;
};
class LinkButtonLegacy : public GeneralButtonController {
 public:
  LinkButtonLegacy();
  ~LinkButtonLegacy() override;
};
class LinkButton : public GeneralButtonController {
 public:
  LinkButton();
  ~LinkButton() override;
};
class TalkbackButtonSmall : public GeneralButtonController {
 public:
  TalkbackButtonSmall();
  ~TalkbackButtonSmall() override;
};
class ListenbackButtonSmall : public GeneralButtonController {
 public:
  ListenbackButtonSmall();
  ~ListenbackButtonSmall() override;
};
class CircleCheckBox : public GeneralButtonController {
 public:
  CircleCheckBox();
  ~CircleCheckBox() override;
};
