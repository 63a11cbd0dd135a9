// The FireWire console's page setting controls on the booted machine's
// unit: each shows the unit's setting when built, follows the unit, and
// writes what the user sets to the unit's registers through the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/window_system.h"
#include "videoconsole/app/ConsolePanel.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/controls/PageSettingControls.h"
#include "videoconsole/tests/ConsoleMachine.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

constexpr uint32_t kCapture = 0x40000000;
constexpr uint32_t kPlayback = 0x80000000;

class PageControlsTest : public ConsoleMachineTest {
 protected:
  explicit PageControlsTest(const char* units = kCardAndUnit) : ConsoleMachineTest(units) {}
  void Open(const std::vector<std::pair<uint32_t, uint32_t>>& registers, size_t window = 1) {
    SetUpUnit();
    for (const auto& [offset, value] : registers) Node().SetRegister(offset, value);
    Start(3);
    fWindow = &fApp->GetServiceWindow(window);
    fPanel = dynamic_cast<Orvanta::View*>(fWindow->GetPanel());
    ASSERT_NE(fPanel, nullptr);
    fConfig = VideoConfigPtr(fWindow->GetPanel()->GetVideoConfig()->GetLibraryConfig());
    ASSERT_NE(fConfig.get(), nullptr);
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fWindow->GetWindow()->GetNativeWindow());
  }
  void TearDown() override {
    fInput.reset();
    ConsoleMachineTest::TearDown();
  }
  void Choose(Orvanta::PagePopupMenuView& menu, const std::string& text) {
    ASSERT_TRUE(ChooseByClick(fWindow->GetWindow()->GetNativeWindow(), menu, menu, text, Orvanta::Point{20, 24}))
        << text;
    Settle();
  }
  void Click(Orvanta::View& view, float x, float y) {
    const Orvanta::Point p = view.ConvertToWindow(Orvanta::Point{x, y});
    fInput->Click(static_cast<int>(p.x), static_cast<int>(p.y));
    Settle();
  }
  // The library's poll reports the configuration's changes to the
  // controls.
  void Poll() { Run(200); }
  static std::string Checked(const Orvanta::DynamicMenu& menu) { return Narrow(menu.GetCheckedItemText()); }

  Orvanta::ConsoleWindow* fWindow = nullptr;
  Orvanta::View* fPanel = nullptr;
  VideoConfigPtr fConfig;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(PageControlsTest, AKnobShowsTheSettingByteAndFullyUpWrites255) {
  // Hue 10, brightness 128, contrast 200: bytes 0, 1, 2.
  Open({{48, kCapture}, {544, 200u << 16 | 128u << 8 | 10u}});
  Orvanta::SDBrightnessKnobBtn brightness(*fPanel, fConfig);
  Orvanta::SDContrastKnobBtn contrast(*fPanel, fConfig);
  Orvanta::SDHueKnobBtn hue(*fPanel, fConfig);
  EXPECT_FLOAT_EQ(brightness.GetValue(), 128.0f / 255);
  EXPECT_FLOAT_EQ(contrast.GetValue(), 200.0f / 255);
  EXPECT_FLOAT_EQ(hue.GetValue(), 10.0f / 255);
  EXPECT_EQ(brightness.GetFrameOrigin(), (Orvanta::Point{30, 20}));
  EXPECT_EQ(contrast.GetFrameOrigin(), (Orvanta::Point{223, 20}));
  EXPECT_EQ(hue.GetFrameOrigin(), (Orvanta::Point{30, 94}));
  EXPECT_TRUE(brightness.IsEnabled());
  // Turned fully up with the mouse.
  const Orvanta::Point centre = brightness.ConvertToWindow(Orvanta::Point{27, 26});
  fInput->Press(static_cast<int>(centre.x), static_cast<int>(centre.y));
  fInput->MoveBy(0, -150);
  fInput->Release();
  Settle();
  EXPECT_EQ(Node().Register(544), 200u << 16 | 255u << 8 | 10u) << "255 in byte 1, the others kept";
  // The unit changes its hue and says so: the knob follows.
  ASSERT_TRUE(UnitChanges(544, 200u << 16 | 255u << 8 | 51u, [&] { return hue.GetValue() == 51.0f / 255; }));
}

