// The option menus against a test unit behind the real driver: what each
// lists and selects, the label it sets, and what a chosen entry sends (the
// unit's call log shows what arrived).
#include <functional>
#include <memory>

#include "consoles/audio-console/OptionMenus.h"
#include "consoles/audio-console/tests/PageOnDriver.h"

namespace audioconsole_testing {
namespace {

using audioconsole::ZarnMenu;

class OptionMenusTest : public PageOnDriver {};

struct MenuCase {
  const char* name;
  std::function<void(TestAudioUnit&)> setup;
  // Makes the menu and fills it on row 0 of the page.
  std::function<std::unique_ptr<ZarnMenu>(uint32_t device, uint32_t* token, CStatic*, CComboBox*)> fill;
  std::u16string label;
  std::vector<std::u16string> entries;
  int selection;
  int choose;        // the entry then picked; -1 picks none (no selection)
  std::string sent;  // the unit's call the pick causes; empty: no set at all
};

template <class Menu>
std::function<std::unique_ptr<ZarnMenu>(uint32_t, uint32_t*, CStatic*, CComboBox*)> Listed(
    std::function<void(Menu&)> prepare = nullptr) {
  return [prepare](uint32_t device, uint32_t* token, CStatic* label, CComboBox* combo) {
    auto menu = std::make_unique<Menu>();
    if (prepare) prepare(*menu);
    menu->Fill(device, 0, token, label, combo, 1100);
    return std::unique_ptr<ZarnMenu>(std::move(menu));
  };
}

std::function<std::unique_ptr<ZarnMenu>(uint32_t, uint32_t*, CStatic*, CComboBox*)> Item(uint32_t item) {
  return [item](uint32_t device, uint32_t* token, CStatic* label, CComboBox* combo) {
    auto menu = std::make_unique<audioconsole::GenericItemMenu>();
    menu->FillItem(device, 0, token, label, combo, 1100, item);
    return std::unique_ptr<ZarnMenu>(std::move(menu));
  };
}

template <class Menu>
std::function<void(Menu&)> Bank(uint32_t bank, uint8_t isOutput) {
  return [=](Menu& m) { m.SetBank(bank, isOutput); };
}

// Four monitorable inputs 0x100-0x103 of bank "Analog" (the unit is the
// driver's second device, so the driver names the bank after the unit), or
// three.
std::function<void(TestAudioUnit&)> AnalogInputs(int count, uint8_t left, uint8_t right, bool on) {
  return [=](TestAudioUnit& u) {
    u.inputChannels.clear();
    for (int i = 0; i < count; ++i) u.inputChannels.push_back(static_cast<uint8_t>(i));
    u.inputChannels.push_back(0x30);  // an input it cannot monitor
    u.inputBankName = u"Analog";
    u.positionPartners = true;
    u.monitorLeft = left;
    u.monitorRight = right;
    u.monitorOn = on;
  };
}

TEST_F(OptionMenusTest, EachMenuListsSelectsLabelsAndSendsAsItsDriverSettingSays) {
  const std::vector<MenuCase> cases = {
      {"an option whose name list ends at entry 0",
       [](TestAudioUnit& u) { u.optionNames = {u"Clock Mode"}; }, Listed<audioconsole::NthOptionMenu>(),
       u"Clock Mode", {}, -1, -1, ""},
      {"an item list that ends at once keeps the label",
       [](TestAudioUnit& u) { u.genericAnswers = {10}; }, Item(0), u"item 0", {}, -1, -1, ""},
      {"a current value beyond the entries selects nothing",
       [](TestAudioUnit& u) { u.srcModes[0] = 5; }, Listed<audioconsole::SRCMenu>(), u"Sample Rate Convert:",
       {u"SRC 0", u"SRC 1"}, -1, 1, "SetSRCMode 1 0"},
      {"phones follow the value, not the position",
       [](TestAudioUnit& u) {
         u.phonesNames = {u"Phones A", u"Phones B"};
         u.phonesValues = {5, 9};
         u.phonesAssign = 9;
       },
       Listed<audioconsole::PhonesAssignMenu>(), u"Phones Assignment:", {u"Phones A", u"Phones B"}, 1, 0,
       "SetPhonesAssign 5"},
      {"phones with no selection send nothing",
       [](TestAudioUnit& u) { u.phonesAssign = 7; }, Listed<audioconsole::PhonesAssignMenu>(),
       u"Phones Assignment:", {u"Out 1-2", u"Out 3-4"}, -1, -1, ""},
      {"item indexes answered 12 leave no gap",
       [](TestAudioUnit& u) {
         u.genericAnswers = {11, 12, 11};
         u.genericItems[1] = 0x702;
       },
       Item(1), u"item 0", {u"Item 1.0", u"Item 1.2"}, 1, 0, "SetGenericItem 1 1792"},
      {"monitor input lists none, the pairs, then the singles",
       AnalogInputs(4, 2, 3, true), Listed<audioconsole::MonitorInputMenu>(), u"Monitor Input:",
       {u"None", u"Unit #2: Analog 1-2", u"Unit #2: Analog 3-4", u"Unit #2: Analog 1", u"Unit #2: Analog 2",
        u"Unit #2: Analog 3", u"Unit #2: Analog 4"}, 2, 4,
       "SetMonitorInput 0 1 1 1"},
      {"monitor input none keeps the pair and switches off",
       AnalogInputs(4, 2, 3, true), Listed<audioconsole::MonitorInputMenu>(), u"Monitor Input:",
       {u"None", u"Unit #2: Analog 1-2", u"Unit #2: Analog 3-4", u"Unit #2: Analog 1", u"Unit #2: Analog 2",
        u"Unit #2: Analog 3", u"Unit #2: Analog 4"}, 2, 0,
       "SetMonitorInput 0 2 3 0"},
      {"three inputs give one pair and three singles",
       AnalogInputs(3, 0, 1, false), Listed<audioconsole::MonitorInputMenu>(), u"Monitor Input:",
       {u"None", u"Unit #2: Analog 1-2", u"Unit #2: Analog 1", u"Unit #2: Analog 2", u"Unit #2: Analog 3"}, 0, 1, "SetMonitorInput 0 0 1 1"},
      {"option 2 is labelled and set by its own number",
       [](TestAudioUnit& u) {
         u.optionNames = {u"First", u"Second", u"Clock Mode"};
         u.optionChoiceNames = {u"Internal", u"External", u"Word"};
         u.options[2] = 1;
       },
       Listed<audioconsole::NthOptionMenu>([](audioconsole::NthOptionMenu& m) { m.option = 2; }), u"Clock Mode",
       {u"Internal", u"External", u"Word"}, 1, 2, "SetOption 2 2"},
      {"the SDI output bank", [](TestAudioUnit& u) { u.bankModes[3] = 1; },
       Listed<audioconsole::BankMenu>(Bank<audioconsole::BankMenu>(3, 1)), u"SDI/HDMI Output:",
       {u"Bank mode 0", u"Bank mode 1", u"Bank mode 2"}, 1, 2, "SetBankMode 3 1 2"},
      {"the analog input bank", nullptr, Listed<audioconsole::BankMenu>(Bank<audioconsole::BankMenu>(0, 0)),
       u"Analog Input:", {u"Bank mode 0", u"Bank mode 1", u"Bank mode 2"}, 1, 0, "SetBankMode 0 0 0"},
      {"optical bank B input of the Tavrikmk3 family", nullptr,
       Listed<audioconsole::BankMenuTavrikmk3>(Bank<audioconsole::BankMenuTavrikmk3>(2, 0)), u"Optical Input B:",
       {u"Bank mode 0", u"Bank mode 1", u"Bank mode 2"}, 1, 2, "SetBankMode 2 0 2"},
      {"a bank without a label keeps the text", nullptr,
       Listed<audioconsole::BankMenu>(Bank<audioconsole::BankMenu>(5, 1)), u"item 0",
       {u"Bank mode 0", u"Bank mode 1", u"Bank mode 2"}, 0, -1, ""},
      {"main out volume has its four fixed entries", [](TestAudioUnit& u) { u.mainsAssign = 2; },
       Listed<audioconsole::MainsOutsVolumeAssignMenu>(), u"Main Out Volume",
       {u"Main Out", u"5.1 Analog 1-6", u"7.1 Analog 1-8", u"SPDIF"}, 2, 3, "SetMainsOutsVolumeAssign 3"},
      {"the optical input", [](TestAudioUnit& u) { u.opticalIn = 1; }, Listed<audioconsole::OpticalSourceMenu>(),
       u"Optical Input:", {u"ADAT", u"S/PDIF", u"Off"}, 1, 2, "SetOpticalInputMode 2"},
      {"the word clock output", [](TestAudioUnit& u) { u.wordOut = 1; }, Listed<audioconsole::WordOutMenu>(),
       u"Word Out:", {u"Word 0", u"Word 1"}, 1, 0, "SetWordOut 0"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases.front()) SetUp();
    TestAudioUnit* other = AddUnit(12, kOtherUnique);
    TestAudioUnit* unit = AddUnit(12);
    ASSERT_TRUE(other && unit);
    if (c.setup) c.setup(*unit);
    MakePage();
    ShowPage();
    CStatic& label = fTab->Label(0);
    CComboBox& combo = fTab->Combo(0);
    // Hidden as a page build leaves a row it does not use.
    audioconsole::HideControl(&label);
    audioconsole::HideControl(&combo);
    label.SetWindowText(u"item 0");
    std::unique_ptr<ZarnMenu> menu = c.fill(static_cast<uint32_t>(kDevice), &fToken, &label, &combo);
    EXPECT_EQ(label.GetWindowText(), c.label);
    EXPECT_EQ(Entries(combo), c.entries);
    EXPECT_EQ(combo.GetCurSel(), c.selection);
    EXPECT_TRUE(combo.IsWindowVisible() && label.IsWindowVisible() && combo.IsWindowEnabled());
    EXPECT_FALSE(menu->Apply(1101)) << "another row's change";
    unit->ClearCalls();
    combo.SetCurSel(c.choose);
    EXPECT_TRUE(menu->Apply(1100));
    if (c.sent.empty()) {
      EXPECT_FALSE(CalledStarting(*unit, "Set")) << ::testing::PrintToString(unit->Calls());
    } else {
      EXPECT_TRUE(Called(*unit, c.sent)) << ::testing::PrintToString(unit->Calls());
    }
    TearDown();
  }
}

TEST_F(OptionMenusTest, AFailedSetRaisesTheDriverErrorFromTheDevicePage) {
  TestAudioUnit* unit = AddUnit(12);
  ASSERT_NE(unit, nullptr);
  unit->optionNames = {u"Clock Mode"};
  unit->optionChoiceNames = {u"Internal", u"External"};
  MakePage();
  audioconsole::NthOptionMenu menu;
  menu.option = 0;
  menu.Fill(static_cast<uint32_t>(kDevice), 0, &fToken, &fTab->Label(0), &fTab->Combo(0), 1100);
  fTab->Combo(0).SetCurSel(1);
  unit->failNextSet = 11;
  try {
    menu.Apply(1100);
    ADD_FAILURE() << "no exception";
  } catch (const zarnfw::FWCnslException& e) {
    EXPECT_EQ(e.code, 11u);
    EXPECT_STREQ(e.file, "devicetab");
    EXPECT_GT(e.line, 0u);
  }
  EXPECT_EQ(unit->options[0], 0u) << "nothing was set";
}

}  // namespace
}  // namespace audioconsole_testing

