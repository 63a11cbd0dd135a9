// The console on the booted machine with the video library and the real
// video drivers: a FireWire video unit with software ID 36 and a Sarvex
// card behind its bridge. What the console sets reaches the unit's
// registers through the library and reads back through it; a unit pulled
// out loses its windows.
#include <gtest/gtest.h>

#include <memory>

#include "framework/app/ChainOfCommand.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "videoconsole/app/ConsolePanel.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/app/FirmwareUpdateWindow.h"
#include "videoconsole/controls/ConvertPage.h"
#include "videoconsole/controls/DeinterlacingModeMenu.h"
#include "videoconsole/controls/UpconvertSharpnessKnobBtn.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/services/LibraryVideoServices.h"
#include "videoconsole/tests/ConsoleMachine.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

class MachineConsoleTest : public ConsoleMachineTest {
 protected:
  explicit MachineConsoleTest(const char* units = kCardAndUnit) : ConsoleMachineTest(units) {}
};

TEST_F(MachineConsoleTest, TheLibraryListsTheCardFirstThenTheUnit) {
  Orvanta::LibraryVideoServices services;
  ASSERT_EQ(services.GetNumServices(), 2);
  const Orvanta::ConsoleVideoService card = services.GetNthService(0);
  const Orvanta::ConsoleVideoService unit = services.GetNthService(1);
  EXPECT_EQ(card.softwareID, 1u);
  EXPECT_EQ(Narrow(card.name), "Sarvex");
  EXPECT_FALSE(card.firmwareUpdateMode);
  EXPECT_EQ(unit.softwareID, 36u);
  EXPECT_EQ(Narrow(unit.name), "Quiven4");
  EXPECT_THROW(services.GetNthService(2), unsigned);
  Orvanta::ConsoleVideoConfigPtr config = unit.CreateVideoConfig();
  ASSERT_TRUE(config && config->IsFireWire() && !config->IsPCI());
  EXPECT_TRUE(config->IsConnected());
  EXPECT_EQ(Narrow(config->GetName()), "Quiven4");
  Orvanta::ConsoleVideoConfigPtr cardConfig = card.CreateVideoConfig();
  ASSERT_TRUE(cardConfig);
  EXPECT_TRUE(cardConfig->IsPCI() && !cardConfig->IsFireWire());
  // The pages of the card stand on the library's PCI configuration of it;
  // the unit has none.
  PCIVideoConfig* pci = cardConfig->GetPCIConfig();
  ASSERT_NE(pci, nullptr);
  EXPECT_EQ(pci, cardConfig->GetLibraryConfig()->GetPCIVideoConfig(false));
  EXPECT_EQ(Narrow(pci->GetShortName()), "Sarvex");
  EXPECT_EQ(config->GetPCIConfig(), nullptr);
  EXPECT_NE(config->GetLibraryConfig(), nullptr);
}

TEST_F(MachineConsoleTest, OKOnTheNoticesChangesTheUnitsRegisters) {
  // The unit plays back only and follows its input.
  SetUpUnit();
  Node().SetRegister(48, 0x80000000);
  Node().SetRegister(792, 0x3);
  Node().SetRegister(56, 0x00030000 | 0x123);
  Start(0);
  platform::ui::testing::ScriptedMessageBoxes& boxes = fBoxes;
  boxes.Answer(IDCANCEL);
  fApp->MessageReceived(2, 0);
  EXPECT_EQ(Node().Register(792), 0x3u) << "Cancel leaves it playing back only";
  boxes.Answer(IDOK);
  fApp->MessageReceived(2, 0);
  EXPECT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Quiven4"});
  EXPECT_EQ(Node().Register(792), 0x1u) << "out of playback-only";
  EXPECT_EQ(Node().Register(48), 0x0u);
  // Out of playback-only the unit follows its input again, and says so.
  ASSERT_TRUE(UnitChanges(56, 0x00030000 | 0x123, [&] {
    Orvanta::ConsoleVideoConfigPtr config = fApp->GetServiceWindow(1).GetPanel()->GetVideoConfig();
    return config->GetPlaybackClockSource() == 0x30000u;
  }));
  boxes.Answer(IDOK);
  fApp->MessageReceived(2, 1);
  EXPECT_EQ(Node().Register(56), 0x123u) << "the playback clock is Internal, the rest of the word kept";
  boxes.Answer(IDCANCEL);
  Node().SetRegister(56, 0x00030000);
  fApp->MessageReceived(2, 1);
  EXPECT_EQ(Node().Register(56), 0x30000u) << "Cancel changes nothing";
}

