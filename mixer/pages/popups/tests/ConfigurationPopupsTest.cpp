// The configuration and hardware-preset popups against a recording
// controller: the preconditions of OK and Enter, the lists they fill, the
// done flag, the cancellable load-defaults popup that never loads the null
// ID and stores into the interface only after a load, and the preset name
// warning typed with real keys in a window; and every popup's keys kept from
// the console behind it.
#include <QtCore/Qt>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/text/OSTextEdit.h"
#include "framework/ui/SubView.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/pages/popups/CommunicationErrorPopup.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "mixer/pages/popups/tests/PopupTestSupport.h"
#include "platform/ui/testing/WindowLook.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using popup_test::RecordingController;
using popup_test::RecordingOwner;
using Strings = std::vector<std::string>;

Orvanta::UniqueID Id(uint8_t n) {
  uint8_t bytes[Orvanta::UniqueID::kSize];
  std::memset(bytes, n, sizeof bytes);
  return Orvanta::UniqueID(bytes);
}

ConfigurationEntry Entry(const char16_t* name, uint8_t n, int32_t type = 23) {
  return ConfigurationEntry{UString(name), Id(n), type};
}

class ConfigurationPopupsTest : public controls_test::ControlsTest {
 protected:
  void Type(ConsoleBench& bench, const std::u16string& text) {
    for (char16_t c : text) {
      char16_t one[2] = {c, 0};
      const int key = c >= u'a' && c <= u'z'   ? Qt::Key_A + (c - u'a')
                      : c >= u'A' && c <= u'Z' ? Qt::Key_A + (c - u'A')
                      : c >= u'0' && c <= u'9' ? Qt::Key_0 + (c - u'0')
                                               : Qt::Key_Space;
      const bool upper = c >= u'A' && c <= u'Z';
      bench.Input().Key(key, one, upper ? platform::ui::testing::kShift : platform::ui::testing::kNoModifiers);
    }
  }
  // A button's centre in window coordinates.
  void ClickOn(ConsoleBench& bench, Orvanta::View& view) {
    const Orvanta::Point at = bench.Origin(view);
    bench.Input().Click(int(at.x) + 30, int(at.y) + 14);
  }
};

TEST_F(ConfigurationPopupsTest, CreateNewNeedsANameAndActsOncePerOpening) {
  ConsoleBench bench(-1, 400, 300, u"Create new");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  CreateNewPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(&controller);
  EXPECT_EQ(popup.GetFrameOrigin().x, 10);
  EXPECT_EQ(popup.GetFrameOrigin().y, 59);

  ClickOn(bench, popup.OK());
  EXPECT_TRUE(controller.fCalls.empty()) << "OK with an empty name does nothing";
  EXPECT_TRUE(owner.fClosed.empty());
  EXPECT_TRUE(popup.AcceptInput(&popup.Field(), UString(), 0, 13));
  EXPECT_TRUE(owner.fClosed.empty()) << "Enter with an empty name keeps the popup open";
  EXPECT_EQ(Orvanta::SubView::GetFocusedNode(), &popup.GetNode());

  popup.Field().SetText(UString(u"Mix A"));
  ClickOn(bench, popup.OK());
  ClickOn(bench, popup.OK());
  EXPECT_EQ(controller.fCalls, Strings{"create Mix A"}) << "two quick OK clicks act once";
  ASSERT_EQ(owner.fClosed.size(), 1u);
  EXPECT_FALSE(owner.fClosed[0].second);

  // Reopened: the field is empty again and Escape cancels.
  popup.Show(&controller);
  EXPECT_TRUE(popup.Field().GetText().IsEmpty());
  EXPECT_TRUE(popup.KeyDown(UString(), 0, 27));
  ASSERT_EQ(owner.fClosed.size(), 2u);
  EXPECT_TRUE(owner.fClosed[1].second);
  EXPECT_EQ(controller.fCalls.size(), 1u);
}

TEST_F(ConfigurationPopupsTest, CreateNewTakesATypedNameAndEnter) {
  ConsoleBench bench(-1, 400, 300, u"Create new typed");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  CreateNewPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(&controller);
  Type(bench, u"Live");
  EXPECT_EQ(popup.Field().GetText().ToUTF8(), "Live");
  bench.Input().Key(Qt::Key_Return);
  EXPECT_EQ(controller.fCalls, Strings{"create Live"});
  ASSERT_EQ(owner.fClosed.size(), 1u);
  EXPECT_FALSE(owner.fClosed[0].second);
}

