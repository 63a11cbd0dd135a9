#include "mixer/pages/talkback/TalkbackButtons.h"

#include "mixer/pages/UIImageNames.h"

namespace {
constexpr int kCircleCheckBoxImage = 36;
constexpr int kLinkButtonImage = 75;
constexpr int kTalkbackButtonImage = 125;

// A six-cell strip of w x h pictures with the label box and its pressed
// form one pixel right and down.
ButtonImageRects Labelled(float w, float h, float labelY) {
  ButtonImageRects rects = ButtonImageRects::Row(w, h, 0);
  rects.r[8] = Orvanta::Rect{4, labelY, 25, 8};
  rects.r[9] = Orvanta::Rect{5, labelY + 1, 25, 8};
  return rects;
}

ButtonImageRects Large() { return Labelled(37, 37, 13); }
ButtonImageRects Small() { return Labelled(37, 24, 7); }

// The check box's strip has an off and an on cell that serve the pressed
// and disabled looks too.
ButtonImageRects Circle() {
  ButtonImageRects rects;
  rects.r[0] = rects.r[1] = rects.r[8] = rects.r[9] = Orvanta::Rect{0, 0, 10, 10};
  for (int s = 0; s < 6; ++s) rects.r[s + 2] = Orvanta::Rect{(s % 2) * 10.0f, 0, 10, 10};
  return rects;
}

void Caption(GeneralButtonController& button, const char16_t* key) {
  button.SetLabel(UString(key));
  button.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
}
}  // namespace

TalkbackButton::TalkbackButton() : GeneralButtonController(GetUIImage(kTalkbackButtonImage), 37, 37, Large()) {
  Caption(*this, u"TALK");
}
TalkbackButton::~TalkbackButton() = default;

ListenbackButton::ListenbackButton() : GeneralButtonController(GetUIImage(kTalkbackButtonImage), 37, 37, Large()) {
  Caption(*this, u"LISTEN");
}
ListenbackButton::~ListenbackButton() = default;

LinkButtonLegacy::LinkButtonLegacy() : GeneralButtonController(GetUIImage(kTalkbackButtonImage), 37, 37, Large()) {
  Caption(*this, u"LINK");
}
LinkButtonLegacy::~LinkButtonLegacy() = default;

LinkButton::LinkButton() : GeneralButtonController(GetUIImage(kLinkButtonImage), 37, 24, Small()) {
  Caption(*this, u"LINK");
}
LinkButton::~LinkButton() = default;

TalkbackButtonSmall::TalkbackButtonSmall() : GeneralButtonController(GetUIImage(kLinkButtonImage), 37, 24, Small()) {
  Caption(*this, u"TALK");
}
TalkbackButtonSmall::~TalkbackButtonSmall() = default;

ListenbackButtonSmall::ListenbackButtonSmall()
    : GeneralButtonController(GetUIImage(kLinkButtonImage), 37, 24, Small()) {
  Caption(*this, u"LISTEN");
}
ListenbackButtonSmall::~ListenbackButtonSmall() = default;

CircleCheckBox::CircleCheckBox() : GeneralButtonController(GetUIImage(kCircleCheckBoxImage), 10, 10, Circle()) {}
CircleCheckBox::~CircleCheckBox() = default;