TEST_F(MachineConsoleTest, TheDevicesMenuShortcutOpensTheUnitsWindow) {
  Start(2);
  EXPECT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Sarvex"});
  // Ctrl+1, the second service of the DevicesMenu, as the window system
  // posts it to the card's window, taken by the program's own run loop
  // (which turns shortcuts into commands).
  const HWND card = fApp->GetServiceWindow(0).GetWindow()->GetNativeWindow();
  PostMessageW(card, WM_KEYDOWN, VK_CONTROL, 0);
  PostMessageW(card, WM_KEYDOWN, '1', 0);
  PostMessageW(card, WM_KEYUP, '1', 0);
  PostMessageW(card, WM_KEYUP, VK_CONTROL, 0);
  PostQuitMessage(0);
  fApp->Run();
  platform::ui::ResetKeyboardState();
  EXPECT_EQ(Visible(), (std::vector<std::string>{"ZARN Video - Sarvex", "ZARN Video - Quiven4"}));
}

TEST_F(MachineConsoleTest, ChoosingTheUnitInTheMenuBarsDevicesMenuOpensItsWindowOnTheLibrarysConfiguration) {
  SetUpUnit();
  Node().SetRegister(64, 0x8000 | 42);
  Start(2);
  ASSERT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Sarvex"});
  const HWND card = fApp->GetServiceWindow(0).GetWindow()->GetNativeWindow();
  const std::vector<std::string> listed = ChooseInTheDevicesMenu(card, "Quiven4");
  EXPECT_EQ(listed, (std::vector<std::string>{"Launch ZARN Audio Setup    Ctrl+L", "Sarvex    Ctrl+0",
                                              "Quiven4    Ctrl+1"}));
  EXPECT_EQ(Visible(), (std::vector<std::string>{"ZARN Video - Sarvex", "ZARN Video - Quiven4"}));
  // The window's configuration is the library's of the unit: it reads
  // the unit's own settings.
  Orvanta::ConsoleVideoConfigPtr config = fApp->GetServiceWindow(1).GetPanel()->GetVideoConfig();
  ASSERT_TRUE(config && config->IsFireWire());
  EXPECT_EQ(config->GetSoftwareID(), 36u);
  EXPECT_EQ(config->GetUpConvertSharpness(), 42u);
  EXPECT_EQ(config->GetSDDeinterlacing(), 0x8000u);
  // The controls' way to the unit is the library's configuration of the
  // window: a setting made through it is the unit's register.
  VideoConfigPtr library(config->GetLibraryConfig());
  ASSERT_NE(library.get(), nullptr);
  FireWireVideoConfig* fireWire = library->GetFireWireVideoConfig(false);
  ASSERT_NE(fireWire, nullptr);
  fireWire->SetUpConvertMode(0x2000000, VideoConfig::kWriteWhenChanged);
  Settle();
  EXPECT_EQ(Node().Register(48) & 0x3000000u, 0x2000000u);
  EXPECT_EQ(config->GetUpConvertSharpness(), 42u) << "the same configuration";
  fireWire->SetUpConvertSharpness(7, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(config->GetUpConvertSharpness(), 7u);
  // A card's window reaches its PCI configuration the same way.
  VideoConfigPtr cardConfig(fApp->GetServiceWindow(0).GetPanel()->GetVideoConfig()->GetLibraryConfig());
  ASSERT_NE(cardConfig.get(), nullptr);
  EXPECT_NE(cardConfig->GetPCIVideoConfig(false), nullptr);
}

TEST_F(MachineConsoleTest, PullingTheUnitRemovesItsWindowsWithinASecond) {
  Start(7);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"ZARN Video - Sarvex", "Audio Setup for Avid - Quiven4",
                                                 "ZARN Video - Quiven4"}));
  PullVideoUnit();
  Run(1000);
  EXPECT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Sarvex"});
  ASSERT_EQ(fApp->GetDevicesMenu().GetItemCount(), 3);
  EXPECT_EQ(Narrow(fApp->GetDevicesMenu().GetItemText(3)), "Sarvex");
  EXPECT_FALSE(fQuit);
}

