// The console's popup menus: the simple menu's item kinds and two-item rule,
// the mix select and assign menus on a Tavrikmk3 model, the monitor layouts
// per model (and a rebind to a device wider than its 16 pair slots), the
// configuration and preset lists, the reverb room and the talkback input.
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "framework/app/PopUpOwner.h"
#include "framework/items/LocalizedString.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_system.h"

namespace {

using controls_test::RecordingValue;
using Orvanta::Point;

// What a pop-up showed: the item texts (separators as "-") and which were
// checked and greyed.
struct Shown {
  int popUps = 0;
  std::vector<std::u16string> texts;
  std::vector<int> checked;  // 0-based positions
  std::vector<int> greyed;
};

class PopupMenusTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 320, 120, u"Popup menus");
    Orvanta::SetPopUpOwnerWindow(fBench->GetNativeWindow());
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    fBench.reset();
  }
  // Every pop-up is recorded and answered with the item at a 0-based
  // position (-1 dismisses).
  void Script(int position) {
    platform::ui::SetPopupMenuHandler([this, position](HMENU menu, UINT, int, int, HWND) -> UINT {
      ++fShown.popUps;
      fShown.texts.clear();
      fShown.checked.clear();
      fShown.greyed.clear();
      const int count = GetMenuItemCount(menu);
      for (int i = 0; i < count; ++i) {
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
          fShown.texts.push_back(u"-");
          continue;
        }
        char16_t buffer[256];
        int n = GetMenuStringW(menu, static_cast<UINT>(i), buffer, 256, MF_BYPOSITION);
        fShown.texts.emplace_back(buffer, static_cast<size_t>(std::max(0, n)));
        if (state & MF_CHECKED) fShown.checked.push_back(i);
        if (state & MF_GRAYED) fShown.greyed.push_back(i);
      }
      if (position < 0 || position >= count) return 0;
      if (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED) return 0;
      return GetMenuItemID(menu, position);
    });
  }
  Device& Model() { return fBench->GetDevice(); }
  void SetText(Value* value, const char16_t* text) {
    ASSERT_NE(value, nullptr);
    fBench->Core().fTexts[value->GetParamID()] = UString(text);
  }
  void SetPosition(Value* value, float v) {
    ASSERT_NE(value, nullptr);
    value->SetFromControl(v, 0, nullptr);
  }

  std::unique_ptr<ConsoleBench> fBench;
  Shown fShown;
};

std::u16string U(const UString& s) { return std::u16string(s.CStr(), s.Length()); }

// ----------------------------------------------------------------- SimpleMenu

MenuItemRecord Item(const char16_t* text, int32_t tag, int32_t kind, const char16_t* key = u"") {
  MenuItemRecord r;
  r.fText = UString(text);
  r.fKey = UString(key);
  r.fTag = tag;
  r.fKind = kind;
  return r;
}

class Chosen : public SimpleMenu::Client {
 public:
  void ItemChosen(SimpleMenu*, const MenuItemRecord& item) override { fItems.push_back(item); }
  std::vector<MenuItemRecord> fItems;
};

