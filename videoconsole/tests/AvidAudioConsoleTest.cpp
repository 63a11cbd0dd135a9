// The Quiven4's audio setup for Avid hosts on the booted machine: the bank
// menus read the unit's audio register through the library and write all
// four banks with the mode in one write; the phones and option menus go to
// the audio driver's object (the fake of FakeQuiven4Server); the window
// closes when the unit leaves Avid mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/app/CommandRecord.h"
#include "framework/app/PopUpOwner.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_system.h"
#include "videoconsole/audio/AvidFireWireAudioConsole.h"
#include "videoconsole/tests/FakeQuiven4Server.h"
#include "videoconsole/tests/ConsoleMachine.h"

namespace videoconsole_test {
namespace {

// The panel's children in the order it makes them.
enum Child { kInputs, kInBank1, kInBank2, kOutputs, kOutBank1, kOutBank2, kPhones, kMeters, kRateConvert, kDelay,
             kWordOut };

class AvidAudioConsoleTest : public ConsoleMachineTest {
 protected:
  // The unit alone: its window is the first.
  AvidAudioConsoleTest() : ConsoleMachineTest("firewire Video product=36 video=1 unique=0x5A524E0000240001\n") {}
  ~AvidAudioConsoleTest() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    // The panels leave the driver's object before it goes.
    fApp.reset();
    Step(0);
    fServerObject.reset();
  }
  // The unit set up with its audio register, and its audio-setup window.
  Orvanta::AvidFireWireAudioConsole& Open(uint32_t audioRegister) {
    SetUpUnit();
    Node().SetRegister(812, audioRegister);
    Start(4);
    for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
      if (fApp->GetWindow(i).IsAvid()) fWindow = &fApp->GetWindow(i);
    if (!fWindow) throw std::runtime_error("no audio-setup window");
    auto* panel = dynamic_cast<Orvanta::AvidFireWireAudioConsole*>(fWindow->GetPanel());
    if (!panel) throw std::runtime_error("the window has no audio-setup panel");
    Orvanta::SetPopUpOwnerWindow(fWindow->GetWindow()->GetNativeWindow());
    return *panel;
  }
  static Orvanta::PagePopupMenuView& Menu(Orvanta::AvidFireWireAudioConsole& panel, Child child) {
    return *dynamic_cast<Orvanta::PagePopupMenuView*>(panel.Get(child));
  }
  static std::string Shown(Orvanta::AvidFireWireAudioConsole& panel, Child child) {
    return Narrow(Menu(panel, child).GetShownText());
  }
  static std::vector<std::string> Items(Orvanta::PagePopupMenuView& menu) {
    std::vector<std::string> items;
    for (int i = 1; i <= menu.GetItemCount(); ++i)
      items.push_back(Narrow(menu.GetItemText(i)) + " = " + std::to_string(menu.GetHandle().GetItemUserData(i)));
    return items;
  }
  static bool Greyed(Orvanta::PagePopupMenuView& menu, int position) {
    return (GetMenuState(menu.GetHandle().GetNativeMenu(), static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED) != 0;
  }
  // A click on the menu's field in the window; the pop-up, when one opens,
  // is answered with the item at the position. Answers whether it opened.
  bool ClickAndChoose(Orvanta::PagePopupMenuView& menu, int position) {
    bool opened = false;
    platform::ui::SetPopupMenuHandler([&](HMENU native, UINT, int, int, HWND) -> UINT {
      opened = true;
      return GetMenuItemID(native, position);
    });
    platform::ui::testing::WindowInput input(fWindow->GetWindow()->GetNativeWindow());
    const Orvanta::Point at = menu.ConvertToWindow(Orvanta::Point{20, Orvanta::kPageMenuLabelHeight + 5});
    input.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    Settle();
    platform::ui::SetPopupMenuHandler(nullptr);
    return opened;
  }
  // The choice of an item, as the menu takes it from its pop-up.
  static void Choose(Orvanta::PagePopupMenuView& menu, int index) {
    const Orvanta::CommandRecord command = Orvanta::CommandRecord::FromWord(menu.GetHandle().GetItemData(index));
    ASSERT_TRUE(menu.CanHandle(command)) << index;
    menu.HandleCommand(command);
  }

  std::unique_ptr<FakeQuiven4Server> fServerObject = std::make_unique<FakeQuiven4Server>();
  FakeQuiven4Server& server = *fServerObject;
  Orvanta::ConsoleWindow* fWindow = nullptr;
};

TEST_F(AvidAudioConsoleTest, InBankModeZeroTheBanksShowAnalogAndNoneAndAChoiceWritesAllFourWithMode2000) {
  // Mode 0 with stale types in every bank, two banks.
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 2 | 1 << 3 | 3 << 6 | 2 << 9);
  EXPECT_EQ(Shown(panel, kInBank1), "Analog");
  EXPECT_EQ(Shown(panel, kInBank2), "None");
  EXPECT_EQ(Shown(panel, kOutBank1), "Analog");
  EXPECT_EQ(Shown(panel, kOutBank2), "None");
  EXPECT_EQ(Items(Menu(panel, kInBank2)),
            (std::vector<std::string>{"Analog = 0", "SDI = 3", "AES/EBU = 1", "ADAT = 2", "None = 4"}));
  EXPECT_EQ(Items(Menu(panel, kOutBank1)),
            (std::vector<std::string>{"Analog = 0", "SDI/HDMI = 3", "AES/EBU = 1", "ADAT = 2"}));
  EXPECT_EQ(Narrow(dynamic_cast<Orvanta::avid::LabelView*>(panel.Get(kInputs))->GetText()), "Inputs");
  EXPECT_EQ(panel.Get(kInBank1)->GetFrameOrigin().x, 100);
  EXPECT_EQ(panel.Get(kInBank1)->GetFrameOrigin().y, 53) << "a page menu sits two above its place";
  EXPECT_EQ(panel.GetFrameSize().width, 401);
  EXPECT_EQ(panel.GetFrameSize().height, 331);
  // ADAT for input bank 1, with the mouse: the unit ends with the four
  // banks and the mode (the last write of the choice carries them all).
  ASSERT_TRUE(ClickAndChoose(Menu(panel, kInBank1), 3));
  EXPECT_EQ(Node().Register(812), 0x4000u | 0x2000 | 2 | 4 << 3 | 0 << 6 | 4 << 9);
  EXPECT_EQ(Shown(panel, kInBank1), "ADAT");
}

TEST_F(AvidAudioConsoleTest, TakingBank2sTypeForBank1LeavesBank2WithNoneInTheSameWrite) {
  // Mode 0x1000: inputs Analog and AES/EBU, outputs SDI/HDMI and Analog.
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x1000 | 0 | 1 << 3 | 3 << 6 | 0 << 9);
  EXPECT_EQ(Shown(panel, kInBank1), "Analog");
  EXPECT_EQ(Shown(panel, kInBank2), "AES/EBU");
  EXPECT_EQ(Shown(panel, kOutBank1), "SDI/HDMI");
  EXPECT_EQ(Shown(panel, kOutBank2), "Analog");
  // Bank 2 cannot take the type bank 1 has.
  std::vector<bool> greyed;
  for (int position = 0; position < 5; ++position) greyed.push_back(Greyed(Menu(panel, kInBank2), position));
  EXPECT_EQ(greyed, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_TRUE(Menu(panel, kInBank2).IsEnabled());
  Choose(Menu(panel, kInBank1), 3);  // AES/EBU
  Settle();
  EXPECT_EQ(Node().Register(812), 0x4000u | 0x2000 | 1 | 4 << 3 | 3 << 6 | 0 << 9);
  EXPECT_EQ(panel.GetBankState().Entry(2, true), Orvanta::kBankNone);
  EXPECT_EQ(panel.GetBankState().Entry(1, false), Orvanta::kBankSDI) << "the outputs are kept";
}

TEST_F(AvidAudioConsoleTest, WithOneBankTheBank2MenusAreDisabledAndShowNone) {
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x1000 | 2 << 3 | 1 << 9);
  EXPECT_FALSE(Menu(panel, kInBank2).IsEnabled());
  EXPECT_FALSE(Menu(panel, kOutBank2).IsEnabled());
  EXPECT_EQ(Shown(panel, kInBank2), "None") << "whatever the stored type";
  EXPECT_EQ(Shown(panel, kOutBank2), "None");
  EXPECT_TRUE(Menu(panel, kInBank1).IsEnabled());
  EXPECT_EQ(Shown(panel, kInBank1), "Analog");
}