TEST_F(ConfigurationPopupsTest, SaveToAndDeleteActOnTheChosenConfigurationOnly) {
  ConsoleBench bench(-1, 400, 300, u"Save to");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  controller.fStored = {Entry(u"One", 1), Entry(u"Two", 2), Entry(u"Three", 3)};
  SaveToPopup saveTo(&bench.Content(), &owner);
  DeletePopup remove(&bench.Content(), &owner);
  bench.Show();

  saveTo.Show(&controller);
  EXPECT_EQ(saveTo.Menu().fEntries.size(), 3u);
  EXPECT_TRUE(saveTo.KeyDown(UString(), 0, 13));
  EXPECT_TRUE(owner.fClosed.empty()) << "Enter without a selection does nothing";
  saveTo.ButtonClicked(&saveTo.OK(), 0);
  EXPECT_TRUE(controller.fCalls.empty()) << "OK without a selection saves nothing";
  ASSERT_EQ(owner.fClosed.size(), 1u) << "but closes";
  EXPECT_FALSE(owner.fClosed[0].second);

  saveTo.Show(&controller);
  // Chosen from the menu: the item's tag is its place in the list.
  saveTo.Menu().MenuItemSelected(nullptr, 1, 1);
  EXPECT_EQ(saveTo.Selected(), Id(2));
  EXPECT_TRUE(saveTo.KeyDown(UString(), 0, 31));  // down: Three
  EXPECT_TRUE(saveTo.KeyDown(UString(), 0, 31));  // at the end: stays
  EXPECT_EQ(saveTo.Selected(), Id(3));
  saveTo.KeyDown(UString(), 0, 30);
  EXPECT_EQ(saveTo.Selected(), Id(2));
  saveTo.KeyDown(UString(), 0, 13);
  EXPECT_EQ(controller.fCalls, Strings{"save Two"});

  remove.Show(&controller);
  EXPECT_EQ(remove.Selected(), Orvanta::UniqueID()) << "nothing carries over between openings";
  remove.ConfigurationChosen(&saveTo.Menu(), Id(1));
  EXPECT_EQ(remove.Selected(), Orvanta::UniqueID()) << "another popup's menu is ignored";
  remove.Menu().MenuItemSelected(nullptr, 0, 0);
  remove.ButtonClicked(&remove.OK(), 0);
  remove.ButtonClicked(&remove.OK(), 0);
  EXPECT_EQ(controller.fCalls, (Strings{"save Two", "delete One"}));

  // Without a controller the list is empty and OK only closes.
  remove.Show(nullptr);
  EXPECT_TRUE(remove.Menu().fEntries.empty());
  remove.ButtonClicked(&remove.OK(), 0);
  EXPECT_EQ(controller.fCalls.size(), 2u);
}

TEST_F(ConfigurationPopupsTest, LoadDefaultsListsBuiltInsFirstAndLoadsOnlyARealConfiguration) {
  ConsoleBench bench(23, 400, 300, u"Load defaults");
  RecordingOwner owner;
  RecordingController controller(&bench.GetDevice());
  controller.fBuiltIn = {Entry(u"Factory Defaults", 9)};
  LoadDefaultsPopup popup(&bench.Content(), &owner);
  bench.Show();

  popup.Show(&controller);
  EXPECT_EQ(popup.Menu().fEntries.size(), 1u) << "the built-in entry; the separator is a line";
  EXPECT_EQ(popup.Selected(), Id(9));
  EXPECT_EQ(popup.Menu().fSelected, 0);
  EXPECT_TRUE(popup.Cancel().GetNode().IsVisible()) << "the popup can be cancelled";
  popup.ButtonClicked(&popup.OK(), 0);
  EXPECT_EQ(controller.fCalls, (Strings{"load Factory Defaults", "save preset 2 ''"}));

  // A load that fails leaves the interface's stored state alone.
  controller.fCalls.clear();
  controller.fLoadSucceeds = false;
  popup.Show(&controller);
  popup.KeyDown(UString(), 0, 13);
  EXPECT_EQ(controller.fCalls, Strings{"load Factory Defaults"});

  // No built-in configuration: the separator comes first and nothing loads.
  controller.fCalls.clear();
  controller.fLoadSucceeds = true;
  controller.fBuiltIn.clear();
  controller.fStored = {Entry(u"Mine", 4)};
  popup.Show(&controller);
  EXPECT_EQ(popup.Selected(), Orvanta::UniqueID());
  popup.ButtonClicked(&popup.OK(), 0);
  EXPECT_TRUE(controller.fCalls.empty()) << "the null ID is never loaded";
  popup.Show(&controller);
  popup.KeyDown(UString(), 0, 31);
  EXPECT_EQ(popup.Selected(), Id(4)) << "down steps over the separator";

  owner.fClosed.clear();
  EXPECT_TRUE(popup.KeyDown(UString(), 0, 27));
  ASSERT_EQ(owner.fClosed.size(), 1u);
  EXPECT_TRUE(owner.fClosed[0].second) << "Escape cancels";
  popup.Show(&controller);
  popup.ButtonClicked(&popup.Cancel(), 0);
  EXPECT_TRUE(owner.fClosed.back().second);
  EXPECT_TRUE(controller.fCalls.empty());
}

