// The FireWire console's signal-path and format menus on the booted
// machine's unit: what each rebuild lists for the unit's input and
// playback kind, the mode words it corrects, and what a choice writes to
// the unit's registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/window_system.h"
#include "videoconsole/app/ConsolePanel.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/controls/FormatMenus.h"
#include "videoconsole/controls/SignalPathMenus.h"
#include "videoconsole/tests/ConsoleMachine.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using Orvanta::PlaybackFormatMenu;

// Mode words: standard bits 4-5, raster 6-7 (0 720p, 0x40 1080p, 0x80
// 1080i, 0xC0 1080psf), rate code 8-10, format 12-14, pulldown 15.
constexpr uint32_t kHD = 0x4000;
constexpr uint32_t Rate(uint32_t code) { return code >> 4; }
constexpr uint32_t kCapture = 0x40000000;
constexpr uint32_t kPlayback = 0x80000000;

class FormatMenusTest : public ConsoleMachineTest {
 protected:
  // The unit set up with its mode register (48) and the mode words, then
  // its window opened; the menus go on the window's panel over the
  // library's configuration of the window.
  void Open(uint32_t mode, const std::vector<std::pair<uint32_t, uint32_t>>& registers) {
    SetUpUnit();
    Node().SetRegister(48, mode);
    for (const auto& [offset, value] : registers) Node().SetRegister(offset, value);
    Start(3);
    fWindow = &fApp->GetServiceWindow(1);
    fPanel = dynamic_cast<Orvanta::View*>(fWindow->GetPanel());
    ASSERT_NE(fPanel, nullptr);
    fConfig = VideoConfigPtr(fWindow->GetPanel()->GetVideoConfig()->GetLibraryConfig());
    ASSERT_NE(fConfig.get(), nullptr);
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    ConsoleMachineTest::TearDown();
  }
  static std::vector<std::string> Items(const Orvanta::DynamicMenu& menu) { return MenuItems(menu); }
  static std::string Checked(const Orvanta::DynamicMenu& menu) { return Narrow(menu.GetCheckedItemText()); }
  // A click on the pill answered with the item of that text.
  void Choose(Orvanta::BluePopupMenuView& menu, const std::string& text, float x = 20) {
    menu.SetVisible(true);
    ASSERT_TRUE(ChooseByClick(fWindow->GetWindow()->GetNativeWindow(), menu, menu, text, Orvanta::Point{x, 8})) << text;
    Settle();
  }
  FireWireVideoConfig& FireWire() { return *fConfig->GetFireWireVideoConfig(false); }

  Orvanta::ConsoleWindow* fWindow = nullptr;
  Orvanta::View* fPanel = nullptr;
  VideoConfigPtr fConfig;
};

TEST_F(FormatMenusTest, AnHDComponentInputMovesA720pFilmCaptureTo5994AndListsNineteenFormats) {
  // HD SDI capturing 720p 23.976.
  Open(kCapture | 7, {{52, kHD | Rate(0)}});
  Orvanta::InputSrcMenu input(*fPanel, fConfig);
  input.UpdateCheck();
  EXPECT_EQ(input.GetFrameOrigin(), (Orvanta::Point{58, 139}));
  EXPECT_EQ(Checked(input), "HD SDI");
  Orvanta::HDCaptureFormatMenu hd(*fPanel, fConfig);
  hd.Rebuild();
  EXPECT_EQ(Items(hd).size(), 21u);
  EXPECT_EQ(Checked(hd), "720p 23.976");
  Choose(input, "HD Component YPbPr");
  EXPECT_EQ(Node().Register(48) & 7, 5u);
  EXPECT_EQ(Node().Register(52) & 0x700, Rate(0x6000)) << "59.94 on the unit";
  EXPECT_EQ(Node().Register(52) & 0xC0, 0u) << "still 720p";
  hd.Rebuild();
  const std::vector<std::string> items = Items(hd);
  EXPECT_EQ(items.size(), 19u);
  EXPECT_EQ(items.front(), "720p 25") << "no 720p 23.976 or 24 on a component input";
  EXPECT_EQ(Checked(hd), "720p 59.94");
  input.UpdateCheck();
  EXPECT_EQ(Checked(input), "HD Component YPbPr");
  // A choice of the HD capture list writes its raster and rate.
  Choose(hd, "1080psf 25");
  EXPECT_EQ(Node().Register(52) & 0xFC0, 0xC0u | Rate(0x2000));
}