TEST_F(PopupMenusTest, SimpleMenuOpensOnlyForTwoShownItemsCountingSeparators) {
  struct Case {
    const char* name;
    std::vector<MenuItemRecord> items;
    bool opens;
  };
  const Case cases[] = {
      {"one item", {Item(u"A", 1, 0)}, false},
      {"one item and a hidden one", {Item(u"A", 1, 0), Item(u"H", 2, 3), Item(u"N", 3, -1)}, false},
      {"one item and a separator", {Item(u"A", 1, 0), Item(u"", 0, 4)}, true},
      {"a command and a disabled item", {Item(u"C", 1, 1), Item(u"D", 2, 2)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& menu = fBench->Add(std::make_unique<SimpleMenu>(), 10, 10);
    menu.SetMenuItemList(c.items);
    fShown = {};
    Script(-1);
    menu.MouseDown(Point{5, 5}, 0, false);
    EXPECT_EQ(fShown.popUps, c.opens ? 1 : 0);
  }
}

TEST_F(PopupMenusTest, SimpleMenuKindsOfItems) {
  auto& menu = fBench->Add(std::make_unique<SimpleMenu>(), 10, 10);
  Chosen chosen;
  menu.SetClient(&chosen);
  menu.SetMenuItemList({Item(u"Alpha", 1, 0, u"a"), Item(u"Run", 2, 1), Item(u"Off", 3, 2), Item(u"", 0, 4),
                        Item(u"Hidden", 4, 3), Item(u"Beta", 5, 0), Item(u"Twin", 5, 0)});
  menu.SetSelectionByName(UString(u"Alpha"));
  EXPECT_EQ(menu.SelectedTag(), 1);
  menu.SetSelectionByName(UString(u"Nobody"));
  EXPECT_EQ(menu.SelectedTag(), 1) << "an unknown name changes nothing";

  // A command item notifies but the selection stays.
  Script(1);
  menu.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(fShown.texts, (std::vector<std::u16string>{u"Alpha", u"Run", u"Off", u"-", u"Beta", u"Twin"}));
  EXPECT_EQ(fShown.checked, std::vector<int>{0});
  EXPECT_EQ(fShown.greyed, std::vector<int>{2}) << "the disabled item is greyed by position";
  ASSERT_EQ(chosen.fItems.size(), 1u);
  EXPECT_EQ(chosen.fItems[0].fTag, 2);
  EXPECT_EQ(menu.SelectedTag(), 1);

  // The greyed item cannot be chosen.
  Script(2);
  menu.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(chosen.fItems.size(), 1u);

  // Of two items with one tag the first is shown and found.
  Script(5);
  menu.MouseDown(Point{5, 5}, 0, false);
  ASSERT_EQ(chosen.fItems.size(), 2u);
  EXPECT_EQ(U(chosen.fItems[1].fText), u"Beta");
  MenuItemRecord selected;
  ASSERT_TRUE(menu.GetSelectedItem(selected));
  EXPECT_EQ(U(selected.fText), u"Beta");
  EXPECT_EQ(U(menu.FindItemByTag(5)->fText), u"Beta");
  EXPECT_EQ(menu.FindItem(UString(u"a"))->fTag, 1);
  EXPECT_TRUE(menu.FindMatchingItem(Item(u"Twin", 5, 0)).has_value());
  EXPECT_FALSE(menu.FindMatchingItem(Item(u"Twin", 5, 2)).has_value());
}

// ------------------------------------------------------------ mix menus

class AreaSwitch : public ConsoleAreaSwitch {
 public:
  void ShowArea(int area) override { fAreas.push_back(area); }
  std::vector<int> fAreas;
};

TEST_F(PopupMenusTest, MixSelectItemsReadNameAndOutputAndAChoiceSwitchesToTheMixes) {
  Device& d = Model();
  for (uint32_t m = 0; m < d.MixCount(); ++m) SetPosition(d.GetBusValue(m, 0, kBusAssign), 255);
  SetText(d.GetBusValue(0, 0, kBusName), u"Main");
  SetText(d.GetBusValue(1, 0, kBusName), u"Cue");
  SetText(d.GetBusValue(1, 0, kBusOutputName), u"Phones");
  SetPosition(d.GetBusValue(1, 0, kBusAssign), 3);
  SetPosition(d.GetDeviceValue(kActiveBus), 1);

  auto& menu = fBench->Add(std::make_unique<MixSelectMenu>(&d), 10, 10);
  AreaSwitch owner;
  menu.fOwner = &owner;
  fBench->Core().ClearLog();
  Script(2);
  menu.MouseDown(Point{5, 5}, 0, false);
  ASSERT_GE(fShown.texts.size(), 3u);
  EXPECT_EQ(fShown.texts.size(), d.MixCount());
  EXPECT_EQ(fShown.texts[0], u"Main") << "a mix sent nowhere reads its name alone";
  EXPECT_EQ(fShown.texts[1], u"Cue - Phones");
  EXPECT_EQ(fShown.checked, std::vector<int>{1});
  EXPECT_EQ(d.GetDeviceValue(kActiveBus)->GetValue(), 2.0f);
  EXPECT_EQ(fBench->Core().fCommits, 1);
  EXPECT_EQ(owner.fAreas, std::vector<int>{1});

  // Without an owner page only the Value changes.
  menu.fOwner = nullptr;
  Script(0);
  menu.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(d.GetDeviceValue(kActiveBus)->GetValue(), 0.0f);
  EXPECT_EQ(owner.fAreas.size(), 1u);
  // A tag at or past the mix count is ignored.
  menu.MenuItemSelected(&menu, 1, d.MixCount());
  EXPECT_EQ(d.GetDeviceValue(kActiveBus)->GetValue(), 0.0f);
}

TEST_F(PopupMenusTest, OneMixDeviceNeverPopsUpTheSelectMenu) {
  class OneMix : public DeviceTavrikmk3 {
   public:
    OneMix() : DeviceTavrikmk3(DeviceInfo{}) { fMixCount = 1; }
  } one;
  MixSelectMenu menu(&one);
  Script(0);
  menu.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(menu.ItemCount(), 1);
  EXPECT_EQ(fShown.popUps, 0);
}

TEST_F(PopupMenusTest, MixAssignListsOutputsWithTheFirstNamedMixAndWritesTheChoice) {
  Device& d = Model();
  ASSERT_GE(d.OutputStripCount(), 3u);
  for (uint32_t m = 0; m < d.MixCount(); ++m) {
    SetPosition(d.GetBusValue(m, 0, kBusAssign), 255);
    SetText(d.GetBusValue(m, 0, kBusName), (u"Mix " + std::u16string(1, char16_t(u'1' + m))).c_str());
  }
  for (uint32_t s = 0; s < 3; ++s) {
    SetText(d.GetOutputStripValue(s, 0, kOutputName, 0), (u"Out " + std::u16string(1, char16_t(u'A' + s))).c_str());
    SetPosition(d.GetOutputStripValue(s, 0, kOutputAssignID, 0), static_cast<float>(10 + s));
  }
  // Mixes 1 and 2 both go to output B (assign ID 11).
  SetPosition(d.GetBusValue(1, 0, kBusAssign), 11);
  SetPosition(d.GetBusValue(2, 0, kBusAssign), 11);

  auto& first = fBench->Add(std::make_unique<MixAssignMenu>(&d), 10, 40);
  auto& second = fBench->Add(std::make_unique<MixAssignMenu>(&d), 100, 40);
  first.SetMix(1);
  second.SetMix(2);
  Script(-1);
  second.MouseDown(Point{5, 5}, 0, false);
  ASSERT_GE(fShown.texts.size(), 5u);
  EXPECT_EQ(fShown.texts[0], U(Orvanta::GetLocalizedString("None")));
  EXPECT_EQ(fShown.texts[1], u"-");
  EXPECT_EQ(fShown.texts[2], u"Out A");
  EXPECT_EQ(fShown.texts[3], u"Out B - Mix 2") << "the lower-numbered mix names the output";
  EXPECT_TRUE(fShown.checked.empty()) << "checked only in the menu of that mix";
  first.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(fShown.checked, std::vector<int>{3});

  // Mix 0 goes nowhere: "None" is checked; choosing output C writes its ID.
  auto& none = fBench->Add(std::make_unique<MixAssignMenu>(&d), 200, 40);
  none.SetMix(0);
  fBench->Core().ClearLog();
  Script(4);
  none.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(fShown.checked, std::vector<int>{0});
  EXPECT_EQ(d.GetBusValue(0, 0, kBusAssign)->GetValue(), 12.0f);
  auto sets = fBench->Core().SetsOf(d.GetBusValue(0, 0, kBusAssign)->GetParamID());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].value, 12.0f);
  EXPECT_EQ(fBench->Core().fCommits, 1);
}

