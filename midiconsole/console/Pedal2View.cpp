#include "midiconsole/console/Pedal2View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/items/LocalizedString.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta {

namespace {

constexpr int kDownList = 0, kUpList = 1;
// The pedal's messages carry no cable: the editor offers none.
constexpr unsigned kNoCables = 0;

void PlaceMenu(View& parent, View& menu, float x, float y, float width) {
  parent.AddSubView(menu, x, y);
  menu.SetFrameSize(width, 19);
  menu.SetVisible(true);
}

void ShowOnSlider(Slider& slider, int value) {
  if (value < slider.GetMinimum() || value > slider.GetMaximum() || value == slider.GetValue()) return;
  slider.SetValue(value);
}

}  // namespace

Pedal2View::~Pedal2View() {
  if (fTransport) {
    fTransport->RemoveDependent(this);
    RemoveProvider(fTransport);
    ReleaseModel(fTransport);
    fTransport = nullptr;
  }
  if (fPedals) {
    fPedals->RemoveDependent(this);
    RemoveProvider(fPedals);
    ReleaseModel(fPedals);
    fPedals = nullptr;
  }
  if (fPedal) {
    ReleaseModel(fPedal);
    fPedal = nullptr;
  }
}

void Pedal2View::SetInterface(MidiInterfaceProvider* interface) {
  fPedals = interface->GetPedalListProvider();
  if (fPedals) {
    fPedals->AddReference();
    fPedals->AddDependent(this);
  }
  fTransport = interface->GetTransportProvider();
  if (fTransport) {
    fTransport->AddReference();
    fTransport->AddDependent(this);
  }
  const float w = SkinWidth(skin::kTabWindowBackground);
  fTypeLabel.Setup(*this, GetLocalizedString("Pedal type"), 0, Rect{10, 10, 110, 10});
  fNormallyLabel.Setup(*this, GetLocalizedString("Pedal Normally"), 0, Rect{125, 10, 110, 10});
  PlaceMenu(*this, fTypeMenu, 10, 20, 100);
  PlaceMenu(*this, fNormallyMenu, 125, 20, 100);
  fThreshold.Setup(100, *this, Point{10, 50}, GetLocalizedString("Threshold"), 127);
  fDecay.Setup(100, *this, Point{125, 50}, GetLocalizedString("Decay"), 127);
  fEditor.Setup(*this, Rect{0, 90, w / 2, 140}, this, false);
  // On a whole pixel, so the well and the icons are drawn as they are.
  fList.Setup(*this, Point{std::floor(w / 2), 10});
  fRemaining.Setup(fList, GetLocalizedString("Bytes remaining:"), 0, Rect{0, 4, fList.GetFrameSize().width, 14});
  fRemaining.SetColor(kDisplayGreen);
  fRemaining.SetFontSize(10);
  fRemove.Setup(60, *this, Point{326, 279}, GetLocalizedString("Remove"));
  fAdd.Setup(60, *this, Point{395, 279}, GetLocalizedString("Add"));
  MidiMsgEntry start;
  start.SetFromHexText("80 3c 40");
  fEditor.SetMessage(kNoCables, 0, EditMidiMsg::kAllKinds, &start);
  fNormallyMenu.AddItem(GetLocalizedString("Open"), 1);
  fNormallyMenu.AddItem(GetLocalizedString("Closed"), 2);
  fNormallyMenu.SelectValue(1);
  for (SimpleMessageProvider* control :
       {static_cast<SimpleMessageProvider*>(&fEditor), static_cast<SimpleMessageProvider*>(&fList),
        static_cast<SimpleMessageProvider*>(&fTypeMenu), static_cast<SimpleMessageProvider*>(&fNormallyMenu),
        static_cast<SimpleMessageProvider*>(&fThreshold), static_cast<SimpleMessageProvider*>(&fDecay),
        static_cast<SimpleMessageProvider*>(&fAdd), static_cast<SimpleMessageProvider*>(&fRemove)})
    control->AddDependent(this);
  // Until the pedal is reported the page shows only its type.
  for (View* v : {static_cast<View*>(&fNormallyLabel), static_cast<View*>(&fNormallyMenu),
                  static_cast<View*>(&fThreshold), static_cast<View*>(&fDecay), static_cast<View*>(&fEditor),
                  static_cast<View*>(&fList), static_cast<View*>(&fAdd), static_cast<View*>(&fRemove)})
    v->SetVisible(false);
}