TEST_F(FormatMenusTest, AnSDInputCorrectsTheUpConversionToItsStandard) {
  // Composite, 480 lines, capturing up to 1080i 25, which 480 lines
  // cannot carry.
  Open(kCapture | 0, {{52, kHD | 0x80 | Rate(0x2000)}});
  Orvanta::HDCaptureFormatMenu hd(*fPanel, fConfig);
  hd.Rebuild();
  EXPECT_EQ(Items(hd), (std::vector<std::string>{"720p 23.976", "720p 29.97", "720p 59.94", "1080p 23.976",
                                                 "1080p 29.97", "1080i 29.97", "1080psf 23.976", "1080psf 29.97"}));
  EXPECT_EQ(Checked(hd), "1080i 29.97");
  EXPECT_EQ(Node().Register(52) & 0x7C0, 0x80u | Rate(0x3000)) << "written corrected";
  // Both SD standards with an SD input; 576 chosen turns the HD list to
  // the 576-line formats and the capture to 1080i 25.
  Orvanta::SDCaptureFormatMenu sd(*fPanel, fConfig);
  sd.Rebuild();
  EXPECT_EQ(Items(sd), (std::vector<std::string>{"480i 29.97", "576i 25"}));
  EXPECT_EQ(Checked(sd), "480i 29.97");
  Choose(sd, "576i 25");
  EXPECT_EQ(Node().Register(52) & 0x30, 0x10u);
  hd.Rebuild();
  EXPECT_EQ(Items(hd), (std::vector<std::string>{"720p 25", "720p 50", "1080p 25", "1080i 25", "1080psf 25"}));
  EXPECT_EQ(Checked(hd), "1080i 25");
  EXPECT_EQ(Node().Register(52) & 0x7F0, 0x10u | 0x80u | Rate(0x2000));
}

TEST_F(FormatMenusTest, AnHDCaptureOffersTheSDFormatItConvertsDownTo) {
  struct Case {
    uint32_t word;
    std::vector<std::string> items;
    uint32_t standard;  // bits 4-5 afterwards
  } const cases[] = {
      {kHD | 0x40 | Rate(0x1000), {"Disabled"}, 0},           // 1080p 24: no down-conversion
      {kHD | 0x80 | Rate(0x3000), {"480i 29.97"}, 0},         // 1080i 29.97
      {kHD | 0x80 | Rate(0x2000), {"576i 25"}, 0x10},         // 1080i 25 makes the standard 576
      {kHD | 0x10 | Rate(0x6000), {"480i 29.97"}, 0},         // 720p 59.94 on 576 goes back to 480
  };
  Open(kCapture | 7, {});
  Orvanta::SDCaptureFormatMenu sd(*fPanel, fConfig);
  for (const Case& c : cases) {
    VideoConfig::FireWireConfigMode* capture = FireWire().GetFireWireCaptureConfigMode();
    capture->SetValue(c.word, VideoConfig::kWriteAlways);
    sd.Rebuild();
    EXPECT_EQ(Items(sd), c.items) << std::hex << c.word;
    EXPECT_EQ(Checked(sd), c.items.front());
    EXPECT_EQ(Node().Register(52) & 0x30, c.standard) << std::hex << c.word;
  }
  // With an HD input the SD choice is not the user's.
  const uint32_t before = Node().Register(52);
  sd.MenuItemSelected(&sd, 1, 0x100);
  EXPECT_EQ(Node().Register(52), before);
}

