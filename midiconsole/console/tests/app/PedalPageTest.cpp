// Model 3's pedal page and its mode panels in the device window: pedals
// as the interface reports them, the type menu of pedal A and pedal B, the
// panels each mode shows, and what each panel writes into the pedal
// message the interface receives.
#include "midiconsole/console/PedalAndKnobsView.h"
#include "midiconsole/console/PedalView.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/tests/app/PedalPagesTestSupport.h"

namespace app_test {
namespace {

using Orvanta::PedalView;

class PedalPageTest : public PedalPagesTest {
 protected:
  PedalView& Page() { return Device(0).PedalsAndKnobs().Pedals(); }
  PedalMCVAVProvider* Pedal() { return Page().SelectedPedal(); }
  // Pedal A's window with the pedal reported, its own mode set first.
  void OpenWithPedalA(int type = 0) {
    Open(3, "Pedals/Knobs");
    Bytes pedal = MultiportProtocol::FactoryPedal(false);
    pedal[6] = static_cast<uint8_t>(type);
    Report(pedal);
    ASSERT_NE(Pedal(), nullptr);
    Took(0x15);
  }
  // A pedal-A message in click mode with this decay.
  static Bytes ClickPedal(uint8_t decay) {
    Bytes m = MultiportProtocol::FactoryPedal(false);
    m.resize(15);
    m[6] = 2;
    const uint8_t click[] = {0x0A, decay, 0x00, 0x08, 0x3C, 0x40, 0xF7};
    std::copy(std::begin(click), std::end(click), m.begin() + 8);
    return m;
  }
  Bytes LastPedal() {
    const std::vector<Bytes> sent = Took(0x15);
    return sent.empty() ? Bytes{} : sent.back();
  }
  bool PanelsHidden() {
    return !Page().ExpressionPanel().IsShown() && !Page().ClickPanel().IsShown() && !Page().FootswitchPanel().IsShown();
  }
};

TEST_F(PedalPageTest, TheFirstPedalIsSelectedWithItsTypesAndPanel) {
  Open(3, "Pedals/Knobs");
  EXPECT_EQ(Page().PedalMenu().GetHandle().GetItemCount(), 0);
  EXPECT_TRUE(PanelsHidden());
  Report(MultiportProtocol::FactoryPedal(false));
  EXPECT_EQ(Texts(Page().PedalMenu()), (std::vector<std::string>{"Pedal A"}));
  ASSERT_NE(Pedal(), nullptr);
  EXPECT_EQ(Texts(Page().TypeMenu()),
            (std::vector<std::string>{"Off", "Roland", "Korg", "Click to MIDI", "Footswitch"}));
  EXPECT_EQ(Page().TypeMenu().GetSelectedValue(), PedalView::kRoland);
  EXPECT_TRUE(Page().ExpressionPanel().IsShown());
  EXPECT_EQ(Page().ExpressionPanel().ControllerBox().GetValue(), 7);
  // On the screen: the controller box's well where the expression panel
  // has it; gone when the pedal is off.
  Orvanta::View& box = Page().ExpressionPanel().ControllerBox();
  EXPECT_TRUE(PictureAt(box, 0, 0, Orvanta::skin::kTextWellLeft, "pedal-expression"));
  Choose(Page().TypeMenu(), PedalView::kOff);
  EXPECT_FALSE(PictureAt(box, 0, 0, Orvanta::skin::kTextWellLeft, "pedal-off"));

  // Pedal B joins the selector; chosen, its fourth type is LRC.
  Report(MultiportProtocol::FactoryPedal(true));
  EXPECT_EQ(Texts(Page().PedalMenu()), (std::vector<std::string>{"Pedal A", "Pedal B"}));
  EXPECT_EQ(Page().PedalMenu().GetSelectedIndex(), 1);
  Choose(Page().PedalMenu(), Page().PedalMenu().GetValues()[1]);
  EXPECT_EQ(Texts(Page().TypeMenu())[3], "LRC");
  EXPECT_EQ(Page().TypeMenu().GetValues()[3], PedalView::kLrc);
}

TEST_F(PedalPageTest, OffAndLrcHideThePanelsAndStillSendThePedal) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kOff);
  EXPECT_TRUE(PanelsHidden());
  Bytes sent = LastPedal();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[6] & 0x04, 0x04);
  EXPECT_EQ(Pedal()->GetPedalMode(), 5);

  Report(MultiportProtocol::FactoryPedal(true));
  Choose(Page().PedalMenu(), Page().PedalMenu().GetValues()[1]);
  Took(0x15);
  Choose(Page().TypeMenu(), PedalView::kLrc);
  EXPECT_TRUE(PanelsHidden());
  sent = LastPedal();
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[6], 0x12);
  EXPECT_EQ(Page().ExpressionPanel().GetPedal(), nullptr);
}