TEST_F(PageControlsTest, PlaybackOnlyDisablesTheInputSettingsAndHidesManualRefresh) {
  struct Case {
    bool playbackOnly;
  } const cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playbackOnly ? "playback only" : "capture");
    if (fApp) {
      fApp.reset();
      Step(0);
    }
    Open({{48, c.playbackOnly ? kPlayback : kCapture}, {792, c.playbackOnly ? 2u : 0u}, {56, 0}});
    ASSERT_EQ(fConfig->IsPlaybackOnly(), c.playbackOnly);
    Orvanta::SDBrightnessKnobBtn brightness(*fPanel, fConfig);
    Orvanta::SDContrastKnobBtn contrast(*fPanel, fConfig);
    Orvanta::SDHueKnobBtn hue(*fPanel, fConfig);
    Orvanta::AutoDetectFormatMenu autoDetect(*fPanel, fConfig);
    Orvanta::TimecodeSourceMenu source(*fPanel, fConfig);
    Orvanta::ManualRefreshButton refresh(*fPanel, fConfig);
    Orvanta::PlaybackClockSourceMenu clock(*fPanel, fConfig);
    Orvanta::TimecodeDestMenu destination(*fPanel, fConfig);
    for (Orvanta::View* view : std::vector<Orvanta::View*>{&brightness, &contrast, &hue, &autoDetect, &source})
      EXPECT_EQ(view->IsEnabled(), !c.playbackOnly);
    EXPECT_TRUE(destination.IsEnabled()) << "the destination is not an input's";
    EXPECT_EQ(refresh.IsShown(), !c.playbackOnly);
    EXPECT_EQ(clock.IsItemGreyed(4), c.playbackOnly) << "Selected Input";
    EXPECT_FALSE(clock.IsItemGreyed(1));
    EXPECT_EQ(Checked(clock), "Internal");
  }
}

TEST_F(PageControlsTest, Field2Writes0x2000AndTheFieldButtonsWaitForSingleField) {
  Open({{48, kCapture}, {64, 0x1000 | 42}});
  Orvanta::PausedInterlacedModeBtn pauseMode(*fPanel, fConfig);
  Orvanta::PausedInterlacedFieldBtn field(*fPanel, fConfig);
  EXPECT_EQ(pauseMode.GetSelected(), 1) << "Single Field";
  EXPECT_EQ(field.GetSelected(), 0);
  EXPECT_TRUE(field.IsEnabled());
  EXPECT_EQ(field.GetFrameOrigin(), (Orvanta::Point{203, 115}));
  Click(field.GetButton(1), 20, 10);
  EXPECT_EQ(field.GetSelected(), 1);
  EXPECT_EQ(Node().Register(64), 0x1000u | 0x2000u | 42u) << "Field 2, the rest kept";
  // Full Frame: the field buttons wait.
  Click(pauseMode.GetButton(0), 20, 10);
  EXPECT_EQ(Node().Register(64), 0x2000u | 42u);
  Poll();
  EXPECT_FALSE(field.IsEnabled());
  EXPECT_EQ(field.GetSelected(), 1);
}