TEST_F(FormatMenusTest, A720pFilmPlaybackOffersItsPulldownTo5994) {
  // Playing back 720p at 23.976 (register 56's format 0x4000 chooses the
  // 720p mode).
  Open(kPlayback, {{56, kHD}, {784, kHD | Rate(0)}, {788, 0x5000 | 0x80 | 0x10 | Rate(0x2000)}});
  Orvanta::HDPlaybackFormatMenu hd(*fPanel, fConfig);
  hd.Rebuild();
  EXPECT_EQ(Items(hd), (std::vector<std::string>{"720p 23.976", "720p 59.94"}));
  EXPECT_EQ(Checked(hd), "720p 23.976");
  Choose(hd, "720p 59.94");
  EXPECT_EQ(Node().Register(784) & 0x8700, 0x8000u | Rate(0x6000)) << "the pulldown bit and 59.94";
  EXPECT_EQ(Node().Register(56) & 0x8700, 0x8000u | Rate(0x6000)) << "the current mode is the unit's playback";
  hd.Rebuild();
  EXPECT_EQ(hd.GetCheckedItem(), hd.FindItemByUserData(0xE200));
  EXPECT_EQ(Checked(hd), "720p 59.94");
  // The two-level menu shows the kind and the source rate.
  PlaybackFormatMenu playback(*fPanel, fConfig);
  playback.UpdateChecks();
  EXPECT_EQ(Checked(playback), "HD 720");
  EXPECT_EQ(Checked(playback.GetRateMenu(PlaybackFormatMenu::kKind720p)), "23.976");
  EXPECT_TRUE(playback.IsEnabled());
  // HD 1080 chosen: the 1080 mode (1080i 25) plays and the HD menu lists
  // its three scans at 25.
  Choose(playback, "HD 1080");
  EXPECT_EQ(Node().Register(56) & 0x70FF, 0x5000u | 0x80 | 0x10) << "the 1080 word plays";
  hd.Rebuild();
  EXPECT_EQ(Items(hd), (std::vector<std::string>{"1080p 25", "1080psf 25", "1080i 25"}));
  EXPECT_EQ(Checked(hd), "1080i 25");
}

TEST_F(FormatMenusTest, TheSDPlaybackRatesAndTheSDPlaybackMenuChangeNothing) {
  Open(kPlayback, {{56, 0}, {780, Rate(0x3000)}});
  const std::vector<uint32_t> watched = {56, 776, 780, 784, 788};
  auto snapshot = [&] {
    std::vector<uint32_t> values;
    for (uint32_t offset : watched) values.push_back(Node().Register(offset));
    return values;
  };
  PlaybackFormatMenu playback(*fPanel, fConfig);
  playback.UpdateChecks();
  EXPECT_EQ(Checked(playback), "SD 480");
  EXPECT_EQ(Checked(playback.GetRateMenu(PlaybackFormatMenu::kKindNTSC)), "29.97");
  const std::vector<uint32_t> before = snapshot();
  Orvanta::DynamicMenu& pal = playback.GetRateMenu(PlaybackFormatMenu::kKindPAL);
  playback.MenuItemSelected(&pal, 1, 25000);
  Settle();
  EXPECT_EQ(snapshot(), before) << "SD 576 has one rate";
  Orvanta::SDPlaybackFormatMenu sd(*fPanel, fConfig);
  sd.Rebuild();
  EXPECT_EQ(Items(sd), std::vector<std::string>{"480i 29.97"});
  sd.MenuItemSelected(&sd, 1, 0x100);
  Settle();
  EXPECT_EQ(snapshot(), before) << "an SD kind plays";
  // 23.976 in SD 480 plays the 480 mode with pulldown.
  Orvanta::DynamicMenu& ntsc = playback.GetRateMenu(PlaybackFormatMenu::kKindNTSC);
  playback.MenuItemSelected(&ntsc, 1, 23976);
  Settle();
  EXPECT_EQ(Node().Register(780) & 0x8700, 0x8000u | Rate(0));
  EXPECT_EQ(Node().Register(56) & 0x8700, 0x8000u | Rate(0)) << "the NTSC mode plays";
}