// The USB family: a mix's item names the output strips it feeds; the
// output's source menu has the model's separators and writes the source.
TEST_F(PopupMenusTest, OneToManyMenusListTheOutputsOfEachSource) {
  ConsoleBench usb(17, 200, 60, u"USB menus");
  Orvanta::SetPopUpOwnerWindow(usb.GetNativeWindow());
  Device& d = usb.GetDevice();
  ASSERT_GE(d.OutputStripCount(), 3u);
  ASSERT_NE(d.GetBusValue(0, 0, kBusName), nullptr);
  ASSERT_NE(d.GetBusValue(1, 0, kBusName), nullptr);
  usb.Core().fTexts[d.GetBusValue(0, 0, kBusName)->GetParamID()] = UString(u"Studio");
  usb.Core().fTexts[d.GetBusValue(1, 0, kBusName)->GetParamID()] = UString(u"Quiet");
  for (uint32_t s = 0; s < d.OutputStripCount(); ++s) {
    if (d.OutputStripChannel(s) == Device::kNone) continue;
    Value* source = d.GetOutputValue(d.OutputStripChannel(s), 0, kOutputBusAssign);
    ASSERT_NE(source, nullptr) << s;
    source->SetFromControl(s < 3 ? 1.0f : 0.0f, 0, nullptr);
  }
  std::u16string strips[3];
  for (uint32_t s = 0; s < 3; ++s) {
    UString name;
    ChannelStripMap::OutputStripName(&d, s, 2, 0, name);
    ASSERT_FALSE(name.IsEmpty());
    strips[s] = U(name);
  }

  auto& select = usb.Add(std::make_unique<MixSelectMenuOneToMany>(&d), 10, 10);
  Script(-1);
  select.MouseDown(Point{5, 5}, 0, false);
  ASSERT_GE(fShown.texts.size(), 2u);
  EXPECT_EQ(fShown.texts[0], u"Studio - " + strips[0] + u", " + strips[1] + u", " + strips[2]);
  EXPECT_EQ(fShown.texts[1], u"Quiet") << "a mix feeding no output reads its name alone";

  auto& assign = usb.Add(std::make_unique<MixAssignMenuOneToMany>(&d), 40, 10);
  const uint32_t output = d.OutputStripChannel(0);
  assign.SetOutput(output);
  EXPECT_EQ(U(assign.SourceLabel()), u"Studio");
  usb.Core().ClearLog();
  Script(0);  // "Muted"
  assign.MouseDown(Point{5, 5}, 0, false);
  ASSERT_GE(fShown.texts.size(), 4u);
  EXPECT_EQ(fShown.texts[1], u"-") << "the model's separator";
  EXPECT_EQ(fShown.texts[2], u"Studio - " + strips[0] + u", " + strips[1] + u", " + strips[2]);
  EXPECT_EQ(fShown.checked, std::vector<int>{2});
  for (const std::u16string& t : fShown.texts) EXPECT_NE(t, u"__SEPARATOR__");
  EXPECT_EQ(d.GetOutputValue(output, 0, kOutputBusAssign)->GetValue(), 0.0f);
  EXPECT_EQ(usb.Core().fCommits, 1);
  Orvanta::SetPopUpOwnerWindow(fBench->GetNativeWindow());
}

