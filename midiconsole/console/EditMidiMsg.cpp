#include "midiconsole/console/EditMidiMsg.h"

#include <cstdio>

#include "framework/items/LocalizedString.h"

namespace Orvanta {

namespace {

enum class Fields { kTwo, kOne, kSysEx, kNone };

struct KindRow {
  const char* name;
  uint8_t status;
  const char* text;   // the template
  const char* left;   // the left field's caption; "Pitch " is followed by the note name
  const char* right;  // the right field's caption
  Fields fields;
};

// The right field of a controller is its value byte: "Value".
constexpr KindRow kKinds[EditMidiMsg::kKindCount] = {
    {"Note on", 0x90, "90 3c 40", "Pitch ", "Velocity", Fields::kTwo},
    {"Note off", 0x80, "80 3c 40", "Pitch ", "Velocity", Fields::kTwo},
    {"Patch change", 0xC0, "c0 00", "Patch", "", Fields::kOne},
    {"Controller", 0xB0, "b0 00 7f", "Control", "Value", Fields::kTwo},
    {"Channel aftertouch", 0xD0, "d0 40", "Pressure", "", Fields::kOne},
    {"Poly aftertouch", 0xA0, "a0 3c 40", "Pitch ", "Pressure", Fields::kTwo},
    {"System exclusive", 0xF0, "f0 f7", "", "", Fields::kSysEx},
    {"Song position", 0xF2, "f2 00 00", "14 bit LSB", "14 bit MSB", Fields::kTwo},
    {"Song select", 0xF3, "f3 00", "Song", "", Fields::kOne},
    {"Tune request", 0xF6, "f6", "", "", Fields::kNone},
    {"Beat clock", 0xF8, "f8", "", "", Fields::kNone},
    {"Start", 0xFA, "fa", "", "", Fields::kNone},
    {"Continue", 0xFB, "fb", "", "", Fields::kNone},
    {"Stop", 0xFC, "fc", "", "", Fields::kNone},
};

constexpr int kSysExKind = 6;

int KindOf(uint32_t status) {
  for (int i = 0; i < EditMidiMsg::kKindCount; ++i)
    if (kKinds[i].status == status) return i;
  return -1;
}

UString Text(const std::string& bytes) { return UString(bytes.c_str(), UString::kUTF8); }

void PlaceMenu(View& parent, View& menu, float x, float y, float width) {
  parent.AddSubView(menu, x, y);
  menu.SetFrameSize(width, 19);
  menu.SetVisible(true);
}

uint8_t ByteAt(const MidiMsgEntry& entry, size_t index) { return index < entry.bytes.size() ? entry.bytes[index] : 0; }

}  // namespace

EditMidiMsg::EditMidiMsg() {
  for (int i = 0; i < kKindCount; ++i) {
    fTemplates[i].SetFromHexText(kKinds[i].text);
    const std::string name = GetLocalizedString(kKinds[i].name).ToUTF8();
    fTemplates[i].caption = (name + " -").substr(0, MidiMsgEntry::kMaxText);
  }
}

EditMidiMsg::~EditMidiMsg() = default;

void EditMidiMsg::Setup(View& parent, const Rect& frame, MidiMsgClient* client, bool hideValue) {
  fClient = client;
  fHideValue = hideValue;
  parent.AddSubView(*this, frame.x, frame.y);
  SetFrameSize(frame.width, frame.height);
  fKindLabel.Setup(*this, GetLocalizedString("MIDI Message"), 0, Rect{10, 2, 110, 10});
  PlaceMenu(*this, fKindMenu, 95, -2, 130);
  fCableLabel.Setup(*this, GetLocalizedString("Output cable"), 0, Rect{10, 30, 110, 10});
  fChannelLabel.Setup(*this, GetLocalizedString("Channel"), 0, Rect{125, 30, 110, 10});
  PlaceMenu(*this, fCableMenu, 10, 40, 50);
  PlaceMenu(*this, fChannelMenu, 125, 40, 50);
  fLeftLabel.Setup(*this, UString(), 0, Rect{10, 70, 110, 10});
  fRightLabel.Setup(*this, UString(), 0, Rect{125, 70, 110, 10});
  fLeftBox.Setup(*this, Point{10, 80}, 0, 127, 50, false);
  fRightBox.Setup(*this, Point{125, 80}, 0, 127, 50, false);
  fHexBox.Setup(*this, Point{10, 110}, false, 215);
  for (unsigned long channel = 0; channel < 16; ++channel)
    fChannelMenu.AddItem(UString(std::to_string(channel + 1).c_str(), UString::kUTF8), channel);
  fKindMenu.AddDependent(this);
  fCableMenu.AddDependent(this);
  fChannelMenu.AddDependent(this);
  fLeftBox.AddDependent(this);
  fRightBox.AddDependent(this);
  fHexBox.AddDependent(this);
  SetVisible(true);
}

void EditMidiMsg::SetMessage(unsigned cableCount, uint8_t cable, uint32_t allowedKinds, MidiMsgEntry* entry) {
  fAllowedKinds = allowedKinds;
  fCableCount = cableCount;
  if (!entry) {
    RebuildMenus();
    UpdateFields();
    return;
  }
  fCable = cable;
  if (entry->bytes.empty()) entry->SetFromHexText("80 3c 64");
  LoadMessage(*entry);
}

void EditMidiMsg::LoadMessage(const MidiMsgEntry& entry) {
  fKind = entry.bytes.empty() ? 0 : entry.bytes[0];
  if (fKind < 0xF0) fKind &= 0xF0;
  const int kind = KindOf(fKind);
  if (kind >= 0) fTemplates[kind] = entry;
  RebuildMenus();
  UpdateFields();
}

void EditMidiMsg::RebuildMenus() {
  // A status outside the table leaves the kind the menu showed.
  const unsigned long shown = fKindMenu.GetSelectedValue();
  const bool hadShown = fKindMenu.GetSelectedIndex() > 0;
  fCableMenu.RemoveAllItems();
  fKindMenu.RemoveAllItems();
  for (int i = 0; i < kKindCount; ++i)
    if (fAllowedKinds & (1u << i)) fKindMenu.AddItem(GetLocalizedString(kKinds[i].name), kKinds[i].status);
  fCableMenu.SetVisible(fCableCount != 0);
  fCableLabel.SetVisible(fCableCount != 0);
  for (unsigned long c = 0; c < fCableCount; ++c)
    fCableMenu.AddItem(UString(std::to_string(c + 1).c_str(), UString::kUTF8), c);
  bool offered = false;
  for (unsigned long value : fKindMenu.GetValues()) offered = offered || value == fKind;
  if (offered)
    fKindMenu.SelectValue(fKind);
  else if (hadShown)
    fKindMenu.SelectValue(shown);
  // A kind no longer offered gives way to the first one offered.
  if (fKindMenu.GetSelectedIndex() == 0 && !fKindMenu.GetValues().empty()) fKindMenu.SelectItem(1);
  fCableMenu.SelectValue(fCable);
}

int EditMidiMsg::ShownKind() const {
  const int kind = KindOf(static_cast<uint32_t>(fKindMenu.GetSelectedValue()));
  return kind < 0 ? fCurrent : kind;
}

void EditMidiMsg::ShowHexText() { fHexBox.SetText(Text(fTemplates[fCurrent].hexText)); }

void EditMidiMsg::UpdateFields() {
  fCurrent = ShownKind();
  const KindRow& row = kKinds[fCurrent];
  const MidiMsgEntry& current = fTemplates[fCurrent];
  const uint8_t left = ByteAt(current, 1), right = ByteAt(current, 2);
  UString leftText = GetLocalizedString(row.left);
  if (std::string(row.left) == "Pitch ") leftText += Text(GetNoteName(left));
  fLeftLabel.SetText(leftText);
  fRightLabel.SetText(GetLocalizedString(row.right));
  fLeftBox.SetValue(left);
  fRightBox.SetValue(right);
  bool showLeft = false, showRight = false;
  const bool system = row.status >= 0xF0;
  switch (row.fields) {
    case Fields::kTwo:
      showLeft = true;
      showRight = system || !fHideValue;
      break;
    case Fields::kOne:
      showLeft = system || !fHideValue;
      break;
    default:
      break;
  }
  fLeftLabel.SetVisible(showLeft);
  fLeftBox.SetVisible(showLeft);
  fRightLabel.SetVisible(showRight);
  fRightBox.SetVisible(showRight);
  if (!system) fChannelMenu.SelectValue(ByteAt(current, 0) & 0x0F);
  fChannelMenu.SetVisible(!system);
  fChannelLabel.SetVisible(!system);
  ShowHexText();
  fHexBox.SetVisible(row.fields == Fields::kSysEx);
}

void EditMidiMsg::ApplyValues() {
  MidiMsgEntry& current = fTemplates[fCurrent];
  const uint8_t left = static_cast<uint8_t>(fLeftBox.GetValue());
  const uint8_t right = static_cast<uint8_t>(fRightBox.GetValue());
  switch (kKinds[fCurrent].status) {
    case 0x90:
    case 0x80:
    case 0xA0:
    case 0xB0:
      current.SetByte(1, left);
      if (!fHideValue) current.SetByte(2, right);
      break;
    case 0xC0:
    case 0xD0:
      if (!fHideValue) current.SetByte(1, left);
      break;
    case 0xF3:
      current.SetByte(1, left);
      break;
    case 0xF2:
      current.SetByte(1, left);
      current.SetByte(2, right);
      break;
    default:
      break;
  }
  current.RebuildHexText();
  // The pitch caption follows the note.
  if (std::string(kKinds[fCurrent].left) == "Pitch ")
    fLeftLabel.SetText(GetLocalizedString("Pitch ") + Text(GetNoteName(ByteAt(current, 1))));
}

void EditMidiMsg::MessageReceived(const void* sender, uint32_t) {
  MidiMsgEntry& current = fTemplates[fCurrent];
  if (sender == &fKindMenu) {
    UpdateFields();
  } else if (sender == &fCableMenu) {
    fCable = static_cast<uint8_t>(fCableMenu.GetSelectedValue());
  } else if (sender == &fChannelMenu) {
    if (current.bytes.empty()) current.bytes.push_back(0);
    current.bytes[0] = static_cast<uint8_t>((current.bytes[0] & 0xF0) | (fChannelMenu.GetSelectedValue() & 0x0F));
    current.RebuildHexText();
  } else if (sender == &fLeftBox || sender == &fRightBox) {
    ApplyValues();
  }
  if (sender == &fHexBox && kKinds[fCurrent].fields == Fields::kSysEx)
    fTemplates[fCurrent].SetFromHexText(fHexBox.GetText().ToBytes(UString::kUTF8, '?'));
  else
    ShowHexText();
  if (fClient) fClient->MessageEdited();
}

}  // namespace Orvanta