TEST_F(MachineConsoleTest, TheConvertPageReadsAndWritesTheUnitsProcessingRegister) {
  // Sharpness in the low byte, 30p in bits 14-15.
  SetUpUnit();
  Node().SetRegister(64, 0x4000 | 63);
  Start(3);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(1);
  ASSERT_EQ(Narrow(window.GetTitle()), "ZARN Video - Quiven4");
  auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  Orvanta::ConvertPage page(*panel, window.GetPanel()->GetVideoConfig());
  page.SetVisible(true);
  Orvanta::UpconvertSharpnessKnobBtn& knob = page.GetSharpnessKnob();
  EXPECT_EQ(Narrow(knob.FormatValue(knob.GetValue())), "1.00");
  EXPECT_EQ(Narrow(page.GetDeinterlacingMenu().GetShownText()), "30p");
  // Half a turn down with the mouse, in the window.
  platform::ui::testing::WindowInput input(window.GetWindow()->GetNativeWindow());
  const Orvanta::Point centre = knob.ConvertToWindow(Orvanta::Point{27, 26});
  input.Press(static_cast<int>(centre.x), static_cast<int>(centre.y));
  input.MoveBy(0, 50);
  input.Release();
  Settle();
  EXPECT_EQ(Node().Register(64), 0x4000u | 31) << "31 in the low byte, the mode kept";
  {
    // Read back through the library: a configuration of its own finds the
    // unit holding what the knob set.
    VideoConfigPtr fresh = LibraryConfigOfTheUnit();
    ASSERT_NE(fresh.get(), nullptr);
    ASSERT_NE(fresh->GetFireWireVideoConfig(false), nullptr);
    EXPECT_EQ(fresh->GetFireWireVideoConfig(false)->GetUpConvertSharpness(), 31u);
    EXPECT_EQ(fresh->GetFireWireVideoConfig(false)->GetSDDeinterlacing(), 0x4000u);
  }
  // The unit changes its mode and tells its host; the library's poll
  // brings it to the page.
  EXPECT_TRUE(UnitChanges(64, 0x8000 | 31, [&] { return Narrow(page.GetDeinterlacingMenu().GetShownText()) == "24p"; }));
  EXPECT_EQ(Narrow(knob.FormatValue(knob.GetValue())), "0.49");
}

// A card that runs its firmware-update loader (bit 8 of its identity), as
// the library tells it: its window is the firmware update window, and it
// has no configuration.
class FirmwareLoaderConsoleTest : public MachineConsoleTest {
 protected:
  FirmwareLoaderConsoleTest()
      : MachineConsoleTest("pcie Sarvex product=pcivideo model=0x101 unique=0x5A56000000000001\n") {}
};

TEST_F(FirmwareLoaderConsoleTest, ACardInItsLoaderGetsTheFirmwareUpdateWindow) {
  Orvanta::LibraryVideoServices services;
  ASSERT_EQ(services.GetNumServices(), 1);
  const Orvanta::ConsoleVideoService card = services.GetNthService(0);
  EXPECT_EQ(card.softwareID, 1u);
  EXPECT_TRUE(card.firmwareUpdateMode);
  EXPECT_EQ(card.CreateVideoConfig(), nullptr);
  Start(3);
  ASSERT_EQ(fApp->GetServiceWindowCount(), 1u);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(0);
  EXPECT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Sarvex"});
  auto* panel = dynamic_cast<Orvanta::FirmwareUpdateWindow*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  // The card's updater answers; the tests' machine root holds no image.
  EXPECT_FALSE(panel->GetButton().IsShown());
  EXPECT_EQ(Narrow(panel->GetMessage()), "No firmware for the Sarvex was found in the driver package.");
  EXPECT_EQ(Narrow(panel->GetBootloaderLine()).rfind("Bootloader: ", 0), 0u);
  RECT client{};
  GetClientRect(window.GetWindow()->GetNativeWindow(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 200);
  // A window without a configuration is not taken for a gone device.
  Run(1000);
  EXPECT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Sarvex"});
  EXPECT_FALSE(fQuit);
}

}  // namespace
}  // namespace videoconsole_test