// ----------------------------------------------------------- MonitorMenu

TEST_F(PopupMenusTest, MonitorLayoutsPerModel) {
  struct Case {
    int type;
    std::vector<std::u16string> items;
  };
  auto L = [](const char* key) { return U(Orvanta::GetLocalizedString(key)); };
  const Case cases[] = {
      {12, {L("MainOuts"), L("Stereo"), L("Quad"), u"5.1", u"7.1"}},
      {15, {L("MainOuts"), L("Quad"), u"5.1", u"7.1"}},
      {17, {L("MainOuts"), L("Line"), L("Phones")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ConsoleBench bench(c.type, 100, 40, u"Monitor menu");
    auto& menu = bench.Add(std::make_unique<MonitorMenu>(), 10, 10);
    menu.AttachDevice(&bench.GetDevice());
    Script(-1);
    menu.MouseDown(Point{5, 5}, 0, false);
    EXPECT_EQ(fShown.texts, c.items);
  }
}

TEST_F(PopupMenusTest, MonitorChoiceWritesEveryPairAndTheMatchingLayoutIsChecked) {
  Device& d = Model();
  for (uint32_t i = 0; i < d.OutputChannelCount(); i += 2) SetPosition(d.GetOutputValue(i, 13, kMasterFaderEnable), 0);
  auto& menu = fBench->Add(std::make_unique<MonitorMenu>(), 10, 10);
  menu.AttachDevice(&d);
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("Custom")));
  fBench->Core().ClearLog();
  Script(2);  // Quad: outputs 2 and 4
  menu.MouseDown(Point{5, 5}, 0, false);
  const uint32_t pairs = d.OutputChannelCount() / 2;
  for (uint32_t i = 0; i < pairs; ++i) {
    SCOPED_TRACE(i);
    auto sets = fBench->Core().SetsOf(d.GetOutputValue(2 * i, 13, kMasterFaderEnable)->GetParamID());
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].value, (i == 1 || i == 2) ? 1.0f : 0.0f);
  }
  EXPECT_EQ(fBench->Core().fCommits, static_cast<int>(pairs));
  EXPECT_EQ(menu.fCurrent, 3);
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("Quad")));
  Script(-1);
  menu.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(fShown.checked, std::vector<int>{2});

  // A change from the hardware: only output 2 on is Stereo.
  d.GetOutputValue(4, 13, kMasterFaderEnable)->SetFromControl(0, 0, nullptr);
  EXPECT_EQ(menu.fCurrent, 2) << "the menu follows its Values";
}