TEST_F(PedalPageTest, FootswitchAfterClickWritesBothDefaultsAndShowsAnEmptySysEx) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kClickToMidi);
  EXPECT_TRUE(Page().ClickPanel().IsShown());
  EXPECT_EQ(LastPedal().size(), 15u);
  Choose(Page().TypeMenu(), PedalView::kFootswitch);
  Orvanta::PKSwitch& panel = Page().FootswitchPanel();
  EXPECT_TRUE(panel.IsShown());
  EXPECT_FALSE(Page().ClickPanel().IsShown());
  EXPECT_TRUE(panel.SysExBox().IsShown());
  EXPECT_FALSE(panel.DownBox().IsShown());
  EXPECT_EQ(Narrow(panel.SysExBox().GetText()), "f0 f7 ");
  EXPECT_EQ(panel.MessageMenu().GetSelectedValue(), 0xF0u);
  // The short-message defaults (17 bytes), then the switch's own: both
  // velocities 40, the SysEx form, no data.
  const Bytes sent = LastPedal();
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(sent[6] & 7, 3);
  EXPECT_EQ(Hex(Bytes(sent.begin() + 8, sent.end())), "40 40 00 00 01 00 00 00 F7 ");
}

TEST_F(PedalPageTest, ThePresentModeAgainSendsWithoutSettingIt) {
  OpenWithPedalA();
  // Setting a mode tells the page, which sends the pedal again: twice.
  Choose(Page().TypeMenu(), PedalView::kKorg);
  EXPECT_EQ(Took(0x15).size(), 2u);
  Choose(Page().TypeMenu(), PedalView::kKorg);
  EXPECT_EQ(Took(0x15).size(), 1u);
}

TEST_F(PedalPageTest, ACurveTableLeavesThePageAsItIs) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kClickToMidi);
  Took(0x15);
  Bytes table = fInterfaces[0]->With([](MultiportProtocol& p) { return p.CurveTable(false); });
  table[20] = 0x33;
  Report(table);
  Page().PedalCurveChanged(Pedal());
  EXPECT_TRUE(Took(0x15).empty());
  EXPECT_EQ(Page().TypeMenu().GetSelectedValue(), PedalView::kClickToMidi);
  EXPECT_TRUE(Page().ClickPanel().IsShown());
}

TEST_F(PedalPageTest, TheExpressionPanelWritesAControllerMessage) {
  OpenWithPedalA();
  Orvanta::PExpression& panel = Page().ExpressionPanel();
  Choose(panel.MergeMenu(), 2ul);
  Choose(panel.ChannelMenu(), 5ul);
  Took(0x15);
  TypeInto(panel.ControllerBox(), 7);
  Bytes sent = LastPedal();
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(sent[13], (2 << 4) | 5);
  EXPECT_EQ(sent[14], 0x0B);
  EXPECT_EQ(sent[15], 7);
  // The minimum typed is the one stored, the other values kept.
  TypeInto(panel.MinimumBox(), 20);
  sent = LastPedal();
  EXPECT_EQ(sent[9], 20);
  EXPECT_EQ(sent[8], 0x7F);
  EXPECT_EQ(sent[15], 7);
}

TEST_F(PedalPageTest, AFootswitchInSysExFormShownAsExpressionTurnsShort) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kFootswitch);
  ASSERT_TRUE(Page().FootswitchPanel().SysExBox().IsShown());
  Choose(Page().TypeMenu(), PedalView::kRoland);
  uint8_t message[3] = {};
  Pedal()->GetShortMessage(message);
  EXPECT_EQ(Bytes(message, message + 3), (Bytes{0, 0x80, 64}));
  EXPECT_EQ(Page().ExpressionPanel().ChannelMenu().GetSelectedValue(), 0u);
  EXPECT_EQ(Page().ExpressionPanel().ControllerBox().GetValue(), 64);
  EXPECT_EQ(Page().ExpressionPanel().MergeMenu().GetSelectedValue(), 0u);
}

