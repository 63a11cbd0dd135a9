// The MIDI message editor and the pedal's message list in a real window:
// the text functions behind them, the editor's kinds, channels and fields
// under real input, its channel messages as python3-mido reads them, and
// the list's rows, icons and selection.
#include <QtCore/qnamespace.h>

#include <string>
#include <vector>

#include "framework/text/OSTextEdit.h"
#include "midiconsole/console/EditMidiMsg.h"
#include "midiconsole/console/MidiMsgEntry.h"
#include "midiconsole/console/P2MsgList.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"
#include "platform/ui/menus.h"
#include "platform/win32/testing/Mido.h"

namespace {

using controls_test::ControlsTest;
using Orvanta::EditMidiMsg;
using Orvanta::MidiMsgEntry;
using Orvanta::Point;
using Bytes = std::vector<uint8_t>;

std::string Narrow(const UString& text) { return text.ToUTF8(); }

MidiMsgEntry Entry(const char* hex) {
  MidiMsgEntry entry;
  entry.SetFromHexText(hex);
  return entry;
}

TEST(MidiMsgText, HexTextBytesAndNoteNames) {
  struct Case {
    const char* text;
    Bytes bytes;
    const char* rebuilt;
  };
  const Case cases[] = {
      {"f f7", {0x0F, 0xF7}, "f f7 "},
      {"90 3C 40", {0x90, 0x3C, 0x40}, "90 3c 40 "},
      {"0", {0x00}, "0 "},
      {"b2,07;40", {0xB2, 0x07, 0x40}, "b2 7 40 "},
      {"f0 4", {0xF0, 0x04}, "f0 4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MidiMsgEntry entry = Entry(c.text);
    EXPECT_EQ(entry.bytes, c.bytes);
    EXPECT_EQ(entry.hexText, c.rebuilt);
  }
  uint8_t out[16] = {};
  ASSERT_EQ(Orvanta::ParseHexBytes("f0 7e 7f f7 12", out, sizeof out), 4u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xF0, 0x7E, 0x7F, 0xF7}));
  EXPECT_EQ(Orvanta::FormatHexBytes(out, 4), "f0 7e 7f f7 ");

  const std::pair<int, const char*> notes[] = {{60, "C3"}, {127, "G8"}, {0, "C-2"}, {128, "E3"},
                                               {-1, "E3"}, {70, "Bb3"}, {13, "C#-1"}};
  for (const auto& [note, name] : notes) EXPECT_EQ(Orvanta::GetNoteName(note), name) << note;
}