TEST_F(AvidAudioConsoleTest, ThePhonesMenuListsThePairsOfTheOutputBanksAndSetsTheDriversAssignment) {
  server.phones = 14;
  // Output bank 1 SDI/HDMI, output bank 2 none.
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x1000 | 3 << 6 | 4 << 9);
  Orvanta::PagePopupMenuView& phones = Menu(panel, kPhones);
  EXPECT_EQ(Items(phones), (std::vector<std::string>{"1 - 2 (SDI/HDMI) = 13", "3 - 4 (SDI/HDMI) = 14",
                                                     "5 - 6 (SDI/HDMI) = 15", "7 - 8 (SDI/HDMI) = 16"}));
  EXPECT_EQ(Narrow(phones.GetShownText()), "3 - 4 (SDI/HDMI)");
  ASSERT_TRUE(ClickAndChoose(phones, 3));
  EXPECT_EQ(server.phones, 16u);
  EXPECT_EQ(Narrow(phones.GetShownText()), "7 - 8 (SDI/HDMI)");
  // The driver changes it by itself: the menu follows 50 ms after it says so.
  server.phones = 13;
  server.NotifyFromItsThread();
  Run(60);
  EXPECT_EQ(Narrow(phones.GetShownText()), "1 - 2 (SDI/HDMI)");
}