TEST_F(PedalPageTest, TheClickPanelNamesItsValuesAndKeepsADecayOutOfRange) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kClickToMidi);
  Orvanta::PClickToMidi& panel = Page().ClickPanel();
  TypeInto(panel.PitchBox(), 60);
  EXPECT_EQ(Narrow(panel.FirstValueLabel().GetText()), "Pitch C3");
  EXPECT_EQ(Narrow(panel.SecondValueLabel().GetText()), "Velocity");
  Choose(panel.ConvertMenu(), 1ul);
  EXPECT_EQ(Narrow(panel.FirstValueLabel().GetText()), "Controller");
  EXPECT_EQ(Narrow(panel.SecondValueLabel().GetText()), "Value");
  uint8_t s[6] = {};
  Pedal()->GetClickSettings(s);
  EXPECT_EQ(s[3] & 0xF0, 0xB0);
  EXPECT_EQ(LastPedal()[11], 0x0B);  // the status nibble

  Report(ClickPedal(20));
  EXPECT_EQ(panel.DecaySlider().GetValue(), 20);
  Report(ClickPedal(40));
  EXPECT_EQ(panel.DecaySlider().GetValue(), 20);
}

TEST_F(PedalPageTest, TheFootswitchShowsTheFieldsOfItsMessageKind) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kFootswitch);
  Orvanta::PKSwitch& panel = Page().FootswitchPanel();
  Choose(panel.MessageMenu(), 0xC0ul);
  EXPECT_FALSE(panel.ThirdLabel().IsShown());
  EXPECT_FALSE(panel.PitchBox().IsShown());
  EXPECT_TRUE(panel.DownBox().IsShown());
  EXPECT_TRUE(panel.ChannelMenu().IsShown());
  EXPECT_EQ(LastPedal()[14], 0x0C);
  Choose(panel.MessageMenu(), 0x80ul);
  EXPECT_TRUE(panel.ThirdLabel().IsShown());
  EXPECT_TRUE(panel.PitchBox().IsShown());
  EXPECT_EQ(Narrow(panel.ThirdLabel().GetText()), "Pitch " + Orvanta::GetNoteName(panel.PitchBox().GetValue()));
  Choose(panel.MessageMenu(), 0xB0ul);
  EXPECT_EQ(Narrow(panel.ThirdLabel().GetText()), "Controller");
  // The polarity "-" sets bit 5 of the pedal byte and sends.
  Took(0x15);
  Choose(panel.PolarityMenu(), 2ul);
  const Bytes sent = LastPedal();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[6] & 0x20, 0x20);
  EXPECT_EQ(Pedal()->GetPolarity(), 2);
}

TEST_F(PedalPageTest, TheFootswitchStoresItsSysExTextAndItsCable) {
  OpenWithPedalA();
  Choose(Page().TypeMenu(), PedalView::kFootswitch);
  Orvanta::PKSwitch& panel = Page().FootswitchPanel();
  TypeInto(panel.SysExBox(), "f0 7f 7f 06 02 f7");
  Bytes sent = LastPedal();
  ASSERT_EQ(sent.size(), 21u);
  EXPECT_EQ(sent[14], 4);
  EXPECT_EQ(sent[8], 0x7F);
  EXPECT_EQ(sent[9], 0x7F);
  EXPECT_EQ(Narrow(panel.SysExBox().GetText()), "f0 7f 7f 06 02 f7 ");

  Choose(panel.MergeMenu(), 3ul);
  sent = LastPedal();
  ASSERT_EQ(sent.size(), 21u);
  EXPECT_EQ(sent[15], 3);
  EXPECT_EQ(Hex(Bytes(sent.begin() + 16, sent.end())), "7F 7F 06 02 F7 ");

  // More data than the switch holds is refused with the warning box.
  std::string text = "f0";
  for (int i = 0; i < 29; ++i) text += " 11";
  TypeInto(panel.SysExBox(), text + " f7");
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"Invalid Message");
  uint8_t record[30] = {};
  Pedal()->GetSysExMessage(record);
  EXPECT_EQ(record[0], 4);
  EXPECT_EQ(record[1], 3);
  // 28 data bytes fit.
  text = "f0";
  for (int i = 0; i < 28; ++i) text += " 12";
  TypeInto(panel.SysExBox(), text + " f7");
  EXPECT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(LastPedal().size(), 17u + 28u);
}

}  // namespace
}  // namespace app_test
