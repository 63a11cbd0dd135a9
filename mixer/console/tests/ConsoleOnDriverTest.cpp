// The console of a Tavrikmk3 on the real effects-mixer core device over the
// interface driver's control device, opened through its window manager and
// used in its own window, headless: clicks on the area and page tabs switch
// what the screenshots show at the tabs' rectangles, and a click on an
// input strip's FOCUS makes the pages show that channel.
#include <memory>

#include "framework/ui/SubView.h"
#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

namespace {

class Controller : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {
    if (fManager) fManager->AttachConsole();
  }
  Device* fDevice = nullptr;
  WindowManager* fManager = nullptr;
};

class ConsoleOnDriverTest : public console_test::ConsoleTest, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    console_test::ConsoleTest::SetUp();
    Start();
    ASSERT_TRUE(Loaded());
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = 0x0000000200000012ull;
    info.fName = UString(u"Tavrikmk3");
    info.fUniqueID = UString(console_test::FreshUID());
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fController.fDevice = fDevice.get();
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    ASSERT_TRUE(LinkUp(*fCore));
    console_test::Store(*fDevice, u"ConsoleWindowWidth", 4);  // room on the headless screen
    fManager = std::make_unique<WindowManagerWithAnalysisWindows>(&fController, nullptr, fDevice.get());
    fController.fManager = fManager.get();
    fManager->OpenWindows();
    ASSERT_NE(fManager->ConsoleFrame(), nullptr);
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fManager->ConsoleFrame()->GetNativeWindow());
    platform::ui::testing::WindowInput::Pump();
  }
  void TearDown() override {
    fInput.reset();
    fManager.reset();
    fCore.reset();
    fDevice.reset();
    Stop();
  }
  ConsoleUITavrikmk3& C() { return *static_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI()); }
  platform::ui::testing::WindowPixels Shot(const std::string& name) {
    platform::ui::testing::WindowInput::Pump();
    return platform::ui::testing::WindowPixels::Capture(fManager->ConsoleFrame()->GetNativeWindow(), name);
  }
  void Click(int x, int y) {
    fInput->Click(x, y);
    platform::ui::testing::WindowInput::Pump();
  }

  Controller fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
  std::unique_ptr<WindowManagerWithAnalysisWindows> fManager;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(ConsoleOnDriverTest, TabClicksSwitchWhatTheWindowShows) {
  std::vector<uint32_t> areaTabs, pageTabs;
  int aw = 0, ah = 0, pw = 0, ph = 0;
  ASSERT_TRUE(controls_test::LoadPicture("ChannelTabs", &areaTabs, &aw, &ah));
  ASSERT_TRUE(controls_test::LoadPicture("EffectsTabs", &pageTabs, &pw, &ph));
  const int p = static_cast<int>(C().PageOrigin());
  ASSERT_EQ(C().StripCount(), 4);
  // The rows above the captions show the state's row of the tab pictures.
  auto areaShown = [&](const platform::ui::testing::WindowPixels& shot, int area) {
    return shot.RegionMatches(17, 76, areaTabs, aw, 0, 23 * area, 234, 3);
  };
  auto pageShown = [&](const platform::ui::testing::WindowPixels& shot, int page) {
    return shot.RegionMatches(15 + p, 119, pageTabs, pw, 0, 17 * page, 252, 3);
  };
  auto shot = Shot("console-start");
  EXPECT_TRUE(areaShown(shot, 1)) << "the mixes area";
  EXPECT_TRUE(pageShown(shot, 0)) << "the channel page";
  Click(173 + 30, 76 + 12);  // OUTPUTS
  shot = Shot("console-outputs");
  EXPECT_EQ(C().Area(), kAreaOutputs);
  EXPECT_TRUE(areaShown(shot, 2));
  EXPECT_FALSE(areaShown(shot, 1));
  EXPECT_TRUE(C().OutputArea()->GetNode().IsVisible());
  Click(17 + 30, 76 + 12);  // INPUTS
  EXPECT_EQ(C().Area(), kAreaInputs);
  EXPECT_TRUE(areaShown(Shot("console-inputs"), 0));
  for (int page : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(page);
    const int x[5] = {15, 73, 108, 167, 216};
    Click(p + x[page] + 10, 119 + 8);
    EXPECT_EQ(C().Page(), page);
    EXPECT_TRUE(pageShown(Shot("console-page"), page));
  }
}

TEST_F(ConsoleOnDriverTest, AnInputStripsFocusMakesThePagesShowItsChannel) {
  Click(17 + 30, 76 + 12);  // INPUTS
  Click(static_cast<int>(C().PageOrigin()) + 73 + 10, 119 + 8);  // EQ
  ASSERT_EQ(C().Page(), kPageEQ);
  auto* strip = static_cast<InputUITavrikmk3*>(C().InputArea()->Strip(2));
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->Focus().GetValue(), fDevice->GetDeviceValue(kActiveIOID));
  const Orvanta::Point focus = strip->Focus().ConvertToWindow(Orvanta::Point{40, 10});
  Click(static_cast<int>(focus.x), static_cast<int>(focus.y));
  Ticks(*fCore, 2);
  const uint32_t channel = fDevice->InputStripChannel(2);
  EXPECT_EQ(fDevice->GetDeviceValue(kActiveIOID)->GetValue(), static_cast<float>(channel));
  EXPECT_EQ(C().ActiveInput(), static_cast<int>(channel));
  ASSERT_NE(C().EQPage(), nullptr);
  EXPECT_EQ(C().EQPage()->fStrip, 2u) << "the EQ page shows the strip";
  EXPECT_FALSE(C().EQPage()->fOutput);
  EXPECT_EQ(C().DynamicsPage()->fStrip, 2u);
  EXPECT_EQ(strip->Focus().GetState(), ButtonStateOn);
  // An output FOCUS takes the pages to the output.
  Click(173 + 30, 76 + 12);
  auto* output = static_cast<ChannelStripUI*>(C().OutputArea()->Strip(1));
  const Orvanta::Point out = static_cast<Orvanta::View*>(output)->ConvertToWindow(Orvanta::Point{40, 30});
  Click(static_cast<int>(out.x), static_cast<int>(out.y));
  EXPECT_TRUE(C().ActiveIsOutput());
  EXPECT_EQ(C().EQPage()->fStrip, 1u);
  EXPECT_TRUE(C().EQPage()->fOutput);
}

}  // namespace