// The caller's buffer and the text fields have fixed sizes: parsing stops
// at the buffer's end and reads no more than 254 characters, and the hex
// text of a long message ends on a whole byte within 254 characters.
TEST(MidiMsgText, FixedSizesBoundParsingAndTheHexText) {
  uint8_t small[3] = {};
  uint8_t guard[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(Orvanta::ParseHexBytes("01 02 03 04 05", small, sizeof small), 3u);
  EXPECT_EQ(Bytes(small, small + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(guard[0], 0xAA);

  std::string text;
  for (int i = 0; i < 100; ++i) text += "1a ";  // 300 characters
  uint8_t big[128] = {};
  // 254 characters hold 84 whole bytes and the digits of an 85th.
  EXPECT_EQ(Orvanta::ParseHexBytes(text, big, sizeof big), 85u);

  MidiMsgEntry entry;
  entry.bytes.assign(100, 0x1A);
  entry.RebuildHexText();
  EXPECT_EQ(entry.hexText.size(), 252u);
  EXPECT_EQ(entry.hexText.substr(249), "1a ");
  entry.SetByte(0, 5);
  EXPECT_EQ(entry.hexText.substr(0, 5), "5 1a ");
  EXPECT_LE(entry.hexText.size(), MidiMsgEntry::kMaxText);
}

class Client : public Orvanta::MidiMsgClient {
 public:
  void MessageEdited() override { ++fEdits; }
  int fEdits = 0;
};

class EditorTest : public ControlsTest {
 protected:
  void Open(bool hideValue) {
    OpenWindow(false);
    fEditor.Setup(Page(), Orvanta::Rect{0, 10, 240, 140}, &fClient, hideValue);
    Pump();
  }
  // A user's choice: the pop-up answered with the item at a 0-based position.
  void Choose(Orvanta::ComboMenuView& menu, int position) {
    platform::ui::SetPopupMenuHandler([position](HMENU handle, UINT, int, int, HWND) -> UINT {
      return GetMenuItemID(handle, position);
    });
    ClickIn(menu, 30, 8);
    platform::ui::SetPopupMenuHandler(nullptr);
  }
  static int PositionOf(Orvanta::ComboMenu<unsigned long>& menu, unsigned long value) {
    const auto& values = menu.GetValues();
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i] == value) return static_cast<int>(i);
    return -1;
  }
  // Types hex text and blanks into the focused field.
  void Type(const std::string& text) {
    for (char c : text) {
      const char16_t one[2] = {static_cast<char16_t>(c), 0};
      int key = Qt::Key_Space;
      if (c >= '0' && c <= '9') key = Qt::Key_0 + (c - '0');
      if (c >= 'a' && c <= 'f') key = Qt::Key_A + (c - 'a');
      Input().Key(key, one);
    }
  }
  void Load(const char* hex, unsigned cables = 8, uint8_t cable = 0) {
    MidiMsgEntry entry = Entry(hex);
    fEditor.SetMessage(cables, cable, EditMidiMsg::kAllKinds, &entry);
    Pump();
  }

  EditMidiMsg fEditor;
  Client fClient;
};

TEST_F(EditorTest, AnEmptyEntryBecomesNoteOffAndTheCallerGetsIt) {
  Open(false);
  MidiMsgEntry empty;
  fEditor.SetMessage(8, 2, EditMidiMsg::kAllKinds, &empty);
  EXPECT_EQ(empty.bytes, (Bytes{0x80, 0x3C, 0x64}));
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0x80, 0x3C, 0x64}));
  EXPECT_EQ(fEditor.KindMenu().GetSelectedValue(), 0x80u);
  EXPECT_EQ(fEditor.CableMenu().GetSelectedValue(), 2u);
  EXPECT_EQ(fEditor.CableMenu().GetValues().size(), 8u);
  EXPECT_EQ(fEditor.KindMenu().GetValues().size(), 14u);
}

TEST_F(EditorTest, ANoteOnShowsItsChannelPitchAndVelocity) {
  Open(false);
  Load("93 40 7f");
  EXPECT_EQ(fEditor.KindMenu().GetSelectedValue(), 0x90u);
  EXPECT_EQ(Narrow(fEditor.KindMenu().GetCheckedItemText()), "Note on");
  EXPECT_EQ(fEditor.ChannelMenu().GetSelectedValue(), 3u);
  EXPECT_EQ(Narrow(fEditor.ChannelMenu().GetCheckedItemText()), "4");
  EXPECT_EQ(Narrow(fEditor.LeftLabel().GetText()), "Pitch E3");
  EXPECT_EQ(Narrow(fEditor.RightLabel().GetText()), "Velocity");
  EXPECT_EQ(fEditor.LeftBox().GetValue(), 64);
  EXPECT_EQ(fEditor.RightBox().GetValue(), 127);
  EXPECT_TRUE(fEditor.RightBox().IsShown());
  EXPECT_FALSE(fEditor.HexBox().IsShown());

  // A status outside the table changes no template and keeps the kind.
  Load("f1 00");
  EXPECT_EQ(fEditor.KindMenu().GetSelectedValue(), 0x90u);
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0x93, 0x40, 0x7F}));
  Choose(fEditor.KindMenu(), PositionOf(fEditor.KindMenu(), 0xB0));
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0xB0, 0x00, 0x7F}));
  Choose(fEditor.KindMenu(), PositionOf(fEditor.KindMenu(), 0x90));
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0x93, 0x40, 0x7F}));
}