void Pedal2View::VersionsChanged(uint32_t version, uint32_t) {
  fVersion = version;
  fHaveVersion = true;
  if (fPedal) BuildTypeMenu();
}

void Pedal2View::BuildTypeMenu() {
  fTypeMenu.RemoveAllItems();
  fTypeMenu.AddItem(GetLocalizedString("Off"), kOff);
  // Firmware 3 and later has no click input.
  if (((fVersion >> 8) & 0xFF) < 3) fTypeMenu.AddItem(GetLocalizedString("Click to MIDI"), kClickToMidi);
  fTypeMenu.AddItem(GetLocalizedString("Normal"), kNormal);
  fTypeMenu.SelectValue(kOff);
  fTypeMenu.SelectValue(static_cast<unsigned long>(fPedal->GetPedalMode()));
}

void Pedal2View::PedalAdded(PedalProvider* pedal) {
  if (fPedal) return;
  // Only the second-type pedal has this page.
  auto* type2 = dynamic_cast<PedalType2Provider*>(pedal);
  if (!type2) return;
  fPedal = type2;
  fPedal->AddReference();
  fNormallyMenu.SelectValue(static_cast<unsigned long>(fPedal->GetPolarity()));
  uint8_t s[6] = {};
  fPedal->GetClickSettings(s);
  ShowOnSlider(fThreshold, s[0]);
  ShowOnSlider(fDecay, s[1]);
  if (fHaveVersion) BuildTypeMenu();
  ShowMode();
  const int count = fPedal->GetMessageCount(kDownList);
  bool any = false;
  MidiMsgEntry last;
  for (int i = 0; i < count; ++i) {
    for (int list : {kDownList, kUpList}) {
      uint8_t bytes[PedalType2Provider::kListBytes + 1] = {};
      const int n = fPedal->GetMessage(list, i, bytes);
      if (n <= 0 || bytes[0] == kPlaceholder) continue;
      MidiMsgEntry entry;
      entry.bytes.assign(bytes, bytes + n);
      entry.RebuildHexText();
      fList.Add(entry, list == kUpList ? 1 : 0);
      last = entry;
      any = true;
    }
  }
  if (any) fEditor.LoadMessage(last);
  EnableAdd();
  ShowRemaining();
}

void Pedal2View::PedalChanged(PedalProvider*) { ShowMode(); }

void Pedal2View::ShowMode() {
  if (!fPedal) return;
  const int mode = fPedal->GetPedalMode();
  fTypeMenu.SelectValue(static_cast<unsigned long>(mode));
  const bool normal = mode != static_cast<int>(kOff) && mode != static_cast<int>(kClickToMidi);
  const bool click = mode == static_cast<int>(kClickToMidi);
  fEditor.SetVisible(normal || click);
  fThreshold.SetVisible(click);
  fDecay.SetVisible(click);
  for (View* v : {static_cast<View*>(&fList), static_cast<View*>(&fNormallyLabel), static_cast<View*>(&fNormallyMenu),
                  static_cast<View*>(&fRemaining), static_cast<View*>(&fAdd), static_cast<View*>(&fRemove)})
    v->SetVisible(normal);
  if (click) {
    uint8_t s[6] = {};
    fPedal->GetClickSettings(s);
    MidiMsgEntry message;
    message.bytes = {s[3], s[4], s[5]};
    message.RebuildHexText();
    fEditor.SetMessage(kNoCables, 0, EditMidiMsg::kChannelVoiceKinds, &message);
  } else if (normal) {
    fEditor.SetMessage(kNoCables, 0, EditMidiMsg::kAllKinds, nullptr);
  }
  EnableAdd();
}