TEST_F(AvidAudioConsoleTest, BothOutputBanksGivePairsFrom1And9) {
  server.phones = 99;  // no such pair: nothing is checked
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x1000 | 0 << 6 | 2 << 9);
  EXPECT_EQ(Items(Menu(panel, kPhones)),
            (std::vector<std::string>{"1 - 2 (Analog) = 1", "3 - 4 (Analog) = 2", "5 - 6 (Analog) = 3",
                                      "7 - 8 (Analog) = 4", "9 - 10 (ADAT) = 9", "11 - 12 (ADAT) = 10",
                                      "13 - 14 (ADAT) = 11", "15 - 16 (ADAT) = 12"}));
  EXPECT_EQ(Narrow(Menu(panel, kPhones).GetShownText()), "-");
}

TEST_F(AvidAudioConsoleTest, InBankMode2000ThePhonesMenuKeepsItsItemsAndDoesNotOpen) {
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x2000 | 3 << 6);
  EXPECT_TRUE(Items(Menu(panel, kPhones)).empty()) << "built in that mode, it has none";
  EXPECT_FALSE(ClickAndChoose(Menu(panel, kPhones), 0));
  server.NotifyFromItsThread();
  Run(60);
  EXPECT_TRUE(Items(Menu(panel, kPhones)).empty());
}

