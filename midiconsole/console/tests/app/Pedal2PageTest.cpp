// The "Pedal" tab of model 5: the type menu by firmware, the down and up
// lists with their placeholders as the interface receives them, the
// twelve-entry limit, what each mode shows and writes, and the list on
// the screen.
#include "midiconsole/console/Pedal2View.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/tests/app/PedalPagesTestSupport.h"

namespace app_test {
namespace {

using Orvanta::Pedal2View;

class Pedal2PageTest : public PedalPagesTest {
 protected:
  Pedal2View& Page() { return Device(0).PedalPage(); }
  PedalType2Provider* Pedal() { return Page().GetPedal(); }
  void OpenPedal(uint8_t major = 1) {
    Open(5, "Pedal", major);
    ASSERT_NE(Pedal(), nullptr) << "the interface reported no pedal";
    Took(0x32);
  }
  // Message i of a list as hex text; "" past its end.
  std::string ListMessage(int list, int index) {
    uint8_t bytes[64] = {};
    const int n = Pedal()->GetMessage(list, index, bytes);
    return Hex(Bytes(bytes, bytes + std::max(n, 0)));
  }
  std::vector<std::string> List(int list) {
    std::vector<std::string> out;
    for (int i = 0; i < Pedal()->GetMessageCount(list); ++i) out.push_back(ListMessage(list, i));
    return out;
  }
  void Add() { ClickIn(Page().AddButton(), 20, 10); }
  void Remove() { ClickIn(Page().RemoveButton(), 20, 10); }
  void ClickIcon(int row) { ClickIn(Page().MessageList(), 18, 20.0f + 20.0f * static_cast<float>(row) + 10.0f); }
  void ClickRow(int row) { ClickIn(Page().MessageList(), 120, 20.0f + 20.0f * static_cast<float>(row) + 10.0f); }
  // The editor's pitch (byte 1) typed.
  void Pitch(int note) { TypeInto(Page().Editor().LeftBox(), note); }
};

TEST_F(Pedal2PageTest, FirmwareThreeAndLaterOffersNoClick) {
  OpenPedal(3);
  EXPECT_EQ(Texts(Page().TypeMenu()), (std::vector<std::string>{"Off", "Normal"}));
}

TEST_F(Pedal2PageTest, EarlierFirmwareOffersClickToMidi) {
  OpenPedal(2);
  EXPECT_EQ(Texts(Page().TypeMenu()), (std::vector<std::string>{"Off", "Click to MIDI", "Normal"}));
  EXPECT_EQ(Page().TypeMenu().GetSelectedValue(), static_cast<unsigned long>(Pedal()->GetPedalMode()));
}

TEST_F(Pedal2PageTest, DownAndUpEntriesArePairedWithPlaceholders) {
  OpenPedal();
  Choose(Page().TypeMenu(), Pedal2View::kNormal);
  ASSERT_TRUE(Page().MessageList().IsShown());
  ASSERT_EQ(Page().MessageList().Count(), 0u);
  // A: the editor's start message as a down entry.
  Add();
  ASSERT_EQ(Page().MessageList().Count(), 1u);
  EXPECT_EQ(Page().MessageList().At(0).message.bytes, (Bytes{0x80, 0x3C, 0x40}));
  EXPECT_EQ(Page().MessageList().At(0).direction, 0);
  // B: a copy of A, then its pitch changed.
  Add();
  EXPECT_EQ(Page().MessageList().Count(), 2u);
  EXPECT_EQ(Page().MessageList().At(1).message.bytes, (Bytes{0x80, 0x3C, 0x40}));
  Pitch(0x3E);
  // C: a copy of B turned up, then its pitch changed.
  Add();
  ClickIcon(2);
  EXPECT_NE(Page().MessageList().At(2).direction, 0);
  Pitch(0x30);
  EXPECT_EQ(List(0), (std::vector<std::string>{"80 3C 40 ", "80 3E 40 "}));
  EXPECT_EQ(List(1), (std::vector<std::string>{"FE ", "80 30 40 "}));
  const std::vector<Bytes> sent = Took(0x32);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().size(), 212u);
  EXPECT_EQ(Narrow(Page().RemainingLabel().GetText()), "Bytes remaining: 41 down, 43 up");