TEST_F(ConfigurationPopupsTest, StateGoesIntoTheHardwareOnTheUsbFamilyOnly) {
  for (int type : {12, 23}) {
    std::unique_ptr<Device> device = CreateBenchDevice(type);
    ASSERT_TRUE(device) << type;
    RecordingController controller(device.get());
    StoreStateInHardware(controller);
    EXPECT_EQ(controller.fCalls, type == 23 ? Strings{"save preset 2 ''"} : Strings{}) << type;
  }
  RecordingController none(nullptr);
  StoreStateInHardware(none);
  EXPECT_TRUE(none.fCalls.empty());
}

TEST_F(ConfigurationPopupsTest, LoadHardwarePresetRecallsAValidIndex) {
  ConsoleBench bench(-1, 400, 300, u"Load preset");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  controller.fPresetNames = {UString(u"A"), UString(u"B"), UString(u"C")};
  LoadHardwarePresetPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(&controller);
  EXPECT_EQ(popup.Selected(), 0u);
  popup.KeyDown(UString(), 0, 30);
  EXPECT_EQ(popup.Selected(), 0u) << "up at the start stays";
  popup.PresetChosen(&popup.Menu(), 7);
  EXPECT_EQ(popup.Selected(), 0u) << "an index outside the list is ignored";
  popup.Menu().MenuItemSelected(nullptr, 2, 2);
  popup.KeyDown(UString(), 0, 29);
  EXPECT_EQ(popup.Selected(), 2u) << "right at the end stays";
  popup.KeyDown(UString(), 0, 13);
  EXPECT_EQ(controller.fCalls, Strings{"load preset 2"});

  popup.Show(nullptr);
  popup.ButtonClicked(&popup.OK(), 0);
  EXPECT_EQ(controller.fCalls.size(), 1u) << "no controller: OK only closes";
  EXPECT_EQ(owner.fClosed.size(), 2u);
}