TEST_F(AvidAudioConsoleTest, TheOptionMenusListTheDriversItemsAndFollowItsValue) {
  server.optionNames[Orvanta::kOptionProgrammableMeters] = {u"Off", u"Peak", u"Peak Hold"};
  server.optionValues[Orvanta::kOptionProgrammableMeters] = 1;
  server.optionNames[Orvanta::kOptionSampleRateConvert] = {u"Off", u"On"};
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x1000);
  Orvanta::PagePopupMenuView& meters = Menu(panel, kMeters);
  EXPECT_EQ(Items(meters), (std::vector<std::string>{"Off = 1", "Peak = 2", "Peak Hold = 3"}));
  EXPECT_EQ(Narrow(meters.GetShownText()), "Peak");
  EXPECT_EQ(Narrow(Menu(panel, kRateConvert).GetShownText()), "Off");
  EXPECT_TRUE(Items(Menu(panel, kWordOut)).empty()) << "an option without items";
  server.calls.clear();
  ASSERT_TRUE(ClickAndChoose(meters, 0));
  EXPECT_NE(std::find(server.calls.begin(), server.calls.end(), "SetOptionValue 2 0"), server.calls.end());
  // The driver renames its items and moves its value, and says so once.
  server.optionNames[Orvanta::kOptionProgrammableMeters] = {u"Off", u"Peak", u"Peak Hold", u"VU"};
  server.ChangeOptionValue(Orvanta::kOptionProgrammableMeters, 3);
  Run(40);
  EXPECT_EQ(Narrow(meters.GetShownText()), "Off") << "within the 50 ms";
  Run(20);
  EXPECT_EQ(Items(meters), (std::vector<std::string>{"Off = 1", "Peak = 2", "Peak Hold = 3", "VU = 4"}));
  EXPECT_EQ(Narrow(meters.GetShownText()), "VU");
  // A failing read gives the first item.
  server.optionStatus = 3;
  server.NotifyFromItsThread();
  Run(60);
  EXPECT_EQ(Narrow(meters.GetShownText()), "Off");
}

TEST_F(AvidAudioConsoleTest, WithoutTheDriversObjectThePhonesListThePairsAndCheckNothing) {
  fServerObject.reset();
  CoInitialize(nullptr);
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x1000 | 1 << 6 | 4 << 9);
  EXPECT_EQ(panel.GetAPI(), nullptr);
  EXPECT_EQ(Items(Menu(panel, kPhones)).size(), 4u);
  EXPECT_EQ(Narrow(Menu(panel, kPhones).GetShownText()), "-");
  EXPECT_TRUE(Items(Menu(panel, kMeters)).empty());
  EXPECT_TRUE(ClickAndChoose(Menu(panel, kPhones), 1)) << "it opens, and the choice goes nowhere";
  fApp.reset();
  Step(0);
  CoUninitialize();
}

TEST_F(AvidAudioConsoleTest, TheUnitLeavingAvidModeClosesTheWindowAtTheNextCheck) {
  // An editing host holds the unit in Avid mode.
  VideoConfigPtr host = LibraryConfigOfTheUnit();
  ASSERT_NE(host.get(), nullptr);
  RunWhile([&] { host->GetFireWireVideoConfig(false)->SetAvidMode(true); });
  Orvanta::AvidFireWireAudioConsole& panel = Open(0x4000 | 0x1000);
  ASSERT_TRUE(fWindow->IsVisible());
  Run(1000);
  EXPECT_TRUE(fWindow->IsVisible()) << "still in Avid mode";
  EXPECT_FALSE(panel.WantsClose());
  RunWhile([&] { host->GetFireWireVideoConfig(false)->SetAvidMode(false); });
  // The mode change reaches the panel by the driver's notification, whose
  // thread a loaded machine may run late: the loop ends when it did.
  for (int i = 0; i < 3000 && fWindow->IsVisible(); ++i) {
    Settle();
    Step(10);
  }
  EXPECT_FALSE(fWindow->IsVisible());
  EXPECT_EQ(fWindow->GetPanel(), nullptr) << "the panel went with its window";
  EXPECT_FALSE(server.HasListener()) << "its menus left the driver's object";
  EXPECT_EQ(server.References(), 0u);
}

}  // namespace
}  // namespace videoconsole_test