  // Read back by a page of its own: A, B, C.
  Pedal2View second;
  second.SetFrameSize(467, 309);
  second.SetInterface(Device(0).GetInterface());
  second.PedalAdded(Pedal());
  ASSERT_EQ(second.MessageList().Count(), 3u);
  EXPECT_EQ(second.MessageList().At(0).message.bytes, (Bytes{0x80, 0x3C, 0x40}));
  EXPECT_EQ(second.MessageList().At(1).message.bytes, (Bytes{0x80, 0x3E, 0x40}));
  EXPECT_EQ(second.MessageList().At(2).message.bytes, (Bytes{0x80, 0x30, 0x40}));
  EXPECT_EQ(second.MessageList().At(2).direction, 1);
  EXPECT_EQ(second.Editor().GetMessage().bytes, (Bytes{0x80, 0x30, 0x40}));
}

TEST_F(Pedal2PageTest, ALoneUpOrDownEntryGetsAPlaceholderPartner) {
  OpenPedal();
  Choose(Page().TypeMenu(), Pedal2View::kNormal);
  Add();
  EXPECT_EQ(List(0), (std::vector<std::string>{"80 3C 40 "}));
  EXPECT_EQ(List(1), (std::vector<std::string>{"FE "}));
  // On the screen: the row's pedal-down icon, then the pedal-up icon.
  EXPECT_TRUE(PictureAt(Page().MessageList(), 16, 26, Orvanta::skin::kPedalDownIcon, "pedal2-down"));
  ClickIcon(0);
  EXPECT_EQ(List(0), (std::vector<std::string>{"FE "}));
  EXPECT_EQ(List(1), (std::vector<std::string>{"80 3C 40 "}));
  EXPECT_TRUE(PictureAt(Page().MessageList(), 16, 26, Orvanta::skin::kPedalUpIcon, "pedal2-up"));
  EXPECT_FALSE(PictureAt(Page().MessageList(), 16, 26, Orvanta::skin::kPedalDownIcon, "pedal2-up"));
}

TEST_F(Pedal2PageTest, TwelveEntriesDisableAddUntilOneIsRemoved) {
  OpenPedal();
  Choose(Page().TypeMenu(), Pedal2View::kNormal);
  for (int i = 0; i < 12; ++i) Add();
  EXPECT_EQ(Page().MessageList().Count(), 12u);
  EXPECT_FALSE(Page().AddButton().IsEnabled());
  Add();
  EXPECT_EQ(Page().MessageList().Count(), 12u);
  // Twelve three-byte down messages and twelve placeholders.
  EXPECT_EQ(Pedal()->GetMessageCount(0), 12);
  EXPECT_EQ(Pedal()->GetMessageCount(1), 12);
  EXPECT_EQ(Narrow(Page().RemainingLabel().GetText()), "Bytes remaining: 11 down, 35 up");
  ClickRow(11);
  Remove();
  EXPECT_EQ(Page().MessageList().Count(), 11u);
  EXPECT_TRUE(Page().AddButton().IsEnabled());
}

TEST_F(Pedal2PageTest, OffShowsOnlyTheTypeAndStillSends) {
  OpenPedal();
  Choose(Page().TypeMenu(), Pedal2View::kNormal);
  Took(0x32);
  Choose(Page().TypeMenu(), Pedal2View::kOff);
  EXPECT_TRUE(Page().TypeLabel().IsShown());
  EXPECT_TRUE(Page().TypeMenu().IsShown());
  for (Orvanta::View* v : {static_cast<Orvanta::View*>(&Page().MessageList()),
                           static_cast<Orvanta::View*>(&Page().Editor()),
                           static_cast<Orvanta::View*>(&Page().NormallyLabel()),
                           static_cast<Orvanta::View*>(&Page().NormallyMenu()),
                           static_cast<Orvanta::View*>(&Page().RemainingLabel()),
                           static_cast<Orvanta::View*>(&Page().ThresholdSlider()),
                           static_cast<Orvanta::View*>(&Page().DecaySlider()),
                           static_cast<Orvanta::View*>(&Page().AddButton()),
                           static_cast<Orvanta::View*>(&Page().RemoveButton())})
    EXPECT_FALSE(v->IsShown());
  const std::vector<Bytes> sent = Took(0x32);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 212u);
  EXPECT_EQ(sent[0][8], 0);
}

TEST_F(Pedal2PageTest, ThePolarityBelongsToNormalMode) {
  OpenPedal();
  Choose(Page().TypeMenu(), Pedal2View::kClickToMidi);
  EXPECT_FALSE(Page().NormallyMenu().IsShown());
  EXPECT_TRUE(Page().ThresholdSlider().IsShown());
  const int before = Pedal()->GetPolarity();
  Choose(Page().TypeMenu(), Pedal2View::kNormal);
  ASSERT_TRUE(Page().NormallyMenu().IsShown());
  EXPECT_FALSE(Page().ThresholdSlider().IsShown());
  EXPECT_EQ(Pedal()->GetPolarity(), before);
  Took(0x32);
  Choose(Page().NormallyMenu(), 2ul);
  EXPECT_EQ(Pedal()->GetPolarity(), 2);
  const std::vector<Bytes> sent = Took(0x32);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[9] & 1, 0);
}

TEST_F(Pedal2PageTest, AClickMessageOfTwoBytesWritesZeroAsItsThirdByte) {
  OpenPedal();
  Choose(Page().TypeMenu(), Pedal2View::kClickToMidi);
  Orvanta::EditMidiMsg& editor = Page().Editor();
  // Only the six channel kinds.
  EXPECT_EQ(editor.KindMenu().GetValues().size(), 6u);
  Choose(editor.KindMenu(), 0x90ul);
  uint8_t s[6] = {};
  Pedal()->GetClickSettings(s);
  EXPECT_EQ(Bytes(s + 3, s + 6), (Bytes{0x90, 0x3C, 0x40}));
  Choose(editor.KindMenu(), 0xC0ul);
  Pedal()->GetClickSettings(s);
  EXPECT_EQ(Bytes(s + 3, s + 6), (Bytes{0xC0, 0x00, 0x00}));
  const std::vector<Bytes> sent = Took(0x32);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[18], 0);
}

}  // namespace
}  // namespace app_test
