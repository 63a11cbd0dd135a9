// The knob page of model 3 in its device window: nothing is written before
// a knob is reported, a controller message keeps its value byte to the
// knob, the 28-byte limit of a knob's message, the SysEx form hiding the
// four numbers, one refresh per change, and the tab that holds the knob
// page beside the pedal page.
#include "midiconsole/console/KnobView.h"
#include "midiconsole/console/PedalAndKnobsView.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/tests/app/PedalPagesTestSupport.h"

namespace app_test {
namespace {

using Orvanta::MidiConsole::KnobView;

class KnobPageTest : public PedalPagesTest {
 protected:
  KnobView& Page() { return Device(0).PedalsAndKnobs().Knobs(); }
  Bytes Stored(uint8_t knob) {
    return fInterfaces[0]->With([knob](MultiportProtocol& p) { return p.KnobMessage(knob); });
  }
  static std::string SysExText(size_t bytes) {
    std::string text = "f0 ";
    for (size_t i = 0; i + 2 < bytes; ++i) text += "1" + std::string(1, "0123456789abcdef"[i % 16]) + " ";
    return text + "f7";
  }
};

TEST_F(KnobPageTest, TheTabHoldsThePedalPageLeftAndTheKnobPageRightOfALine) {
  Open(3, "Pedals/Knobs");
  Orvanta::PedalAndKnobsView& tab = Device(0).PedalsAndKnobs();
  ASSERT_TRUE(tab.IsShown());
  EXPECT_EQ(tab.Pedals().GetFrame(), (Orvanta::Rect{0, 0, 233.5f, 309}));
  EXPECT_EQ(tab.Knobs().GetFrame(), (Orvanta::Rect{233.5f, 0, 233.5f, 309}));
  EXPECT_TRUE(tab.Knobs().IsShown());
  EXPECT_TRUE(tab.Pedals().IsShown());
  // The line is grey at the middle of the tab, from 8 below its top.
  const platform::ui::testing::WindowPixels shot =
      platform::ui::testing::WindowPixels::Capture(Device(0).GetWindow()->GetNativeWindow(), "pedals-knobs");
  const Orvanta::Point o = At(tab);
  const float middle = tab.GetFrameSize().width / 2;
  auto grey = [&](int y) {
    const uint32_t p = shot.At(static_cast<int>(o.x + middle), static_cast<int>(o.y) + y);
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::abs(r - 115) < 14 && std::abs(g - 115) < 14 && std::abs(b - 115) < 14;
  };
  EXPECT_TRUE(grey(150));
  EXPECT_TRUE(grey(20));
  EXPECT_FALSE(grey(2));
}

TEST_F(KnobPageTest, AControllerMessageIsStoredWithoutItsValueByteAndSent) {
  Open(3, "Pedals/Knobs");
  // No knob yet: a changed box writes nothing.
  TypeInto(Page().StepsBox(), 9);
  EXPECT_TRUE(Took(0x17).empty());
  EXPECT_EQ(Page().ShowCount(), 0);
  EXPECT_EQ(Page().ShownKnob(), nullptr);

  Report(MultiportProtocol::FactoryKnob(0));
  ASSERT_NE(Page().ShownKnob(), nullptr);
  EXPECT_EQ(Texts(Page().KnobMenu()), (std::vector<std::string>{"Knob 1"}));
  EXPECT_EQ(Page().MaximumBox().GetValue(), 0x7F);
  EXPECT_EQ(Page().DefaultBox().GetValue(), 0x40);
  EXPECT_EQ(Page().Editor().KindMenu().GetSelectedValue(), 0xB0u);
  // The second knob reported is listed, the first stays shown.
  Report(MultiportProtocol::FactoryKnob(1));
  EXPECT_EQ(Texts(Page().KnobMenu()), (std::vector<std::string>{"Knob 1", "Knob 2"}));
  EXPECT_EQ(Page().ShownKnob()->GetKnobId(), 0);

  Orvanta::EditMidiMsg& editor = Page().Editor();
  Choose(editor.CableMenu(), 2ul);
  Choose(editor.ChannelMenu(), 2ul);
  EXPECT_FALSE(editor.RightBox().IsShown());  // the knob gives the value
  TypeInto(editor.LeftBox(), 7);
  uint8_t message[3] = {};
  Page().ShownKnob()->GetShortMessage(message);
  EXPECT_EQ(Bytes(message, message + 3), (Bytes{2, 0xB2, 0x07}));
  const std::vector<Bytes> sent = Took(0x17);
  ASSERT_FALSE(sent.empty());
  // On the wire: cable and channel, the status nibble, the controller;
  // the editor's value byte 40 goes nowhere.
  EXPECT_EQ(sent.back().size(), 17u);
  EXPECT_EQ(Hex(Bytes(sent.back().begin() + 12, sent.back().end())), "00 22 0B 07 F7 ");
  EXPECT_EQ(Stored(0), sent.back());
  EXPECT_EQ(Page().Entry().bytes, (Bytes{0xB2, 0x07, 0x7F}));
}

TEST_F(KnobPageTest, ASysExMessageOfMoreThan28BytesIsRefused) {
  Open(3, "Pedals/Knobs");
  Report(MultiportProtocol::FactoryKnob(3));
  Orvanta::EditMidiMsg& editor = Page().Editor();
  // On the screen: the steps box's well while the knob sends a channel
  // message; the hex field's well once it sends SysEx, the steps box gone.
  EXPECT_TRUE(DarkAt(Page().StepsBox(), 3, 15, "knob-short"));
  EXPECT_FALSE(DarkAt(editor.HexBox(), 3, 15, "knob-short"));
  Choose(editor.KindMenu(), 0xF0ul);
  ASSERT_TRUE(editor.HexBox().IsShown());
  EXPECT_TRUE(DarkAt(editor.HexBox(), 3, 15, "knob-sysex"));
  EXPECT_FALSE(DarkAt(Page().StepsBox(), 3, 15, "knob-sysex"));
  Took(0x17);
  const Bytes before = Stored(3);

  TypeInto(editor.HexBox(), SysExText(29));
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"Invalid Message");
  EXPECT_NE(fBoxes.Boxes()[0].text.find(u"28"), std::u16string::npos);
  EXPECT_TRUE(Took(0x17).empty());
  EXPECT_EQ(Stored(3), before);