TEST_F(PageControlsTest, TheOutputRadiosAndLegalizersWriteTheirFields) {
  Open({{48, kCapture | 0x800}, {516, 1}, {520, 0}, {64, 0x200000}});
  Orvanta::SDComponentColorBtn sd(*fPanel, fConfig);
  Orvanta::HDComponentColorBtn hd(*fPanel, fConfig);
  Orvanta::HDMIOutSrcBtn hdmi(*fPanel, fConfig);
  Orvanta::NTSCOutLegalizerMenu ntsc(*fPanel, fConfig);
  Orvanta::PALOutLegalizerMenu pal(*fPanel, fConfig);
  EXPECT_EQ(sd.GetSelected(), 1);
  EXPECT_EQ(hd.GetSelected(), 0);
  EXPECT_EQ(hdmi.GetSelected(), 1) << "HD";
  EXPECT_EQ(Checked(ntsc), "Off");
  EXPECT_EQ(Checked(pal), "930mV");
  Click(hd.GetButton(1), 20, 10);
  EXPECT_EQ(Node().Register(520) & 3, 1u);
  Click(hdmi.GetButton(0), 20, 10);
  EXPECT_EQ(Node().Register(48) & 0x800, 0u);
  Choose(ntsc, "115 IRE Soft");
  EXPECT_EQ(Node().Register(64) & 0x3F0000, 0x200000u | 0x70000u);
}

TEST_F(PageControlsTest, TheOffsetRateKeepsTheTimeAndDropFrameIsMarked) {
  Open({{48, kCapture}, {796, 3}, {800, 0x01020304}, {792, 0x100}});
  Orvanta::TCOffsetTypeMenu rate(*fPanel, fConfig);
  Orvanta::DropFrameMenu drop(*fPanel, fConfig);
  EXPECT_EQ(rate.GetFrameOrigin(), (Orvanta::Point{109, 62}));
  EXPECT_EQ(Checked(rate), "29.97 fps");
  EXPECT_EQ(Checked(drop), "Drop Frame");
  Choose(rate, "29.97 fps drop");
  EXPECT_EQ(Node().Register(796), 4u);
  EXPECT_EQ(Node().Register(800), 0x01020304u) << "the time kept";
  Poll();
  EXPECT_EQ(Checked(rate), "29.97 fps drop");
  Choose(drop, "Non-Drop Frame");
  EXPECT_EQ(Node().Register(792) & 0x100, 0u);
}

TEST_F(PageControlsTest, TheSetupMenusFollowThe480LineRuleAndWriteTheirFields) {
  // Capturing 480 lines; analog format Sony Beta Japan (bits 2-4).
  Open({{48, kCapture}, {52, 0}, {516, 8}, {512, 1}, {12, 0x20000 | 0x200 | 1}});
  Orvanta::AnalogFormatMenu analog(*fPanel, fConfig);
  Orvanta::NTSCSetupMenu setup(*fPanel, fConfig);
  Orvanta::TimecodeSourceMenu source(*fPanel, fConfig);
  Orvanta::TimecodeDestMenu destination(*fPanel, fConfig);
  Orvanta::SDIOutTimecodeFormatMenu sdi(*fPanel, fConfig);
  EXPECT_EQ(Checked(analog), "Sony Beta Japan");
  EXPECT_EQ(Checked(setup), "Japan (0%)");
  EXPECT_EQ(Checked(source), "LTC");
  EXPECT_EQ(Checked(destination), "HD SDI");
  EXPECT_EQ(Checked(sdi), "VITC 2");
  EXPECT_TRUE(analog.IsEnabled());
  EXPECT_TRUE(setup.IsEnabled());
  EXPECT_EQ(analog.GetFrameSize().width >= 150, true);
  Choose(analog, "Panasonic MII");
  EXPECT_EQ(Node().Register(516) & 0x1C, 12u);
  Choose(destination, "SD VITC");
  EXPECT_EQ(Node().Register(12) & 0x300, 0x300u);
  // 576 lines captured: the two menus wait.
  fConfig->GetFireWireVideoConfig(false)->GetFireWireCaptureConfigMode()->SetPALCode(256);
  fConfig->GetFireWireVideoConfig(false)->GetFireWireCaptureConfigMode()->Apply(true);
  fConfig->MarkChanged();
  Poll();
  EXPECT_FALSE(analog.IsEnabled());
  EXPECT_FALSE(setup.IsEnabled());
}