TEST_F(PopupMenusTest, MonitorOfTwoMatchingEntriesTheLaterIsCurrent) {
  // A model on which MainOuts and Stereo both mean output 0.
  class Same : public DeviceTavrikmk3 {
   public:
    Same() : DeviceTavrikmk3(DeviceInfo{}) {}
    bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override {
      if (configuration == 2) return output == 0;
      return DeviceTavrikmk3::IsMonitorConfigurationOutput(configuration, output);
    }
  } same;
  BenchCoreDevice core;
  core.LayOut(same);
  same.SetCoreDevice(&core);
  same.ForAllValues(Device::kAttachCoreDevice);
  MonitorMenu menu;
  menu.AttachDevice(&same);
  menu.MenuItemSelected(&menu, 1, 1);
  EXPECT_EQ(menu.fCurrent, 2);
}

// The pair writes carry the menu as their sender, so the menu does not hear
// its own change back.
TEST_F(PopupMenusTest, MonitorWritesCarryTheMenuAsSender) {
  class Recording : public DeviceTavrikmk3 {
   public:
    Recording() : DeviceTavrikmk3(DeviceInfo{}) {}
    Value* GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) override {
      if (section == 13 && parameter == kMasterFaderEnable && output < 30) return &fEnables[output];
      return DeviceTavrikmk3::GetOutputValue(output, section, parameter);
    }
    RecordingValue fEnables[30];
  } device;
  BenchCoreDevice core;
  core.LayOut(device);
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  MonitorMenu menu;
  menu.AttachDevice(&device);
  menu.MenuItemSelected(&menu, 1, 1);  // MainOuts: output 0 only
  for (uint32_t i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(device.fEnables[2 * i].fWrites.size(), 1u);
    EXPECT_EQ(device.fEnables[2 * i].fWrites[0].position, i == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(device.fEnables[2 * i].fWrites[0].sender, static_cast<const void*>(static_cast<UIControl*>(&menu)));
    EXPECT_EQ(device.fEnables[2 * i].Commits(), 1);
  }
  menu.DetachDevice();
}