namespace audioconsole_testing {
namespace {

// A slave interface's clock row offers the master and its own sources that
// are not always available, the 9-pin sync left out, and sets the chosen
// one for that interface alone.
TEST_F(OptionMenusTest, ASlaveClockRowOffersTheMasterAndTheInterfacesOwnFollowableSources) {
  TestAudioUnit* master = AddUnit(12, kOtherUnique);
  TestAudioUnit* slave = AddUnit(12);
  ASSERT_TRUE(master && slave);
  slave->clockSources = {0, 1, 2, 4, 6};
  slave->clockSourceNames = {u"Internal", u"Word Clock", u"ADAT 9-Pin", u"S/PDIF", u"SMPTE"};
  MakePage();
  audioconsole::SlaveClockAssignMenu menu;
  CComboBox& combo = fTab->Combo(0);
  CStatic& label = fTab->Label(0);
  menu.Fill(static_cast<uint32_t>(kDevice), 0, &fToken, &label, &combo, 1053);
  ASSERT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetLBText(0), u"Master Clock Source");
  // With two interfaces the driver names a source after its interface.
  EXPECT_EQ(combo.GetLBText(1), u"Unit #2: Word Clock");
  EXPECT_EQ(combo.GetLBText(2), u"Unit #2: S/PDIF");
  EXPECT_EQ(combo.GetCurSel(), 0) << "it follows the master";
  EXPECT_EQ(label.GetWindowText(), u"Unit #2 Clock Source:");
  StatusBlock status{};
  EXPECT_EQ(menu.ValueAt(0), zarnfw::GetClockSource(&status));
  EXPECT_EQ(menu.ValueAt(1) & 0xFF, 1u);
  EXPECT_EQ(menu.ValueAt(2) & 0xFF, 4u);

  EXPECT_FALSE(menu.Apply(1054));
  combo.SetCurSel(2);
  EXPECT_TRUE(menu.Apply(1053));
  EXPECT_EQ(slave->GetClockChoice(), 4u);
  EXPECT_NE(master->GetClockChoice(), 4u);
  menu.Fill(static_cast<uint32_t>(kDevice), 0, &fToken, &label, &combo, 1053);
  EXPECT_EQ(combo.GetCurSel(), 2) << "the interface's own source is its current one";
  combo.SetCurSel(0);
  EXPECT_TRUE(menu.Apply(1053));
  EXPECT_EQ(slave->GetClockChoice(), static_cast<uint32_t>(AudioDevice::kFollowSystemClock));
}

}  // namespace
}  // namespace audioconsole_testing
