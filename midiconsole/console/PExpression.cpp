#include "midiconsole/console/PExpression.h"

#include "framework/items/LocalizedString.h"

namespace Orvanta {

void PExpression::BuildControls() {
  fMergeLabel.Setup(*this, GetLocalizedString("Merge with cable"), 0, Rect{10, 0, 110, 10});
  fChannelLabel.Setup(*this, GetLocalizedString("Channel"), 0, Rect{125, 0, 110, 10});
  PlaceMenu(fMerge, 10, 10, 80);
  PlaceMenu(fChannel, 125, 10, 60);
  FillMergeMenu(fMerge, "In %d");
  FillChannelMenu(fChannel);
  fControllerLabel.Setup(*this, GetLocalizedString("Controller"), 0, Rect{10, 40, 110, 10});
  fController.Setup(*this, Point{10, 50}, 0, 127, 60, false);
  fMinimumLabel.Setup(*this, GetLocalizedString("Minimum value"), 0, Rect{10, 80, 110, 10});
  fMaximumLabel.Setup(*this, GetLocalizedString("Maximum value"), 0, Rect{125, 80, 110, 10});
  fMinimum.Setup(*this, Point{10, 90}, 0, 127, 60, false);
  fMaximum.Setup(*this, Point{125, 90}, 0, 127, 60, false);
  for (SimpleMessageProvider* control : {static_cast<SimpleMessageProvider*>(&fMerge),
                                         static_cast<SimpleMessageProvider*>(&fChannel),
                                         static_cast<SimpleMessageProvider*>(&fController),
                                         static_cast<SimpleMessageProvider*>(&fMinimum),
                                         static_cast<SimpleMessageProvider*>(&fMaximum)})
    control->AddDependent(this);
}

void PExpression::Refresh() {
  if (!fPedal) return;
  uint8_t message[3] = {};
  fPedal->GetShortMessage(message);
  uint8_t values[5] = {};
  fPedal->GetValueBytes(values);
  fChannel.SelectValue(message[1] & 0x0F);
  fController.SetValue(message[2]);
  fMerge.SelectValue(message[0]);
  fMinimum.SetValue(values[1]);
  fMaximum.SetValue(values[0]);
  fOn = values[2] == 1;
  SetVisible(true);
}

void PExpression::MessageReceived(const void*, uint32_t) {
  if (!fPedal) return;
  // Every control is read before the first write: a write tells the page,
  // whose refresh shows the pedal's older values in the other controls.
  PedalMCVAVProvider* pedal = fPedal;
  const uint8_t message[3] = {static_cast<uint8_t>(fMerge.GetSelectedValue()),
                              static_cast<uint8_t>(0xB0 | (fChannel.GetSelectedValue() & 0x0F)),
                              static_cast<uint8_t>(fController.GetValue())};
  const uint8_t values[3] = {static_cast<uint8_t>(fMaximum.GetValue()), static_cast<uint8_t>(fMinimum.GetValue()),
                             static_cast<uint8_t>(fOn ? 1 : 0)};
  pedal->SetShortMessage(message);
  pedal->SetValueBytes(values);
  pedal->SendPedal();
}

}  // namespace Orvanta