TEST_F(ConfigurationPopupsTest, SaveHardwarePresetWarnsOfALongNameAndFillsOnlyAnEmptyField) {
  ConsoleBench bench(-1, 400, 300, u"Save preset");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  controller.fPresetNames = {UString(u"Drums"), UString(u"Vocals"), UString(u"Band")};
  SaveHardwarePresetPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(&controller);
  EXPECT_EQ(popup.GetFrameSize().height, 235);
  EXPECT_EQ(popup.GetFrameOrigin().y, 33);

  popup.Menu().MenuItemSelected(nullptr, 1, 1);
  EXPECT_EQ(popup.Field().GetText().ToUTF8(), "Vocals") << "an empty field takes the preset's name";
  popup.Field().SetText(UString(u"Mine"));
  popup.Menu().MenuItemSelected(nullptr, 2, 2);
  EXPECT_EQ(popup.Field().GetText().ToUTF8(), "Mine") << "a typed name is kept";
  EXPECT_EQ(popup.Selected(), 2u);

  // Up and down move the selection and go on to the console.
  EXPECT_FALSE(popup.KeyDown(UString(), 0, 31));
  EXPECT_EQ(popup.Selected(), 2u) << "down at the end stays";
  EXPECT_FALSE(popup.KeyDown(UString(), 0, 30));
  EXPECT_EQ(popup.Selected(), 1u);
  EXPECT_TRUE(popup.KeyDown(UString(), 0, 'x'));

  // Typed with real keys: the 13th character shows the warning.
  popup.Field().SetText(UString());
  popup.Field().BeginEditing();
  Type(bench, u"abcdefghijkl");
  EXPECT_EQ(popup.Field().GetText().ToUTF8(), "abcdefghijkl");
  EXPECT_FALSE(popup.ShowsNameTooLong());
  Type(bench, u"m");
  EXPECT_TRUE(popup.ShowsNameTooLong());
  bench.Input().Key(Qt::Key_Backspace);
  EXPECT_FALSE(popup.ShowsNameTooLong());
  Type(bench, u"mn");
  bench.Input().Key(Qt::Key_Return);
  EXPECT_EQ(controller.fCalls, Strings{"save preset 1 'abcdefghijklmn'"}) << "the warning does not stop the save";
  ASSERT_EQ(owner.fClosed.size(), 1u);
  EXPECT_FALSE(owner.fClosed[0].second);
}

}  // namespace

namespace {

// Every popup reports every key as handled, so none reaches the console
// behind it; only the save-preset popup lets up and down go on (they move
// its menu's selection, and the name field must not take them).
TEST_F(ConfigurationPopupsTest, EveryKeyIsHandledButTheSavePresetArrows) {
  ConsoleBench bench(-1, 400, 300, u"Popup keys");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  controller.fStored = {Entry(u"One", 1), Entry(u"Two", 2)};
  controller.fPresetNames = {UString(u"A"), UString(u"B")};
  CreateNewPopup createNew(&bench.Content(), &owner);
  SaveToPopup saveTo(&bench.Content(), &owner);
  DeletePopup remove(&bench.Content(), &owner);
  LoadDefaultsPopup loadDefaults(&bench.Content(), &owner);
  LoadHardwarePresetPopup loadPreset(&bench.Content(), &owner);
  SaveHardwarePresetPopup savePreset(&bench.Content(), &owner);
  CommunicationErrorPopup error(&bench.Content(), &owner);
  struct Row {
    const char* name;
    PopupWindow* popup;
    Orvanta::View* view;
    std::function<void()> show;
    bool arrowsGoOn;
  };
  const Row rows[] = {
      {"create new", &createNew, &createNew, [&] { createNew.Show(&controller); }, false},
      {"save to", &saveTo, &saveTo, [&] { saveTo.Show(&controller); }, false},
      {"delete", &remove, &remove, [&] { remove.Show(&controller); }, false},
      {"load defaults", &loadDefaults, &loadDefaults, [&] { loadDefaults.Show(&controller); }, false},
      {"load preset", &loadPreset, &loadPreset, [&] { loadPreset.Show(&controller); }, false},
      {"save preset", &savePreset, &savePreset, [&] { savePreset.Show(&controller); }, true},
      {"communication error", &error, &error, [&] { error.Show(&controller); }, false},
  };
  bench.Show();
  const char keys[] = {'a', 'Z', ' ', char(8), char(9), char(28), char(29), char(30), char(31), char(13), char(27)};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (char key : keys) {
      row.show();
      const bool arrow = key == char(30) || key == char(31);
      EXPECT_EQ(row.view->KeyDown(UString(), 0, key), !(row.arrowsGoOn && arrow)) << int(key);
    }
  }
  // Only the communication error popup stays open on Enter; Escape closes
  // every one of them as cancelled.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    owner.fClosed.clear();
    row.show();
    row.view->KeyDown(UString(), 0, char(27));
    ASSERT_EQ(owner.fClosed.size(), 1u);
    EXPECT_EQ(owner.fClosed[0].first, row.popup);
    EXPECT_TRUE(owner.fClosed[0].second);
  }
  // The preset name field hands up and down to the popup's menu, every
  // other key to its own editing.
  savePreset.Show(&controller);
  EXPECT_FALSE(savePreset.AcceptInput(&savePreset.Field(), UString(), 0, char(31)));
  EXPECT_EQ(savePreset.Selected(), 1u);
  EXPECT_FALSE(savePreset.AcceptInput(&savePreset.Field(), UString(), 0, char(30)));
  EXPECT_EQ(savePreset.Selected(), 0u);
  EXPECT_TRUE(savePreset.AcceptInput(&savePreset.Field(), UString(u"q"), 0, 0));
  EXPECT_TRUE(createNew.AcceptInput(&createNew.Field(), UString(), 0, char(31)));
}

}  // namespace