TEST_F(PageControlsTest, ManualRefreshSendsCommand32AndTheChecksSetTheirModes) {
  Open({{48, kCapture}});
  Orvanta::ManualRefreshButton refresh(*fPanel, fConfig);
  Orvanta::VideoEnableBtn enable(*fPanel, fConfig);
  Orvanta::PlaybackOnlyBtn playbackOnly(*fPanel, fConfig);
  Orvanta::AutoDetectFormatMenu autoDetect(*fPanel, fConfig);
  ASSERT_TRUE(refresh.IsShown());
  EXPECT_TRUE(enable.IsChecked());
  EXPECT_FALSE(playbackOnly.IsChecked());
  const uint32_t writes = Node().WritesTaken(20);
  const Orvanta::Point p = refresh.ConvertToWindow(Orvanta::Point{10, 8});
  fInput->Press(static_cast<int>(p.x), static_cast<int>(p.y));
  EXPECT_TRUE(refresh.IsPressed());
  fInput->Release();
  Settle();
  EXPECT_FALSE(refresh.IsPressed());
  EXPECT_EQ(Node().WritesTaken(20), writes + 1);
  EXPECT_EQ(Node().Register(20), 32u);
  // Format and genlock detection: nothing to refresh by hand.
  Choose(autoDetect, "Format And Genlock");
  EXPECT_EQ(Node().Register(48) & 0xC0000, 0x80000u);
  Poll();
  EXPECT_FALSE(refresh.IsShown());
  Click(enable, 5, 5);
  EXPECT_NE(Node().Register(48) & 0x20000000, 0u) << "video disabled";
  Click(playbackOnly, 5, 5);
  EXPECT_NE(Node().Register(792) & 2, 0u);
  EXPECT_EQ(Node().Register(48) & 0xC0000000, kPlayback);
  Poll();
  EXPECT_FALSE(autoDetect.IsEnabled());
}

TEST_F(PageControlsTest, TheFullRasterBandwidthMenuIsTheQuiven4s) {
  Open({{48, kCapture}, {804, 250}});
  Orvanta::FullRasterBandwidthMenu bandwidth(*fPanel, fConfig);
  EXPECT_TRUE(bandwidth.IsEnabled());
  EXPECT_TRUE(bandwidth.IsShown());
  EXPECT_EQ(bandwidth.GetFrameOrigin(), (Orvanta::Point{188, 9}));
  EXPECT_EQ(Checked(bandwidth), "250");
  const bool with400 = fConfig->GetFireWireVideoConfig(false)->IsFullRasterBandwidthSupported(400);
  EXPECT_EQ(MenuItems(bandwidth),
            with400 ? (std::vector<std::string>{"400", "250", "200"}) : (std::vector<std::string>{"250", "200"}));
  Choose(bandwidth, "200");
  EXPECT_EQ(Node().Register(804) & 0xFFF, 200u);
}

// A Quiven3 (software ID 20) on a slow link.
class Quiven3ControlsTest : public PageControlsTest {
 protected:
  Quiven3ControlsTest()
      : PageControlsTest("firewire Video product=20 video=1 speed=s200 unique=0x5A524E0000140001\n") {}
};

TEST_F(Quiven3ControlsTest, OnAnotherUnitTheBandwidthMenuShowsButIsDisabled) {
  Open({{48, kCapture}, {804, 400}}, 0);
  ASSERT_EQ(fConfig->GetSoftwareID(), 20u);
  Orvanta::FullRasterBandwidthMenu bandwidth(*fPanel, fConfig);
  EXPECT_TRUE(bandwidth.IsShown());
  EXPECT_FALSE(bandwidth.IsEnabled());
  ASSERT_FALSE(fConfig->GetFireWireVideoConfig(false)->IsFullRasterBandwidthSupported(400));
  EXPECT_EQ(MenuItems(bandwidth), (std::vector<std::string>{"250", "200"}));
  // The library takes an unsupported 400 for 200 as it loads the unit.
  EXPECT_EQ(Checked(bandwidth), "200");
}

}  // namespace
}  // namespace videoconsole_test