// A device of 40 outputs: more than the menu's 16 pair slots.
class WideDevice : public DeviceTavrikmk3 {
 public:
  WideDevice() : DeviceTavrikmk3(DeviceInfo{}) { fOutputCount = 40; }
  Value* GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) override {
    if (section == 13 && parameter == kMasterFaderEnable && output < 40) return &fEnables[output];
    return nullptr;
  }
  RecordingValue fEnables[40];
};

TEST_F(PopupMenusTest, MonitorRebindToAWiderDeviceLeavesTheMenuEmptyAndInert) {
  WideDevice wide;
  MonitorMenu menu;
  menu.AttachDevice(&Model());
  EXPECT_GT(menu.ItemCount(), 1);
  menu.AttachDevice(&wide);
  EXPECT_EQ(menu.fPairs, 0u);
  EXPECT_EQ(menu.ItemCount(), 0) << "the old device's items are gone";
  menu.MenuItemSelected(&menu, 1, 1);
  for (const RecordingValue& v : wide.fEnables) EXPECT_TRUE(v.fWrites.empty());
  EXPECT_EQ(menu.ItemCount(), 0) << "inert: a choice builds no items";
  // No listener was left on the first device's Values.
  Value* first = Model().GetOutputValue(0, 13, kMasterFaderEnable);
  first->SetFromControl(1, 0, nullptr);
  EXPECT_EQ(menu.fCurrent, 0);
  menu.DetachDevice();
}

// A disabled menu draws its field at 60 % opacity over the page.
TEST_F(PopupMenusTest, DisabledMenuDrawsDimmed) {
  std::vector<uint32_t> field;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("MenuShort", &field, &w, &h));
  auto& on = fBench->Add(std::make_unique<MonitorMenu>(), 10, 60);
  auto& off = fBench->Add(std::make_unique<MonitorMenu>(), 100, 60);
  off.SetEnabled(false);
  fBench->Show();
  auto shot = fBench->Capture("menus-disabled");
  // A pixel of the field's left cap, away from the label.
  const uint32_t want = field[static_cast<size_t>(10) * w + 2];
  const uint32_t page = shot.At(100 + 2, 50);
  const uint32_t lit = shot.At(10 + 2, 60 + 10);
  const uint32_t dim = shot.At(100 + 2, 60 + 10);
  EXPECT_NEAR(controls_test::Red(lit), controls_test::Red(want), 3);
  EXPECT_NEAR(controls_test::Red(dim), 0.6 * controls_test::Red(want) + 0.4 * controls_test::Red(page), 4);
  (void)on;
}

// ------------------------------------------------------ ConfigListMenu

ConfigurationEntry Config(const char16_t* name, uint8_t id) {
  uint8_t bytes[Orvanta::UniqueID::kSize] = {id};
  return ConfigurationEntry{UString(name), Orvanta::UniqueID(bytes), 12};
}

class ConfigChoices : public ConfigListMenuListener {
 public:
  void ConfigurationChosen(ConfigListMenu*, Orvanta::UniqueID id) override { fIDs.push_back(id.Bytes()[0]); }
  std::vector<int> fIDs;
};

