// The MIDI message editor of the knob and pedal pages: a menu of message
// kinds, the output cable and the channel, two number fields for the data
// bytes and a hex field for SysEx messages. Each kind keeps a template of
// its own, so switching kinds and back finds the message as it was; the
// client hears of every edit the user makes.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/MidiMsgEntry.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/TextEditBox.h"

namespace Orvanta {

class MidiMsgClient {
 public:
  virtual ~MidiMsgClient() = default;
  virtual void MessageEdited() = 0;
};

class EditMidiMsg : public View, public SimpleMessageListener, public SimpleMessageProvider {
 public:
  static constexpr int kKindCount = 14;
  // The allowed-kinds masks the pages pass.
  static constexpr uint32_t kAllKinds = (1u << kKindCount) - 1;
  static constexpr uint32_t kChannelVoiceKinds = 0x3F;

  EditMidiMsg();
  ~EditMidiMsg() override;

  // Places the editor in the parent at the frame and its controls in it.
  void Setup(View& parent, const Rect& frame, MidiMsgClient* client, bool hideValue);
  // An entry without bytes is first given "80 3c 64" (the caller's entry
  // too); without an entry the menus and fields are rebuilt for the kind
  // shown.
  void SetMessage(unsigned cableCount, uint8_t cable, uint32_t allowedKinds, MidiMsgEntry* entry);
  void LoadMessage(const MidiMsgEntry& entry);
  MidiMsgEntry GetMessage() const { return fTemplates[fCurrent]; }
  uint8_t GetCable() const { return fCable; }
  uint32_t GetKind() const { return fKind; }

  ComboMenu<unsigned long>& KindMenu() { return fKindMenu; }
  ComboMenu<unsigned long>& ChannelMenu() { return fChannelMenu; }
  ComboMenu<unsigned long>& CableMenu() { return fCableMenu; }
  Label& KindLabel() { return fKindLabel; }
  Label& ChannelLabel() { return fChannelLabel; }
  Label& CableLabel() { return fCableLabel; }
  Label& LeftLabel() { return fLeftLabel; }
  Label& RightLabel() { return fRightLabel; }
  NumericEditBox& LeftBox() { return fLeftBox; }
  NumericEditBox& RightBox() { return fRightBox; }
  TextEditBox& HexBox() { return fHexBox; }

  void MessageReceived(const void* sender, uint32_t message) override;

 private:
  void RebuildMenus();
  void UpdateFields();
  void ApplyValues();
  // The template of the kind the menu shows.
  int ShownKind() const;
  void ShowHexText();

  MidiMsgEntry fTemplates[kKindCount];
  int fCurrent = 0;
  ComboMenu<unsigned long> fKindMenu, fChannelMenu, fCableMenu;
  Label fKindLabel, fChannelLabel, fCableLabel, fLeftLabel, fRightLabel;
  NumericEditBox fLeftBox, fRightBox;
  TextEditBox fHexBox;
  MidiMsgClient* fClient = nullptr;
  uint8_t fCable = 1;
  unsigned fCableCount = 8;
  uint32_t fAllowedKinds = kAllKinds;
  uint32_t fKind = 0x90;
  bool fHideValue = false;
};

}  // namespace Orvanta
