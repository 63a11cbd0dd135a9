// The FireWire console window on the booted machine: the page it opens
// on, the capture and playback diagrams and what switches between them,
// the signal-path lines with the HDMI menu and the capture label, and the
// one-time warning about 720p 23.976/24 on the HD component inputs. The
// unit's registers are set as the unit holds them; what the console reads
// comes through the library's configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/PopUpOwner.h"
#include "framework/items/Preference.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_system.h"
#include "videoconsole/app/FireWireConsole.h"
#include "videoconsole/controls/FormatMenus.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/PageSettingControls.h"
#include "videoconsole/controls/SignalPathMenus.h"
#include "videoconsole/pages/FireWirePages.h"
#include "videoconsole/preview/PreviewView.h"
#include "videoconsole/preview/Screen.h"
#include "videoconsole/preview/FWFormatMenu.h"
#include "videoconsole/tests/ConsoleMachine.h"

namespace videoconsole_test {
namespace {

// Register 48: operation mode in bits 30-31, the HDMI output on the HD
// path in bit 11, the input in bits 0-2. Register 52: the capture format
// (bit 14 HD, bits 6-7 raster, bits 8-10 rate).
constexpr uint32_t kCapture = 0x40000000, kPlayback = 0x80000000, kHDMIOnHD = 0x800;
constexpr uint32_t kSDInput = 0, kHDComponentInput = 5, kHDSDIInput = 7;
constexpr uint32_t kNTSC = 0, k1080i2997 = 0x4000 | 0x80 | 0x300;

class FireWireConsoleTest : public ConsoleMachineTest {
 protected:
  // The unit alone: its window is the first.
  FireWireConsoleTest() : ConsoleMachineTest("firewire Video product=36 video=1 unique=0x5A524E0000240001\n") {
    Orvanta::FireWireConsole::ForgetShownWarnings();
  }
  Orvanta::FireWireConsole& Open(uint32_t register48, uint32_t register52, uint32_t register792 = 0) {
    SetUpUnit();
    Node().SetRegister(48, register48);
    Node().SetRegister(52, register52);
    Node().SetRegister(792, register792);
    Start(3);
    auto* console = dynamic_cast<Orvanta::FireWireConsole*>(fApp->GetServiceWindow(0).GetPanel());
    if (!console) throw std::runtime_error("the unit's window has no FireWire console");
    return *console;
  }
  // Runs the windows (and the library's polls) until the condition holds,
  // for at most three seconds.
  template <typename F>
  bool Until(F condition) {
    for (int i = 0; i < 300 && !condition(); ++i) {
      Settle();
      Step(10);
    }
    return condition();
  }
  static void StorePage(int page) {
    Orvanta::Preference preference(Orvanta::FireWireConsole::PagePreferenceGroup(36));
    preference.SetSInt32(UString(u"TabPage"), page);
  }
};

TEST_F(FireWireConsoleTest, TheStoredPageOpensExceptThePreviewWhichOpensTheSetupPage) {
  const std::pair<int, int> cases[] = {{2, 0}, {3, 3}, {5, 5}, {1, 1}};
  for (const auto& [stored, shown] : cases) {
    SCOPED_TRACE(stored);
    StorePage(stored);
    Orvanta::FireWireConsole& console = Open(kCapture, kNTSC);
    EXPECT_EQ(console.GetTabs().GetSelectedPage(), shown);
    fApp.reset();
    Step(0);
  }
  // The page shown last is stored when the window goes.
  StorePage(0);
  Orvanta::FireWireConsole& console = Open(kCapture, kNTSC);
  console.GetTabs().SelectPage(4);
  fApp.reset();
  Step(0);
  int32_t page = -1;
  EXPECT_TRUE(Orvanta::Preference(Orvanta::FireWireConsole::PagePreferenceGroup(36)).GetSInt32(UString(u"TabPage"), page));
  EXPECT_EQ(page, 4);
}

TEST_F(FireWireConsoleTest, ThePlaybackPageTurnsTheDiagramToPlayback) {
  Orvanta::FireWireConsole& console = Open(kCapture, kNTSC);
  EXPECT_EQ(console.GetMode(), Orvanta::FireWireConsole::kModeCapture);
  EXPECT_TRUE(console.GetInputMenu().IsShown());
  EXPECT_FALSE(console.GetPlaybackFormatMenu().IsShown());
  EXPECT_TRUE(console.GetSDCaptureMenu().IsShown());
  EXPECT_FALSE(console.GetSDPlaybackMenu().IsShown());
  EXPECT_EQ(Narrow(console.GetTitle()), "Conversion/Capture Signal Path");
  console.GetTabs().SelectPage(Orvanta::kPlaybackPageIndex);
  EXPECT_EQ(console.GetMode(), Orvanta::FireWireConsole::kModePlayback);
  EXPECT_FALSE(console.GetInputMenu().IsShown());
  EXPECT_TRUE(console.GetPlaybackFormatMenu().IsShown());
  EXPECT_FALSE(console.GetSDCaptureMenu().IsShown());
  EXPECT_TRUE(console.GetSDPlaybackMenu().IsShown());
  EXPECT_TRUE(console.GetHDPlaybackMenu().IsShown());
  EXPECT_EQ(Narrow(console.GetTitle()), "Playback Signal Path");
  console.GetTabs().SelectPage(Orvanta::kOutputPageIndex);
  EXPECT_EQ(console.GetMode(), Orvanta::FireWireConsole::kModeCapture);
}

TEST_F(FireWireConsoleTest, APlaybackOnlyUnitAlwaysShowsThePlaybackDiagram) {
  Orvanta::FireWireConsole& console = Open(kPlayback, kNTSC, 0x2);
  for (int page = 0; page < 6; ++page) {
    console.GetTabs().SelectPage(page);
    EXPECT_EQ(console.GetMode(), Orvanta::FireWireConsole::kModePlayback) << page;
  }
}

TEST_F(FireWireConsoleTest, AUnitStartingPlaybackByItselfTurnsTheConsoleToThePlaybackPage) {
  Orvanta::FireWireConsole& console = Open(kCapture, kNTSC);
  ASSERT_EQ(console.GetTabs().GetSelectedPage(), 0);
  // The library's playback starts the unit (as a playback mode of this
  // process does): the configuration marks the mode changed, and its next
  // poll tells the console.
  VideoConfig* library = fApp->GetServiceWindow(0).GetPanel()->GetVideoConfig()->GetLibraryConfig();
  ASSERT_NE(library, nullptr);
  RunWhile([&] { library->SetOperationMode(kPlayback, VideoConfig::kWriteAlways); });
  EXPECT_TRUE(Until([&] { return console.GetTabs().GetSelectedPage() == 3; }));
  EXPECT_EQ(console.GetMode(), Orvanta::FireWireConsole::kModePlayback);
  // Back to capture: the Setup page.
  RunWhile([&] { library->SetOperationMode(kCapture, VideoConfig::kWriteAlways); });
  EXPECT_TRUE(Until([&] { return console.GetTabs().GetSelectedPage() == 0; }));
}

TEST_F(FireWireConsoleTest, TheSignalPathDrawsTheLinesOfTheFormatAndTheHDMIPathAndPlacesTheLabel) {
  struct Case {
    const char* name;
    uint32_t register48, register52;
    int page;
    int upper, lower;
    Orvanta::Point hdmi, label;
  };
  const Orvanta::Point upper = Orvanta::FireWireConsole::kHDMIUpper, lower = Orvanta::FireWireConsole::kHDMILower;
  constexpr int kLines1HD = 11, kLines2HD = 12, kLines1SD = 13, kLines2SD = 14;
  const Case cases[] = {
      {"capture SD, HDMI SD", kCapture | kSDInput, kNTSC, 0, 0, kLines2SD, lower, upper},
      {"capture SD, HDMI HD", kCapture | kSDInput | kHDMIOnHD, kNTSC, 0, kLines1HD, kLines1SD, upper, lower},
      {"capture HD, HDMI SD", kCapture | kHDSDIInput, k1080i2997, 0, kLines1HD, kLines1SD, lower, upper},
      {"capture HD, HDMI HD", kCapture | kHDSDIInput | kHDMIOnHD, k1080i2997, 0, kLines2HD, 0, upper, lower},
      {"playback, HDMI SD", kCapture | kSDInput, kNTSC, 3, 0, kLines1SD, lower, upper},
      {"playback, HDMI HD", kCapture | kHDSDIInput | kHDMIOnHD, k1080i2997, 3, kLines1HD, 0, upper, lower},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorePage(c.page);
    Orvanta::FireWireConsole& console = Open(c.register48, c.register52);
    EXPECT_EQ(console.GetUpperLine(), c.upper);
    EXPECT_EQ(console.GetLowerLine(), c.lower);
    EXPECT_EQ(console.GetHDMIMenu().GetFrameOrigin().x, c.hdmi.x);
    EXPECT_EQ(console.GetHDMIMenu().GetFrameOrigin().y, c.hdmi.y);
    EXPECT_EQ(console.GetLabelPoint().x, c.label.x);
    EXPECT_EQ(console.GetLabelPoint().y, c.label.y);
    fApp.reset();
    Step(0);
  }
}

// The rate in its shortest form, or "Capture" alone for a rate of 0: a
// unit capturing 1080p at 50 (a rate the 1080 rasters lack) reports none.
TEST_F(FireWireConsoleTest, TheCaptureLabelCarriesTheCaptureRate) {
  const std::pair<uint32_t, const char*> cases[] = {
      {kNTSC, "Capture 29.97"}, {0x10, "Capture 25"}, {0x4000 | 0x0 | 0x600, "Capture 59.94"},
      {0x4000 | 0x80 | 0x000, "Capture 23.976"}, {0x4000 | 0x40 | 0x500, "Capture"}};
  for (const auto& [register52, text] : cases) {
    SCOPED_TRACE(text);
    Orvanta::FireWireConsole& console = Open(kCapture | (register52 & 0x4000 ? kHDSDIInput : kSDInput), register52);
    EXPECT_EQ(Narrow(console.CaptureLabelText()), text);
    if (std::string(text) == "Capture") {
      EXPECT_EQ(console.GetHDCaptureMenu().GetCheckedItemText().Length(), 0u) << "no item for 1080p 50";
      EXPECT_EQ(Node().Register(52) & 0x7C0, 0x540u) << "the word left as the unit holds it";
    }
    fApp.reset();
    Step(0);
  }
}

TEST_F(FireWireConsoleTest, The720p24WarningOnTheHDComponentInputIsShownOnce) {
  Orvanta::FireWireConsole& console = Open(kCapture | kHDComponentInput, k1080i2997);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  // The unit turns to 720p 24 by itself, twice.
  for (int time = 0; time < 2; ++time) {
    UnitChanges(52, 0x4000 | 0x0 | 0x100, [&] { return !fBoxes.Boxes().empty() && time == 1; });
    UnitChanges(52, k1080i2997, [&] { return false; });
  }
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, std::u16string(u"720p at 23.976 or 24 Not Possible"));
  (void)console;
}

// In the real window: a click on the dial below its centre turns to the
// Playback page and its diagram; the input menu's choice goes to the
// unit's register 48.
TEST_F(FireWireConsoleTest, ClicksOnTheDialAndTheInputMenuReachThePageAndTheUnit) {
  Orvanta::FireWireConsole& console = Open(kCapture | kSDInput, kNTSC);
  const HWND native = fApp->GetServiceWindow(0).GetWindow()->GetNativeWindow();
  Orvanta::SetPopUpOwnerWindow(native);
  platform::ui::testing::WindowInput input(native);
  Orvanta::TabButtonView& tabs = console.GetTabs();
  const Orvanta::Point below = tabs.ConvertToWindow(Orvanta::Point{tabs.GetFrameSize().width / 2,
                                                                   tabs.GetFrameSize().height / 2 + 70});
  input.Click(static_cast<int>(below.x), static_cast<int>(below.y));
  Step(0);
  EXPECT_EQ(tabs.GetSelectedPage(), Orvanta::kPlaybackPageIndex);
  EXPECT_EQ(console.GetMode(), Orvanta::FireWireConsole::kModePlayback);
  const Orvanta::Point above = tabs.ConvertToWindow(Orvanta::Point{tabs.GetFrameSize().width / 2, 12});
  input.Click(static_cast<int>(above.x), static_cast<int>(above.y));
  Step(0);
  ASSERT_EQ(tabs.GetSelectedPage(), Orvanta::kSetupPageIndex);
  // HD SDI from the input menu, with the mouse.
  Orvanta::InputSrcMenu& menu = console.GetInputMenu();
  const int index = menu.FindItemByUserData(kHDSDIInput);
  ASSERT_GT(index, 0);
  bool opened = false;
  platform::ui::SetPopupMenuHandler([&](HMENU popup, UINT, int, int, HWND) -> UINT {
    opened = true;
    return GetMenuItemID(popup, index - 1);
  });
  const Orvanta::Point on = menu.ConvertToWindow(Orvanta::Point{10, menu.GetFrameSize().height / 2});
  input.Click(static_cast<int>(on.x), static_cast<int>(on.y));
  platform::ui::SetPopupMenuHandler(nullptr);
  Orvanta::SetPopUpOwnerWindow(nullptr);
  Settle();
  EXPECT_TRUE(opened);
  EXPECT_EQ(Node().Register(48) & 7, kHDSDIInput);
  EXPECT_EQ(Node().Register(48) & 0xC0000000, kCapture) << "the rest of the word kept";
}

// The pages are built with the window: a page not shown yet already shows
// the unit's values.
TEST_F(FireWireConsoleTest, EveryPageShowsTheUnitsValuesBeforeItIsFirstShown) {
  Node().SetRegister(544, 200 << 8);   // SD brightness
  Node().SetRegister(64, 0x10000);     // NTSC legalizer 131 IRE
  StorePage(0);
  Orvanta::FireWireConsole& console = Open(kCapture, kNTSC);
  Orvanta::MultiView& pages = console.GetTabs().GetPages();
  ASSERT_EQ(pages.Count(), 6);
  auto* input = dynamic_cast<Orvanta::FireWirePage*>(pages.Get(Orvanta::kInputPageIndex));
  auto* output = dynamic_cast<Orvanta::FireWirePage*>(pages.Get(Orvanta::kOutputPageIndex));
  ASSERT_TRUE(input && output);
  EXPECT_FALSE(input->IsShown());
  EXPECT_FALSE(output->IsShown());
  auto* brightness = dynamic_cast<Orvanta::SDBrightnessKnobBtn*>(input->Get(0));
  auto* legalizer = dynamic_cast<Orvanta::NTSCOutLegalizerMenu*>(output->Get(3));
  ASSERT_TRUE(brightness && legalizer);
  EXPECT_FLOAT_EQ(brightness->GetValue(), 200.0f / 255) << "the knob's share of 255";
  EXPECT_EQ(Narrow(legalizer->GetShownText()), "131 IRE");
  // The pages hold their controls in the order of the dial's pages.
  const int counts[] = {10, 5, 2, 6, 0, 3};
  for (int page = 0; page < 6; ++page) {
    auto* list = dynamic_cast<Orvanta::ViewList*>(pages.Get(page));
    ASSERT_NE(list, nullptr) << page;
    if (page != Orvanta::kConvertPageIndex) {
      EXPECT_EQ(list->Count(), counts[page]) << page;
    }
  }
}

// The Preview page's preview runs while its page shows: another page stops
// it, coming back starts a new one.
TEST_F(FireWireConsoleTest, ThePreviewRunsOnlyWhileItsPageShows) {
  Orvanta::FireWireConsole& console = Open(kCapture, kNTSC);
  auto* page = dynamic_cast<Orvanta::PreviewPage*>(console.GetTabs().GetPages().Get(Orvanta::kPreviewPageIndex));
  ASSERT_NE(page, nullptr);
  Orvanta::PreviewView& preview = page->GetScreen().GetPreview();
  EXPECT_FALSE(preview.IsPreviewRunning()) << "the window opens on the Setup page";
  console.GetTabs().SelectPage(Orvanta::kPreviewPageIndex);
  EXPECT_TRUE(preview.IsPreviewRunning());
  Run(200);
  EXPECT_TRUE(preview.IsCapturing()) << "it took the unit's engine";
  console.GetTabs().SelectPage(Orvanta::kConvertPageIndex);
  EXPECT_FALSE(preview.IsPreviewRunning());
  console.GetTabs().SelectPage(Orvanta::kPreviewPageIndex);
  EXPECT_TRUE(preview.IsPreviewRunning());
  EXPECT_FALSE(preview.IsCapturing()) << "a new preview, started at its first tick";
}

// A format menu's choice pauses the previews while the unit's format
// changes and starts them again after it. A preview whose format the
// change leaves as it was starts again at once; one whose format the
// change ends waits, stopped, for the Preview Format menu's new format:
// started with the old one it would set the capture back to it.
TEST_F(FireWireConsoleTest, AFormatChoicePausesThePreviewsWhileTheFormatChanges) {
  // Composite, 480 lines, on the Preview page with the SD preview; the
  // unit runs its default configuration, which covers SD capture.
  Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0xC30C);
  Orvanta::FireWireConsole& console = Open(kCapture | kSDInput, kNTSC);
  console.GetTabs().SelectPage(Orvanta::kPreviewPageIndex);
  auto* page = dynamic_cast<Orvanta::PreviewPage*>(console.GetTabs().GetPages().Get(Orvanta::kPreviewPageIndex));
  ASSERT_NE(page, nullptr);
  Orvanta::PreviewView& preview = page->GetScreen().GetPreview();
  VideoConfigPtr config(fApp->GetServiceWindow(0).GetPanel()->GetVideoConfig()->GetLibraryConfig());
  const VideoFormat ntsc(config, Orvanta::FWFormatMenu::k2vuy, VideoFormat::k525Lines | VideoFormat::k480ActiveLines);
  const VideoFormat pal(config, Orvanta::FWFormatMenu::k2vuy, VideoFormat::k625Lines);
  ASSERT_TRUE(preview.GetFormat() == ntsc);
  ASSERT_TRUE(Until([&] { return preview.IsCapturing(); })) << Narrow(preview.GetMessage());
  ASSERT_TRUE(Until([&] { return Node().Capturing(); }));
  const HWND native = fApp->GetServiceWindow(0).GetWindow()->GetNativeWindow();
  auto choose = [&](Orvanta::View& view, const Orvanta::DynamicMenu& menu, const std::string& text) {
    const uint32_t stops = Node().WritesTaken(20);
    EXPECT_TRUE(ChooseByClick(native, view, menu, text, Orvanta::Point{20, 8})) << text;
    Settle();
    // The stream was stopped for the change: the unit streams no more.
    EXPECT_GT(Node().WritesTaken(20), stops) << text;
    EXPECT_FALSE(Node().Capturing()) << text;
    EXPECT_FALSE(preview.IsCapturing()) << text;
  };

