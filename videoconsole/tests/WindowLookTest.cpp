// Every window of the video console, on the booted machine with its real
// cards and unit, as a person reads it: each page of the FireWire and PCI
// consoles, the audio setup for Avid hosts and the firmware update window
// show no bare string key, no caption cut by its box and no control over
// another (pictures left under ZARN_SCREENSHOT as "video-look-*").
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/testing/WindowLook.h"
#include "videoconsole/app/FireWireConsole.h"
#include "videoconsole/app/PCIConsole.h"
#include "videoconsole/controls/TabButtonView.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/preview/PCIPreviewPage.h"
#include "videoconsole/preview/PreviewView.h"
#include "videoconsole/tests/ConsoleMachine.h"

namespace videoconsole_test {
namespace {

using platform::ui::testing::WindowLook;

class VideoWindowLookTest : public ConsoleMachineTest {
 protected:
  explicit VideoWindowLookTest(const char* units = kCardAndUnit) : ConsoleMachineTest(units) {}
  ~VideoWindowLookTest() override {
    // A capture stops only as the card's frames pass: the clock runs meanwhile.
    if (fApp) RunWhile([] {
        for (Orvanta::PreviewView* view : Orvanta::PCIConsole::PreviewView::AllPreviews())
          view->SetPreviewActive(false);
        for (Orvanta::PreviewView* view : Orvanta::PreviewView::AllPreviews()) view->SetPreviewActive(false);
      });
    fApp.reset();
    Step(0);
  }
  // Runs the windows a while, so every value the library polls is shown.
  void Run() {
    for (int i = 0; i < 20; ++i) {
      Settle();
      Step(10);
    }
  }
  void ExpectReads(Orvanta::ConsoleWindow& window, const std::string& name) {
    Run();
    // A two-button group's second button starts four pixels before the
    // first one ends, so the two share their rims.
    WindowLook look = WindowLook::Look(window.GetWindow()->GetNativeWindow(), "video-look-" + name,
                                       {{"Orvanta::RadioButtonView::Button", "Orvanta::RadioButtonView::Button"}});
    EXPECT_FALSE(look.Texts().empty()) << name << ": nothing was drawn";
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    fLooks.push_back(look);
  }
  Orvanta::ConsoleWindow* WindowOf(const std::string& title) {
    for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
      if (Narrow(fApp->GetWindow(i).GetTitle()) == title) return &fApp->GetWindow(i);
    return nullptr;
  }
  std::vector<WindowLook> fLooks;
};

TEST_F(VideoWindowLookTest, EveryPageOfTheFireWireAndPCIConsolesReadsAsItShould) {
  SetUpUnit();
  Start(3);
  ASSERT_EQ(Visible().size(), 2u);
  Orvanta::ConsoleWindow* card = WindowOf("ZARN Video - Sarvex");
  ASSERT_NE(card, nullptr);
  auto* pci = dynamic_cast<Orvanta::PCIConsole::PCIConsolePanel*>(card->GetPanel());
  ASSERT_NE(pci, nullptr);
  for (auto* button : pci->GetTabs().GetButtons()) {
    // Leaving the preview stops its capture as the card's frames pass.
    RunWhile([&] { pci->GetTabs().SelectTab(button->GetIndex()); });
    ExpectReads(*card, "pci-" + std::to_string(button->GetIndex()));
  }
  // A card from the factory shows a format it runs and neutral correction.
  const WindowLook& setup = fLooks.front();
  EXPECT_FALSE(setup.Drew(u"-")) << "the card's format is one of the menu's";
  Orvanta::ConsoleWindow* unit = nullptr;
  for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
    if (fApp->GetWindow(i).IsVisible() && &fApp->GetWindow(i) != card) unit = &fApp->GetWindow(i);
  ASSERT_NE(unit, nullptr);
  auto* fireWire = dynamic_cast<Orvanta::FireWireConsole*>(unit->GetPanel());
  ASSERT_NE(fireWire, nullptr);
  const int pages = static_cast<int>(fireWire->GetTabs().GetPages().Count());
  ASSERT_GT(pages, 1);
  for (int page = 0; page < pages; ++page) {
    RunWhile([&] { fireWire->GetTabs().SelectPage(page); });
    ExpectReads(*unit, "firewire-" + std::to_string(page));
  }
}

TEST_F(VideoWindowLookTest, TheFactoryCardShowsItsFormatAndNeutralColourCorrection) {
  Start(3);
  Orvanta::ConsoleWindow* card = WindowOf("ZARN Video - Sarvex");
  ASSERT_NE(card, nullptr);
  auto* pci = dynamic_cast<Orvanta::PCIConsole::PCIConsolePanel*>(card->GetPanel());
  ASSERT_NE(pci, nullptr);
  pci->GetTabs().SelectTab(0);
  Run();
  WindowLook look = WindowLook::Look(card->GetWindow()->GetNativeWindow(), "video-look-factory-setup");
  EXPECT_TRUE(look.Drew(u"486i 29.97")) << look.Report();
  EXPECT_FALSE(look.Drew(u"-")) << look.Report();
  // Slope, power and saturation 1, offset 0.
  EXPECT_TRUE(look.Drew(u"1.00")) << look.Report();
  EXPECT_TRUE(look.Drew(u"0.00")) << look.Report();
}

class AvidWindowLookTest : public VideoWindowLookTest {
 protected:
  AvidWindowLookTest() : VideoWindowLookTest("firewire Video product=36 video=1 unique=0x5A524E0000240001\n") {}
};

TEST_F(AvidWindowLookTest, TheAudioSetupForAvidReadsAsItShould) {
  SetUpUnit();
  Node().SetRegister(812, 0x1);
  Start(4);
  Orvanta::ConsoleWindow* avid = nullptr;
  for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
    if (fApp->GetWindow(i).IsAvid()) avid = &fApp->GetWindow(i);
  ASSERT_NE(avid, nullptr);
  avid->Show(15);
  ExpectReads(*avid, "avid");
}

class FirmwareWindowLookTest : public VideoWindowLookTest {
 protected:
  FirmwareWindowLookTest()
      : VideoWindowLookTest("pcie Gantrel product=pcivideo model=2 unique=0x5A56000000000002 firmware=update\n") {}
};

TEST_F(FirmwareWindowLookTest, TheFirmwareUpdateWindowReadsAsItShould) {
  Start(3);
  ASSERT_EQ(Visible().size(), 1u);
  ExpectReads(fApp->GetWindow(0), "firmware");
}

}  // namespace
}  // namespace videoconsole_test