TEST_F(EditorTest, ChannelSixteenTurnsAControllerToBF) {
  Open(false);
  Load("b0 07 64");
  const int before = fClient.fEdits;
  Choose(fEditor.ChannelMenu(), 15);
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0xBF, 0x07, 0x64}));
  EXPECT_EQ(fEditor.GetMessage().hexText, "bf 7 64 ");
  EXPECT_EQ(Narrow(fEditor.HexBox().GetText()), "bf 7 64 ");
  EXPECT_EQ(fClient.fEdits, before + 1);
}

TEST_F(EditorTest, AHiddenValueNeverChangesAPatchNumber) {
  Open(true);
  Load("c0 05");
  EXPECT_EQ(fEditor.KindMenu().GetSelectedValue(), 0xC0u);
  EXPECT_FALSE(fEditor.LeftBox().IsShown());
  EXPECT_FALSE(fEditor.RightBox().IsShown());
  EXPECT_FALSE(fEditor.LeftLabel().IsShown());
  fEditor.LeftBox().SetValue(9);
  fEditor.MessageReceived(&fEditor.LeftBox(), 0);
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0xC0, 0x05}));
  // A controller under a hidden value shows its number only.
  Load("b2 07 40");
  EXPECT_TRUE(fEditor.LeftBox().IsShown());
  EXPECT_FALSE(fEditor.RightBox().IsShown());
}

TEST_F(EditorTest, TypedHexTextBecomesTheSysExMessage) {
  Open(false);
  Load("f0 f7");
  ASSERT_TRUE(fEditor.HexBox().IsShown());
  EXPECT_FALSE(fEditor.LeftBox().IsShown());
  EXPECT_FALSE(fEditor.ChannelMenu().IsShown());
  // Select the whole text, then type over it.
  const Point o = At(fEditor.HexBox());
  Input().DoubleClick(static_cast<int>(o.x + 20), static_cast<int>(o.y + 10));
  fEditor.HexBox().GetEditView()->SelectAll();
  Type("f0 43 10 4c f7");
  Input().Key(Qt::Key_Return);
  Pump();
  EXPECT_EQ(fEditor.GetMessage().bytes, (Bytes{0xF0, 0x43, 0x10, 0x4C, 0xF7}));
  EXPECT_GE(fClient.fEdits, 1);
}

// The editor's channel messages are what an outside reader takes them for:
// the kind and channel the menus show.
TEST_F(EditorTest, ChannelMessagesReadAsTheKindAndChannelShown) {
  Open(false);
  ASSERT_TRUE(platform::testing::HaveMido()) << "python3-mido (scripts/packages.txt) is needed to read the messages";
  const char* messages[] = {"b2 07 40", "90 3c 40", "8f 3c 64", "c5 11", "d9 40", "a1 3c 40"};
  const std::pair<unsigned long, const char*> types[] = {{0x90, "note_on"},       {0x80, "note_off"},
                                                         {0xC0, "program_change"}, {0xB0, "control_change"},
                                                         {0xD0, "aftertouch"},     {0xA0, "polytouch"}};
  std::vector<Bytes> sent;
  std::vector<std::string> shown;
  for (const char* hex : messages) {
    Load(hex);
    sent.push_back(fEditor.GetMessage().bytes);
    std::string type = "?";
    for (const auto& [status, name] : types)
      if (status == fEditor.KindMenu().GetSelectedValue()) type = name;
    shown.push_back(type + " " + std::to_string(fEditor.ChannelMenu().GetSelectedValue()));
  }
  const std::vector<std::string> read =
      platform::testing::RunMido(sent, "  out.write('%s %d\\n'%(ms[0].type, ms[0].channel) if len(ms)==1 else '-\\n')\n",
                                 "editor");
  EXPECT_EQ(read, shown);
}

class MessageListTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(false);
    fList.Setup(Page(), Point{20, 20});
    fList.AddDependent(&fMessages);
    Pump();
  }
  void ClickRow(int row, float x) { ClickIn(fList, x, 20.0f + 20.0f * static_cast<float>(row) + 10.0f); }
  bool IconShown(int row, const char* icon) {
    std::vector<uint32_t> pixels;
    int width = 0;
    EXPECT_TRUE(LoadSkin(icon, &pixels, &width));
    const int height = static_cast<int>(pixels.size()) / std::max(width, 1);
    const platform::ui::testing::WindowPixels shot = Capture("message-list");
    const Point o = At(fList);
    return shot.RegionMatches(static_cast<int>(o.x) + 16, static_cast<int>(o.y) + 26 + 20 * row, pixels, width, 0, 0,
                              width, height);
  }
  Orvanta::P2MsgList fList;
  controls_test::Messages fMessages;
};

TEST_F(MessageListTest, TheIconFlipsTheDirectionAndTheTextOnlySelects) {
  fList.Add(Entry("90 3c 40"), 0);
  fList.Add(Entry("80 3c 40"), 0);
  fList.Add(Entry("b0 07 7f"), 1);
  Pump();
  EXPECT_EQ(fList.GetFrameSize().width, Orvanta::SkinWidth(Orvanta::skin::kPedal2Well));
  EXPECT_TRUE(IconShown(0, Orvanta::skin::kPedalDownIcon));
  EXPECT_TRUE(IconShown(2, Orvanta::skin::kPedalUpIcon));
  EXPECT_FALSE(IconShown(2, Orvanta::skin::kPedalDownIcon));

  ClickRow(0, 120);
  Orvanta::P2MsgList::Entry selected;
  ASSERT_TRUE(fList.GetSelected(selected));
  EXPECT_EQ(fList.GetSelectedIndex(), 0u);
  EXPECT_EQ(selected.direction, 0);
  EXPECT_EQ(fMessages.fLog.size(), 1u);

  ClickRow(1, 18);
  ASSERT_TRUE(fList.GetSelected(selected));
  EXPECT_EQ(fList.GetSelectedIndex(), 1u);
  EXPECT_NE(selected.direction, 0);
  EXPECT_TRUE(IconShown(1, Orvanta::skin::kPedalUpIcon));
  ClickRow(1, 18);
  EXPECT_EQ(fList.At(1).direction, 0);
  EXPECT_TRUE(IconShown(1, Orvanta::skin::kPedalDownIcon));
  EXPECT_EQ(fMessages.fLog.size(), 3u);
  EXPECT_EQ(fMessages.fLog[2].sender, static_cast<const void*>(&fList));

  // Below the last row: no selection; the heading: nothing at all.
  ClickRow(5, 120);
  EXPECT_FALSE(fList.GetSelected(selected));
  ClickIn(fList, 120, 10);
  EXPECT_EQ(fMessages.fLog.size(), 4u);
}

TEST_F(MessageListTest, RemovingKeepsTheSelectionInTheList) {
  fList.Add(Entry("90 3c 40"), 0);
  fList.Add(Entry("80 3c 40"), 0);
  fList.Add(Entry("b0 07 7f"), 1);
  ASSERT_EQ(fList.GetSelectedIndex(), 2u);
  fList.RemoveSelected();
  Orvanta::P2MsgList::Entry selected;
  ASSERT_TRUE(fList.GetSelected(selected));
  EXPECT_EQ(fList.GetSelectedIndex(), 1u);
  EXPECT_EQ(selected.message.bytes, (Bytes{0x80, 0x3C, 0x40}));
  fList.RemoveSelected();
  fList.RemoveSelected();
  EXPECT_EQ(fList.Count(), 0u);
  EXPECT_FALSE(fList.GetSelected(selected));
  fList.RemoveSelected();  // nothing selected: nothing happens
  EXPECT_EQ(fList.Count(), 0u);

  fList.Add(Entry("c0 01"), 0);
  fList.RemoveSelected();
  EXPECT_FALSE(fList.HasSelection());
}

}  // namespace