  // S-Video, still 480 lines: the same preview starts again at once and
  // captures from its first tick.
  choose(console.GetInputMenu(), console.GetInputMenu(), "SD S-Video");
  EXPECT_EQ(Node().Register(48) & 7, 1u);
  EXPECT_TRUE(preview.IsPreviewRunning()) << "started again after the change";
  EXPECT_TRUE(Until([&] { return preview.IsCapturing() && Node().Capturing(); }));
  // Up-converted to 720p 59.94: the SD preview stays.
  choose(console.GetHDCaptureMenu(), console.GetHDCaptureMenu(), "720p 59.94");
  EXPECT_TRUE(preview.IsPreviewRunning());
  EXPECT_TRUE(Until([&] { return preview.IsCapturing() && Node().Capturing(); }));
  EXPECT_EQ(Node().Register(52) & 0x7C0, 0x600u) << "720p 59.94 kept by the preview's start";

  // 576 lines: the 480-line preview stays stopped until the menu hands it
  // the 576-line format, and the capture keeps 576 lines.
  choose(console.GetSDCaptureMenu(), console.GetSDCaptureMenu(), "576i 25");
  EXPECT_EQ(Node().Register(52) & 0x30, 0x10u);
  EXPECT_FALSE(preview.IsPreviewRunning()) << "its 480-line format is no longer the capture's";
  EXPECT_TRUE(Until([&] { return preview.IsCapturing() && Node().Capturing(); }));
  EXPECT_TRUE(preview.GetFormat() == pal);
  Run(500);
  EXPECT_EQ(Node().Register(52) & 0x30, 0x10u) << "the preview did not set the capture back to 480 lines";
  EXPECT_TRUE(preview.IsCapturing());

  // The playback format menu pauses them too, for its whole choice.
  Orvanta::PlaybackFormatMenu& playback = console.GetPlaybackFormatMenu();
  Orvanta::DynamicMenu& hd720 = playback.GetRateMenu(Orvanta::PlaybackFormatMenu::kKind720p);
  const uint32_t stops = Node().WritesTaken(20);
  playback.MenuItemSelected(&hd720, hd720.FindItemByUserData(50000), 50000);
  Settle();
  EXPECT_GT(Node().WritesTaken(20), stops);
  EXPECT_TRUE(preview.IsPreviewRunning());
  EXPECT_FALSE(preview.IsCapturing()) << "a new preview, started at its first tick";
  EXPECT_TRUE(Until([&] { return preview.IsCapturing(); }));
}

}  // namespace
}  // namespace videoconsole_test