  TypeInto(editor.HexBox(), SysExText(28));
  EXPECT_EQ(fBoxes.Boxes().size(), 1u);
  KnobProvider* knob = Page().ShownKnob();
  ASSERT_TRUE(knob->IsSysEx());
  uint8_t record[KnobProvider::kMaxSysExBytes + 2] = {};
  knob->GetSysExMessage(record);
  EXPECT_EQ(record[0], 26);
  const std::vector<Bytes> sent = Took(0x17);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().size(), 17u + 26u);
  EXPECT_EQ(sent.back()[16], 0x10);
  // A SysEx knob shows only the editor.
  EXPECT_FALSE(Page().StepsBox().IsShown());
  EXPECT_FALSE(Page().StepsLabel().IsShown());
  EXPECT_TRUE(editor.IsShown());

  // Back to a channel kind: a short message again, the numbers shown.
  Choose(editor.KindMenu(), 0x90ul);
  EXPECT_FALSE(knob->IsSysEx());
  uint8_t message[3] = {};
  knob->GetShortMessage(message);
  EXPECT_EQ(message[1] & 0xF0, 0x90);
  EXPECT_TRUE(Page().StepsBox().IsShown());
  EXPECT_TRUE(Page().MaximumBox().IsShown());
  EXPECT_EQ(Took(0x17).back().size(), 17u);
}

TEST_F(KnobPageTest, ABoxChangeStoresTheKnobAndShowsItOnce) {
  Open(3, "Pedals/Knobs");
  Report(MultiportProtocol::FactoryKnob(0));
  Took(0x17);
  const int shown = Page().ShowCount();
  TypeInto(Page().StepsBox(), 5);
  EXPECT_EQ(Page().ShowCount(), shown + 1);
  EXPECT_EQ(Page().ShownKnob()->GetStepsPerClick(), 5);
  const std::vector<Bytes> sent = Took(0x17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][10], 5);
  TypeInto(Page().MinimumBox(), 12);
  EXPECT_EQ(Page().ShowCount(), shown + 2);
  EXPECT_EQ(Took(0x17).back()[9], 12);
}

}  // namespace
}  // namespace app_test