TEST_F(FormatMenusTest, TheHDRatesKeepOrTakeThePulldownOfFilmMaterial) {
  Open(kPlayback, {{56, kHD}});
  PlaybackFormatMenu playback(*fPanel, fConfig);
  constexpr uint32_t k720p = PlaybackFormatMenu::kKind720p;
  constexpr uint32_t k1080 = PlaybackFormatMenu::kKind1080;
  constexpr uint32_t k1080Format = 0x5000;
  struct Case {
    uint32_t kind;
    uint32_t word;
    uint32_t rate;
    uint32_t expected;  // the word's bits 4-15 afterwards
  } const cases[] = {
      // 720p: 23.976 and 24 keep the pulldown they had, the others drop it.
      {k720p, kHD | 0x8000 | Rate(0x6000), 24000, kHD | 0x8000 | Rate(0x7000)},
      {k720p, kHD | 0x8000 | Rate(0x7000), 23976, kHD | 0x8000 | Rate(0x6000)},
      {k720p, kHD | Rate(0x3000), 24000, kHD | Rate(0x1000)},
      {k720p, kHD | 0x8000 | Rate(0x6000), 25000, kHD | 0x10 | Rate(0x2000)},
      {k720p, kHD | Rate(0x2000) | 0x10, 59940, kHD | Rate(0x6000)},
      // 1080: film on an interlaced raster is carried by pulldown at 29.97
      // or 30; on a progressive one it is native.
      {k1080, k1080Format | 0x80 | Rate(0x3000), 24000, k1080Format | 0x8000 | 0x80 | Rate(0x4000)},
      {k1080, k1080Format | 0x40 | Rate(0x2000) | 0x10, 23976, k1080Format | 0x40 | Rate(0)},
      {k1080, k1080Format | 0x8000 | 0x80 | Rate(0x3000), 25000, k1080Format | 0x80 | 0x10 | Rate(0x2000)},
      {k1080, k1080Format | 0xC0 | Rate(0x1000), 30000, k1080Format | 0xC0 | Rate(0x4000)},
  };
  for (const Case& c : cases) {
    VideoConfig::FireWireConfigMode* mode = FireWire().GetPlaybackModeByKind(c.kind);
    mode->SetValue(c.word, VideoConfig::kWriteAlways);
    playback.MenuItemSelected(&playback.GetRateMenu(c.kind), 1, c.rate);
    Settle();
    EXPECT_EQ(Node().Register(mode->GetAddress()) & 0xFFF0, c.expected)
        << std::hex << "kind " << c.kind << " word " << c.word << std::dec << " rate " << c.rate;
  }
}

TEST_F(FormatMenusTest, TheHDMIMenuWritesItsTwoFieldsInOneWrite) {
  Open(kCapture | 7, {{532, 1}});
  Orvanta::HDMIOutputMenu hdmi(*fPanel, fConfig);
  hdmi.UpdateCheck();
  EXPECT_EQ(hdmi.GetFrameOrigin(), (Orvanta::Point{532, 120}));
  EXPECT_EQ(Checked(hdmi), "HDMI YCbCr");
  const uint32_t writes = Node().WritesTaken(532);
  Choose(hdmi, "DVI");
  EXPECT_EQ(Node().Register(532) & 0xF, 4u);
  EXPECT_EQ(Node().WritesTaken(532), writes + 1);
  hdmi.UpdateCheck();
  EXPECT_EQ(Checked(hdmi), "DVI");
  // The aspect and cadence menus write their fields of register 48.
  Orvanta::UpConvertMenu up(*fPanel, fConfig);
  Choose(up, "Anamorphic");
  Orvanta::DownConvertMenu down(*fPanel, fConfig);
  Choose(down, "14:9 Letterbox");
  Orvanta::PulldownModeMenu cadence(*fPanel, fConfig, 400, 300);
  Choose(cadence, "2:3");
  EXPECT_EQ(Node().Register(48) & 0xF000008, 0x3000000u | 0x4000000u | 8u);
  EXPECT_EQ(Node().Register(48) & 7, 7u) << "the input kept";
}

}  // namespace
}  // namespace videoconsole_test