TEST_F(PopupMenusTest, ConfigListStepsOverOneSeparatorAndStopsAtTwo) {
  const ConfigurationEntry& sep = ConfigurationEntry::Separator();
  ConfigListMenu menu;
  ConfigChoices choices;
  menu.fListener = &choices;
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("NoConfigurationsFound")));
  EXPECT_EQ(menu.SetConfigurations({Config(u"A", 1), sep, Config(u"B", 2), sep, sep, Config(u"C", 3)}), 6u);
  EXPECT_EQ(menu.ItemCount(), 6);
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("SelectAConfiguration")));
  menu.SelectConfiguration(Config(u"A", 1));
  EXPECT_EQ(U(menu.Label()), u"A");
  EXPECT_EQ(menu.SelectNext().Bytes()[0], 2) << "one separator is stepped over";
  EXPECT_TRUE(menu.SelectNext().IsNull()) << "two separators stop it";
  EXPECT_EQ(U(menu.Label()), u"B");
  menu.MenuItemSelected(&menu, 6, 5);
  EXPECT_EQ(choices.fIDs, std::vector<int>{3});
  EXPECT_TRUE(menu.SelectNext().IsNull()) << "the end";
  EXPECT_EQ(U(menu.Label()), u"C");
  EXPECT_TRUE(menu.SelectPrevious().IsNull());
  // A different device type is another configuration.
  ConfigurationEntry other = Config(u"A", 1);
  other.fDeviceType = 13;
  menu.SelectConfiguration(other);
  EXPECT_EQ(U(menu.Label()), u"C");
}

TEST_F(PopupMenusTest, PresetMenuSelectsItsFirstNameAtOnce) {
  HardwarePresetNamesMenu menu;
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("NoConfigurationsFound")));
  menu.SetPresetNames({UString(u"One"), UString(u"Two")});
  EXPECT_EQ(U(menu.Label()), u"One");
  EXPECT_EQ(menu.SelectNext(), 1);
  EXPECT_EQ(menu.SelectNext(), 1);
  EXPECT_EQ(menu.SelectPrevious(), 0);
  EXPECT_EQ(menu.SelectPrevious(), 0);
}

// -------------------------------------------------- rooms and talkback

TEST_F(PopupMenusTest, EarlyReflectionRoomIsClamped) {
  RecordingValue value;
  EarlyReflectionsMenu menu;
  menu.SetValue(&value);
  value.FromHardware(7);
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("ROOM E")));
  value.FromHardware(-3);
  EXPECT_EQ(U(menu.Label()), U(Orvanta::GetLocalizedString("ROOM A")));
  menu.MenuItemSelected(&menu, 3, 2);
  EXPECT_EQ(value.Positions(), std::vector<float>{2});
  EXPECT_EQ(value.Commits(), 0) << "the room choice sends no commit";
  menu.SetValue(nullptr);
}

TEST_F(PopupMenusTest, TalkbackInputDisabledAndChosen) {
  Device& d = Model();
  SetPosition(d.GetDeviceValue(kTalkbackInput), 4095);
  SetText(d.GetInputValue(2, 0, 8), u"Line 3");
  SetText(d.GetInputValue(2, 0, 10), u"L3");
  TBLBInputMenu menu(0);
  menu.AttachDevice(&d);
  EXPECT_EQ(U(menu.fLabel), U(Orvanta::GetLocalizedString("Disabled")));
  const int channelItem = menu.FindItemByUserData(2);
  ASSERT_GT(channelItem, 2);
  menu.MenuItemSelected(&menu, channelItem, 2);
  EXPECT_EQ(d.GetDeviceValue(kTalkbackInput)->GetValue(), 2.0f);
  EXPECT_EQ(U(menu.fLabel), u"L3");
  menu.DetachDevice();
}

}  // namespace

// --------------------------------------------- the real effects-mixer core


namespace {

class Controller : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

class MenuFXCoreTest : public controls_test::ControlsTest, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    Start();
    ASSERT_TRUE(Loaded());
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = 0x0000000200000012ull;
    info.fUniqueID = UString(u"FX-MENU-1");
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    ASSERT_TRUE(LinkUp(*fCore));
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    fBench.reset();
    fCore.reset();
    fDevice.reset();
    Stop();
  }

  Controller fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
  std::unique_ptr<ConsoleBench> fBench;
};