void Pedal2View::EnableAdd() { fAdd.SetEnabled(fList.Count() < kMaxEntries); }

void Pedal2View::ShowRemaining() {
  if (!fPedal) return;
  char text[96];
  const std::string format = GetLocalizedString("Bytes remaining: %d down, %d up").ToUTF8();
  // The counts go where the text's two numbers stand; the text is never a
  // format of its own.
  std::string shown = format;
  for (int count : {fPedal->GetBytesRemaining(kDownList), fPedal->GetBytesRemaining(kUpList)}) {
    const size_t at = shown.find("%d");
    if (at == std::string::npos) break;
    std::snprintf(text, sizeof text, "%d", count);
    shown = shown.substr(0, at) + text + shown.substr(at + 2);
  }
  fRemaining.SetText(UString(shown.c_str(), UString::kUTF8));
}

void Pedal2View::WriteToPedal() {
  if (!fPedal) return;
  PedalType2Provider* pedal = fPedal;
  const int mode = pedal->GetPedalMode();
  if (mode == static_cast<int>(kClickToMidi)) {
    const MidiMsgEntry message = fEditor.GetMessage();
    auto byte = [&](size_t i) { return i < message.bytes.size() ? message.bytes[i] : uint8_t{0}; };
    const uint8_t s[6] = {static_cast<uint8_t>(fThreshold.GetValue()), static_cast<uint8_t>(fDecay.GetValue()), 0,
                          byte(0), byte(1), byte(2)};
    pedal->SetClickSettings(s);
  } else if (mode != static_cast<int>(kOff)) {
    // The page's list is read before the first write: each write tells
    // the page, which shows the pedal again.
    const uint8_t polarity = static_cast<uint8_t>(fNormallyMenu.GetSelectedValue());
    std::vector<P2MsgList::Entry> entries;
    for (size_t i = 0; i < fList.Count(); ++i) entries.push_back(fList.At(i));
    pedal->SetPolarity(polarity);
    pedal->ClearMessages();
    const uint8_t placeholder = kPlaceholder;
    int last = kUpList;
    for (const P2MsgList::Entry& entry : entries) {
      const int d = entry.direction ? kUpList : kDownList;
      if (d == last) pedal->AddMessage(d == kUpList ? kDownList : kUpList, &placeholder, 1);
      // A message that no longer fits its list is left out.
      if (!entry.message.bytes.empty())
        pedal->AddMessage(d, entry.message.bytes.data(), static_cast<uint8_t>(std::min<size_t>(entry.message.bytes.size(), 255)));
      last = d;
    }
    if (last == kDownList && !entries.empty()) pedal->AddMessage(kUpList, &placeholder, 1);
  }
  pedal->SendPedal();
  ShowRemaining();
}

void Pedal2View::MessageReceived(const void* sender, uint32_t) {
  if (sender == &fTypeMenu) {
    if (!fPedal) return;
    fPedal->SetPedalMode(static_cast<int>(fTypeMenu.GetSelectedValue()));
    ShowMode();
    WriteToPedal();
  } else if (sender == &fList) {
    P2MsgList::Entry selected;
    if (!fList.GetSelected(selected)) return;
    fEditor.LoadMessage(selected.message);
    WriteToPedal();
  } else if (sender == &fRemove) {
    fList.RemoveSelected();
    EnableAdd();
    WriteToPedal();
  } else if (sender == &fAdd) {
    if (fList.Count() < kMaxEntries) {
      P2MsgList::Entry selected;
      if (fList.Count() != 0 && fList.GetSelected(selected))
        fList.Add(selected.message, selected.direction);
      else
        fList.Add(fEditor.GetMessage(), 0);
    }
    EnableAdd();
    WriteToPedal();
  } else {
    WriteToPedal();
  }
}

void Pedal2View::MessageEdited() {
  P2MsgList::Entry entry;
  const bool selected = fList.GetSelected(entry);
  entry.message = fEditor.GetMessage();
  if (selected) fList.ReplaceSelected(entry);
  fEditor.LoadMessage(entry.message);
  WriteToPedal();
}

}  // namespace Orvanta