namespace {

// The long-name warning on screen: red text right of "PresetName" once
// the 13th character is typed, gone again after Backspace.
TEST_F(ConfigurationPopupsTest, TheLongNameWarningIsDrawnInRed) {
  platform::testing::ScopedManualClock clock;
  ConsoleBench bench(-1, 400, 300, u"Save preset warning");
  RecordingOwner owner;
  RecordingController controller(nullptr);
  controller.fPresetNames = {UString(u"A")};
  SaveHardwarePresetPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(&controller);
  for (int i = 0; i < 10; ++i) Orvanta::testing::AdvanceAndPump(30);
  ASSERT_FLOAT_EQ(popup.GetOpacity(), 1);
  auto red = [&](const char* name) {
    const auto shot = bench.Capture(name);
    const Orvanta::Point o = bench.Origin(popup);
    int n = 0;
    for (int y = 61; y < 73; ++y)
      for (int x = 118; x < 357; ++x) {
        const uint32_t p = shot.At(int(o.x) + x, int(o.y) + y);
        n += controls_test::Red(p) > 180 && controls_test::Red(p) - controls_test::Green(p) > 60 &&
             controls_test::Red(p) - controls_test::Blue(p) > 60;
      }
    return n;
  };
  Type(bench, u"abcdefghijkl");
  EXPECT_EQ(red("preset-name-12"), 0);
  Type(bench, u"m");
  EXPECT_GT(red("preset-name-13"), 20);
  bench.Input().Key(Qt::Key_Backspace);
  EXPECT_EQ(red("preset-name-12-again"), 0);
}

}  // namespace

namespace {

// Each of the console's configuration popups, open over the console, as a
// person reads it: no bare key, no caption cut by its box, no control over
// another (pictures left under ZARN_SCREENSHOT as "popup-look-*").
TEST_F(ConfigurationPopupsTest, EveryConfigurationPopupReadsAsItShould) {
  platform::testing::ScopedManualClock clock;
  auto look = [](ConsoleBench& bench, const std::string& name) {
    // Faded in, as a person meets it.
    for (int i = 0; i < 10; ++i) Orvanta::testing::AdvanceAndPump(30);
    const auto seen = platform::ui::testing::WindowLook::Look(bench.GetNativeWindow(), "popup-look-" + name);
    EXPECT_FALSE(seen.Texts().empty()) << name;
    EXPECT_TRUE(seen.Faults().empty()) << seen.Report();
  };
  {
    ConsoleBench bench(-1, 400, 300, u"Create new");
    RecordingOwner owner;
    RecordingController controller(nullptr);
    CreateNewPopup popup(&bench.Content(), &owner);
    bench.Show();
    popup.Show(&controller);
    look(bench, "create-new");
  }
  for (int kind = 0; kind < 2; ++kind) {
    ConsoleBench bench(-1, 400, 300, u"Choose");
    RecordingOwner owner;
    RecordingController controller(nullptr);
    controller.fStored = {Entry(u"One", 1), Entry(u"Two", 2)};
    std::unique_ptr<ConfigurationChoicePopup> popup;
    if (kind == 0) popup = std::make_unique<SaveToPopup>(&bench.Content(), &owner);
    else popup = std::make_unique<DeletePopup>(&bench.Content(), &owner);
    bench.Show();
    popup->Show(&controller);
    look(bench, kind == 0 ? "save-to" : "delete");
  }
  {
    ConsoleBench bench(23, 400, 300, u"Load defaults");
    RecordingOwner owner;
    RecordingController controller(&bench.GetDevice());
    controller.fBuiltIn = {Entry(u"Factory Defaults", 9)};
    LoadDefaultsPopup popup(&bench.Content(), &owner);
    bench.Show();
    popup.Show(&controller);
    look(bench, "load-defaults");
  }
}

}  // namespace