// A synthesised click on the field opens the menu on the window; the
// scripted choice writes the mix's kBusAssign, which leaves the interface
// driver as a mixer message.
TEST_F(MenuFXCoreTest, AClickOnTheAssignFieldSendsTheChoiceToTheInterface) {
  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 200, 60, u"Mix assign on the FX core");
  Orvanta::SetPopUpOwnerWindow(fBench->GetNativeWindow());
  ASSERT_GE(fDevice->OutputStripCount(), 2u);
  Value* target = fDevice->GetOutputStripValue(1, 0, kOutputAssignID, 0);
  ASSERT_NE(target, nullptr);
  const int id = static_cast<int>(target->GetPositionFromHardware());
  auto& menu = fBench->Add(std::make_unique<MixAssignMenu>(fDevice.get()), 20, 20);
  menu.SetMix(0);
  fBench->Show();
  Value* assign = fDevice->GetBusValue(0, 0, kBusAssign);
  ASSERT_NE(static_cast<int>(assign->GetValue()), id) << "the choice must be a change";
  int popUps = 0;
  int seenX = -1, seenY = -1;
  QImage open;
  std::vector<QString> shownTexts;
  platform::ui::SetPopupMenuHandler([&](HMENU native, UINT, int x, int y, HWND) -> UINT {
    ++popUps;
    seenX = x;
    seenY = y;
    // The menu as a person sees it: a Qt pop-up of the native items,
    // shown at the point and read back as a picture.
    QMenu shown;
    for (int i = 0; i < GetMenuItemCount(native); ++i) {
      UINT state = GetMenuState(native, static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        shown.addSeparator();
        continue;
      }
      char16_t buffer[256];
      int n = GetMenuStringW(native, static_cast<UINT>(i), buffer, 256, MF_BYPOSITION);
      QAction* action = shown.addAction(QString::fromUtf16(buffer, std::max(0, n)));
      action->setCheckable(true);
      action->setChecked((state & MF_CHECKED) != 0);
      shownTexts.push_back(action->text());
    }
    shown.popup(QPoint(x, y));
    QApplication::processEvents();
    open = shown.grab().toImage();
    shown.close();
    return GetMenuItemID(native, 3);  // "None", the separator, output 0, output 1
  });
  Ticks(*fCore, 2);
  fInterfaceLog.fLog.clear();
  fBench->Input().Click(40, 30);
  fBench->Pump();
  ASSERT_EQ(popUps, 1) << "the click opened the menu";
  ASSERT_FALSE(open.isNull());
  ASSERT_GE(shownTexts.size(), 3u);
  EXPECT_EQ(shownTexts[0].toStdU16String(), U(Orvanta::GetLocalizedString("None")));
  EXPECT_GT(open.height(), static_cast<int>(shownTexts.size()) * 12) << "every item has a row of the pop-up";
  if (const char* folder = std::getenv("ZARN_SCREENSHOT"); folder && std::filesystem::is_directory(folder))
    open.save(QString::fromUtf8(folder) + QStringLiteral("/mix-assign-open.png"));
  const Orvanta::Point corner = menu.ConvertToScreen(Orvanta::Point{0, 0});
  EXPECT_EQ(seenX, static_cast<int>(corner.x));
  EXPECT_EQ(seenY, static_cast<int>(corner.y));
  EXPECT_EQ(static_cast<int>(assign->GetValue()), id);
  Ticks(*fCore, 3);
  const std::string address = mixer_msg_test::Hex(ParamIDToWireAddress(assign->GetParamID()));
  bool reached = false;
  for (const std::string& entry : fInterfaceLog.fLog)
    if (entry.find(address) != std::string::npos) reached = true;
  EXPECT_TRUE(reached) << "the assignment reached the interface";
}

}  // namespace
