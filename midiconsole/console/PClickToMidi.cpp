#include "midiconsole/console/PClickToMidi.h"

#include "framework/items/LocalizedString.h"
#include "midiconsole/console/MidiMsgEntry.h"

namespace Orvanta {

namespace {

// A slider keeps its place for a value outside its range.
void ShowOnSlider(Slider& slider, int value) {
  if (value < slider.GetMinimum() || value > slider.GetMaximum() || value == slider.GetValue()) return;
  slider.SetValue(value);
}

}  // namespace

void PClickToMidi::BuildControls() {
  fThreshold.Setup(100, *this, Point{10, 0}, GetLocalizedString("Threshold"), 127);
  fDecay.Setup(100, *this, Point{125, 0}, GetLocalizedString("Decay"), 31);
  fConvertLabel.Setup(*this, GetLocalizedString("Convert click to:"), 0, Rect{10, 40, 110, 10});
  PlaceMenu(fConvert, 10, 50, 110);
  fConvert.AddItem(GetLocalizedString("Note on"), 0);
  fConvert.AddItem(GetLocalizedString("Controller"), 1);
  fMergeLabel.Setup(*this, GetLocalizedString("Merge with cable"), 0, Rect{10, 80, 110, 10});
  fChannelLabel.Setup(*this, GetLocalizedString("Channel"), 0, Rect{125, 80, 110, 10});
  PlaceMenu(fMerge, 10, 90, 60);
  PlaceMenu(fChannel, 125, 90, 60);
  FillMergeMenu(fMerge, "In %d");
  FillChannelMenu(fChannel);
  fFirstValue.Setup(*this, UString(), 0, Rect{10, 120, 110, 10});
  fSecondValue.Setup(*this, UString(), 0, Rect{125, 120, 110, 10});
  fPitch.Setup(*this, Point{10, 130}, 0, 127, 60, false);
  fVelocity.Setup(*this, Point{125, 130}, 0, 127, 60, false);
  for (SimpleMessageProvider* control :
       {static_cast<SimpleMessageProvider*>(&fThreshold), static_cast<SimpleMessageProvider*>(&fDecay),
        static_cast<SimpleMessageProvider*>(&fConvert), static_cast<SimpleMessageProvider*>(&fMerge),
        static_cast<SimpleMessageProvider*>(&fChannel), static_cast<SimpleMessageProvider*>(&fPitch),
        static_cast<SimpleMessageProvider*>(&fVelocity)})
    control->AddDependent(this);
}

void PClickToMidi::Refresh() {
  if (!fPedal) return;
  uint8_t s[6] = {};
  fPedal->GetClickSettings(s);
  ShowOnSlider(fThreshold, s[0]);
  ShowOnSlider(fDecay, s[1]);
  fMerge.SelectValue(s[2]);
  fChannel.SelectValue(s[3] & 0x0F);
  fPitch.SetValue(s[4]);
  fVelocity.SetValue(s[5]);
  if ((s[3] & 0xF0) == 0xB0) {
    fConvert.SelectValue(1);
    fFirstValue.SetText(GetLocalizedString("Controller"));
    fSecondValue.SetText(GetLocalizedString("Value"));
  } else {
    fConvert.SelectValue(0);
    UString pitch = GetLocalizedString("Pitch");
    pitch += u' ';
    pitch += UString(GetNoteName(fPitch.GetValue()).c_str(), UString::kUTF8);
    fFirstValue.SetText(pitch);
    fSecondValue.SetText(GetLocalizedString("Velocity"));
  }
}

void PClickToMidi::MessageReceived(const void* sender, uint32_t) {
  if (!fPedal) return;
  uint8_t s[6] = {};
  fPedal->GetClickSettings(s);
  if (sender == &fThreshold)
    s[0] = static_cast<uint8_t>(fThreshold.GetValue());
  else if (sender == &fDecay)
    s[1] = static_cast<uint8_t>(fDecay.GetValue());
  else if (sender == &fConvert)
    s[3] = static_cast<uint8_t>((s[3] & 0x0F) | (fConvert.GetSelectedValue() == 1 ? 0xB0 : 0x80));
  else if (sender == &fMerge)
    s[2] = static_cast<uint8_t>(fMerge.GetSelectedValue());
  else if (sender == &fChannel)
    s[3] = static_cast<uint8_t>((s[3] & 0xF0) | (fChannel.GetSelectedValue() & 0x0F));
  else if (sender == &fPitch)
    s[4] = static_cast<uint8_t>(fPitch.GetValue());
  else if (sender == &fVelocity)
    s[5] = static_cast<uint8_t>(fVelocity.GetValue());
  PedalMCVAVProvider* pedal = fPedal;
  pedal->SetClickSettings(s);
  pedal->SendPedal();
  Refresh();
}

}  // namespace Orvanta
