#include "midiconsole/console/PKSwitch.h"

#include <algorithm>
#include <vector>

#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "midiconsole/console/MidiMsgEntry.h"

namespace Orvanta {

namespace {

struct MessageKind {
  const char* name;
  unsigned long status;
};
constexpr MessageKind kMessageKinds[] = {{"Note on", 0x90},          {"Note off", 0x80},
                                         {"Patch change", 0xC0},     {"Controller", 0xB0},
                                         {"Channel aftertouch", 0xD0}, {"Poly aftertouch", 0xA0},
                                         {"System exclusive", 0xF0}};
constexpr unsigned long kSysEx = 0xF0;
// F0, the data the record holds, F7, and one byte more to tell a text that
// gives too many.
constexpr size_t kTextBytes = PedalMCVAVProvider::kMaxSysExBytes + 3;

}  // namespace

void PKSwitch::BuildControls() {
  fMessageLabel.Setup(*this, GetLocalizedString("Midi Message"), 0, Rect{10, 0, 110, 10});
  fPolarityLabel.Setup(*this, GetLocalizedString("Polarity"), 0, Rect{155, 0, 110, 10});
  PlaceMenu(fMessage, 10, 10, 130);
  for (const MessageKind& kind : kMessageKinds) fMessage.AddItem(GetLocalizedString(kind.name), kind.status);
  PlaceMenu(fPolarity, 155, 10, 60);
  fPolarity.AddItem(UString(u"+"), 1);
  fPolarity.AddItem(UString(u"-"), 2);
  fPolarity.SelectValue(1);
  fMergeLabel.Setup(*this, GetLocalizedString("Merge with cable"), 0, Rect{10, 40, 110, 10});
  fChannelLabel.Setup(*this, GetLocalizedString("Channel"), 0, Rect{125, 40, 110, 10});
  PlaceMenu(fMerge, 10, 50, 60);
  PlaceMenu(fChannel, 125, 50, 60);
  FillMergeMenu(fMerge, " In %d");
  FillChannelMenu(fChannel);
  fSysEx.Setup(*this, Point{10, 80}, false, 200);
  fDownLabel.Setup(*this, GetLocalizedString("Down velocity"), 0, Rect{10, 80, 110, 10});
  fUpLabel.Setup(*this, GetLocalizedString("Up velocity"), 0, Rect{125, 80, 110, 10});
  fDown.Setup(*this, Point{10, 90}, 0, 127, 60, false);
  fUp.Setup(*this, Point{125, 90}, 0, 127, 60, false);
  fThird.Setup(*this, UString(), 0, Rect{10, 120, 110, 10});
  fPitch.Setup(*this, Point{10, 130}, 0, 127, 60, false);
  for (SimpleMessageProvider* control :
       {static_cast<SimpleMessageProvider*>(&fMessage), static_cast<SimpleMessageProvider*>(&fPolarity),
        static_cast<SimpleMessageProvider*>(&fMerge), static_cast<SimpleMessageProvider*>(&fChannel),
        static_cast<SimpleMessageProvider*>(&fSysEx), static_cast<SimpleMessageProvider*>(&fDown),
        static_cast<SimpleMessageProvider*>(&fUp), static_cast<SimpleMessageProvider*>(&fPitch)})
    control->AddDependent(this);
}

void PKSwitch::Refresh() {
  if (!fPedal) return;
  uint8_t values[5] = {};
  fPedal->GetValueBytes(values);
  const bool sysEx = values[4] != 0;
  fSysEx.SetVisible(sysEx);
  for (View* v : {static_cast<View*>(&fDownLabel), static_cast<View*>(&fUpLabel), static_cast<View*>(&fDown),
                  static_cast<View*>(&fUp), static_cast<View*>(&fChannelLabel), static_cast<View*>(&fChannel)})
    v->SetVisible(!sysEx);
  if (sysEx) {
    fThird.SetVisible(false);
    fPitch.SetVisible(false);
    uint8_t record[30] = {};
    fPedal->GetSysExMessage(record);
    std::vector<uint8_t> bytes{0xF0};
    bytes.insert(bytes.end(), record + 2, record + 2 + std::min<size_t>(record[0], 28));
    bytes.push_back(0xF7);
    fSysEx.SetText(UString(FormatHexBytes(bytes.data(), bytes.size()).c_str(), UString::kUTF8));
    fMessage.SelectValue(kSysEx);
    fMerge.SelectValue(record[1]);
    return;
  }
  uint8_t message[3] = {};
  fPedal->GetShortMessage(message);
  fPolarity.SelectValue(static_cast<unsigned long>(fPedal->GetPolarity()));
  fMerge.SelectValue(message[0]);
  fDown.SetValue(values[1]);
  fUp.SetValue(values[0]);
  fChannel.SelectValue(message[1] & 0x0F);
  fPitch.SetValue(message[2]);
  fMessage.SelectValue(message[1] & 0xF0);
  switch (message[1] & 0xF0) {
    case 0xB0:
      fThird.SetText(GetLocalizedString("Controller"));
      fThird.SetVisible(true);
      fPitch.SetVisible(true);
      break;
    case 0xC0:
    case 0xD0:
      fThird.SetVisible(false);
      fPitch.SetVisible(false);
      break;
    default:
      fThird.SetText(GetLocalizedString("Pitch ") + UString(GetNoteName(fPitch.GetValue()).c_str(), UString::kUTF8));
      fThird.SetVisible(true);
      fPitch.SetVisible(true);
      break;
  }
}

void PKSwitch::StoreSysEx(uint8_t cable) {
  uint8_t bytes[kTextBytes] = {};
  const size_t k = ParseHexBytes(fSysEx.GetText().ToBytes(UString::kUTF8, '?'), bytes, sizeof bytes);
  // F0 and F7 are dropped; a text of less than the two is an empty message.
  const size_t n = k >= 2 ? k - 2 : 0;
  if (n > PedalMCVAVProvider::kMaxSysExBytes) {
    ShowWarningMessage(GetLocalizedString("pedalmsgtobig"), GetLocalizedString("Invalid Message"));
    return;
  }
  uint8_t record[30] = {static_cast<uint8_t>(n), cable};
  for (size_t i = 0; i < n; ++i) record[2 + i] = bytes[1 + i];
  fPedal->SetSysExMessage(record);
}

void PKSwitch::MessageReceived(const void* sender, uint32_t) {
  if (!fPedal) return;
  PedalMCVAVProvider* pedal = fPedal;
  // Every control is read before the first write: a write tells the page,
  // whose refresh shows the pedal's values in the controls again.
  const unsigned long kind = fMessage.GetSelectedValue();
  const uint8_t merge = static_cast<uint8_t>(fMerge.GetSelectedValue());
  const uint8_t channel = static_cast<uint8_t>(fChannel.GetSelectedValue() & 0x0F);
  const uint8_t down = static_cast<uint8_t>(fDown.GetValue()), up = static_cast<uint8_t>(fUp.GetValue());
  const uint8_t pitch = static_cast<uint8_t>(fPitch.GetValue());
  uint8_t record[30] = {};
  uint8_t message[3] = {};
  uint8_t values[5] = {};
  if (sender == &fMessage) {
    if (kind == kSysEx) {
      pedal->GetSysExMessage(record);
      StoreSysEx(merge);
    } else {
      pedal->GetValueBytes(values);
      const uint8_t in[3] = {up, down, values[2]};
      pedal->SetValueBytes(in);
      const uint8_t out[3] = {merge, static_cast<uint8_t>(kind | channel), pitch};
      pedal->SetShortMessage(out);
    }
  } else if (sender == &fPolarity) {
    pedal->SetPolarity(static_cast<uint8_t>(fPolarity.GetSelectedValue()));
  } else if (sender == &fMerge) {
    if (kind == kSysEx) {
      pedal->GetSysExMessage(record);
      StoreSysEx(merge);
    } else {
      pedal->GetShortMessage(message);
      const uint8_t out[3] = {merge, message[1], message[2]};
      pedal->SetShortMessage(out);
    }
  } else if (sender == &fChannel) {
    pedal->GetShortMessage(message);
    const uint8_t out[3] = {message[0], static_cast<uint8_t>((message[1] & 0xF0) | channel), message[2]};
    pedal->SetShortMessage(out);
  } else if (sender == &fDown || sender == &fUp) {
    pedal->GetValueBytes(values);
    const uint8_t in[3] = {up, down, values[2]};
    pedal->SetValueBytes(in);
  } else if (sender == &fPitch) {
    pedal->GetShortMessage(message);
    const uint8_t out[3] = {message[0], message[1], pitch};
    pedal->SetShortMessage(out);
  } else if (sender == &fSysEx) {
    pedal->GetSysExMessage(record);
    StoreSysEx(merge);
  } else {
    return;
  }
  pedal->SendPedal();
  if (fPedal) Refresh();
}

}  // namespace Orvanta
