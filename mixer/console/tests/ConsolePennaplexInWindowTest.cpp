// The console of the first USB interface opened by its window manager and
// used in its own window, headless, as a user would: clicks on the area and
// page tabs switch what the screenshots show at the tabs' rectangles (the
// fifth tab opens the signal generator), a click on an input strip's FOCUS
// takes the pages to that strip, and the setup window opened from the
// Window menu's entry writes the routing the user picks in its menus.
#include <memory>

#include "platform/ui/testing/WindowLook.h"
#include "framework/app/CommandRecord.h"
#include "framework/app/DynamicMenu.h"
#include "framework/app/PopUpOwner.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleUIPennaplex.h"
#include "mixer/console/PennaplexSetup.h"
#include "mixer/console/SetupMenus.h"
#include "mixer/console/USBHostRouting.h"
#include "mixer/console/WindowManagerFactory.h"
#include "mixer/console/WindowManagerPennaplex.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/pages/siggen/SigGenPageUI.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"

namespace {

using console_test::FromHardware;

class ConsolePennaplexInWindowTest : public console_test::ConsoleTest {
 protected:
  void SetUp() override {
    console_test::ConsoleTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(17, 100, 100, u"Pennaplex", console_test::FreshUID());
    console_test::Store(D(), u"ConsoleWindowWidth", 4);  // room on the headless screen
    fController = std::make_unique<console_test::RecordingController>(&D());
    fManager = MakeWindowManager(fController.get(), nullptr, &D());
    ASSERT_NE(dynamic_cast<WindowManagerPennaplex*>(fManager.get()), nullptr);
    fManager->OpenWindows();
    ASSERT_NE(Manager().ConsoleFrame(), nullptr);
    fInput = std::make_unique<platform::ui::testing::WindowInput>(Manager().ConsoleFrame()->GetNativeWindow());
    platform::ui::testing::WindowInput::Pump();
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    fInput.reset();
    fManager.reset();
    fController.reset();
    fBench.reset();
  }
  Device& D() { return fBench->GetDevice(); }
  WindowManagerPennaplex& Manager() { return *static_cast<WindowManagerPennaplex*>(fManager.get()); }
  ConsoleUIPennaplex& C() { return *static_cast<ConsoleUIPennaplex*>(fManager->GetConsoleUI()); }
  platform::ui::testing::WindowPixels Shot(HWND window, const std::string& name) {
    platform::ui::testing::WindowInput::Pump();
    return platform::ui::testing::WindowPixels::Capture(window, name);
  }
  void Click(platform::ui::testing::WindowInput& input, int x, int y) {
    input.Click(x, y);
    platform::ui::testing::WindowInput::Pump();
  }

  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<console_test::RecordingController> fController;
  std::unique_ptr<WindowManager> fManager;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(ConsolePennaplexInWindowTest, TabClicksSwitchWhatTheWindowShowsAndFocusMovesThePages) {
  std::vector<uint32_t> areaTabs, pageTabs;
  int aw = 0, ah = 0, pw = 0, ph = 0;
  ASSERT_TRUE(controls_test::LoadPicture("ChannelTabs", &areaTabs, &aw, &ah));
  ASSERT_TRUE(controls_test::LoadPicture("EffectsTabs", &pageTabs, &pw, &ph));
  HWND console = Manager().ConsoleFrame()->GetNativeWindow();
  const int p = static_cast<int>(C().PageOrigin());
  ASSERT_EQ(C().StripCount(), 4);
  auto areaShown = [&](const platform::ui::testing::WindowPixels& shot, int area) {
    return shot.RegionMatches(17, 76, areaTabs, aw, 0, 23 * area, 234, 3);
  };
  auto pageShown = [&](const platform::ui::testing::WindowPixels& shot, int page) {
    return shot.RegionMatches(15 + p, 119, pageTabs, pw, 0, 17 * page, 252, 3);
  };
  auto shot = Shot(console, "usb-console-start");
  {
    // As a person reads it: no bare key, no cut caption, no control over
    // another; the glass over the LCD is a translucent picture over it.
    const auto look = platform::ui::testing::WindowLook::Look(console, "usb-console-look", {{"LCDGlareOverlay", "*"}});
    EXPECT_FALSE(look.Texts().empty());
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
  }
  EXPECT_TRUE(areaShown(shot, 1)) << "the mixes area";
  EXPECT_TRUE(pageShown(shot, 0)) << "the channel page";
  Click(*fInput, 173 + 30, 76 + 12);  // OUTPUTS
  EXPECT_EQ(C().Area(), kAreaOutputs);
  shot = Shot(console, "usb-console-outputs");
  EXPECT_TRUE(areaShown(shot, 2));
  EXPECT_FALSE(areaShown(shot, 1));
  Click(*fInput, 17 + 30, 76 + 12);  // INPUTS
  EXPECT_EQ(C().Area(), kAreaInputs);
  EXPECT_TRUE(areaShown(Shot(console, "usb-console-inputs"), 0));
  const int x[5] = {15, 73, 108, 167, 216};
  for (int page : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(page);
    Click(*fInput, p + x[page] + 10, 119 + 8);
    EXPECT_EQ(C().Page(), page);
    EXPECT_TRUE(pageShown(Shot(console, "usb-console-page"), page));
    ASSERT_NE(C().SigGenPage(), nullptr);
    EXPECT_EQ(C().SigGenPage()->GetNode().IsVisible(), page == kPageReverb) << "the signal generator is page 4";
  }

  // FOCUS of the third input strip: the EQ and dynamics pages show it.
  Click(*fInput, p + 73 + 10, 119 + 8);  // EQ
  ASSERT_EQ(C().Page(), kPageEQ);
  auto* strip = static_cast<InputUITavrikmk3*>(C().InputArea()->Strip(2));
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->Focus().GetValue(), D().GetDeviceValue(kActiveIOID));
  const Orvanta::Point focus = strip->Focus().ConvertToWindow(Orvanta::Point{40, 10});
  Click(*fInput, static_cast<int>(focus.x), static_cast<int>(focus.y));
  const uint32_t channel = D().InputStripChannel(2);
  EXPECT_EQ(D().GetDeviceValue(kActiveIOID)->GetValue(), static_cast<float>(channel));
  EXPECT_EQ(C().ActiveInput(), static_cast<int>(channel));
  ASSERT_NE(C().EQPage(), nullptr);
  EXPECT_EQ(C().EQPage()->fStrip, 2u);
  EXPECT_FALSE(C().EQPage()->fOutput);
  EXPECT_EQ(C().DynamicsPage()->fStrip, 2u);
}

// The Window menu's Setup entry opens the setup window; a click on a
// channel's source field pops up the routing menu, and the pick is written
// as the model's code; a mix hides the tap field.
TEST_F(ConsolePennaplexInWindowTest, TheSetupWindowFromTheWindowMenuWritesTheRoutingPicked) {
  Value* routing = D().GetValue(kHostInputProperty, 0, kHostInput, kHostInputAssign);
  ASSERT_NE(routing, nullptr);
  FromHardware(routing, usb_routing::EncodeHostRoutingPXI(2, 1));  // MicIn at PostEQ
  std::vector<WindowMenuItem> items;
  fManager->GetWindowMenuItems(items);
  ASSERT_EQ(items.size(), 7u);
  ASSERT_EQ(items[6].fKind, kWindowSetup);
  fManager->MakeActive(true, items[6].fKind);
  ConsoleWindow* record = Manager().WindowOfKind(kWindowSetup);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->GetWindow(), nullptr);
  auto* setup = dynamic_cast<PennaplexISetup*>(record->GetContentView());
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->Source(0), 2);
  EXPECT_EQ(setup->Tap(0), 1);
  HWND window = record->GetWindow()->GetNativeWindow();
  platform::ui::testing::WindowInput input(window);
  platform::ui::testing::WindowInput::Pump();
  Orvanta::SetPopUpOwnerWindow(window);

  // The user picks the n-th item of whatever menu pops up.
  int pick = 0;
  std::vector<int> shown;
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int, int, HWND) -> UINT {
    shown.push_back(GetMenuItemCount(menu));
    return GetMenuItemID(menu, pick);
  });
  auto clickOn = [&](Orvanta::View& view) {
    const Orvanta::Point at = view.ConvertToWindow(Orvanta::Point{20, 8});
    Click(input, static_cast<int>(at.x), static_cast<int>(at.y));
  };
  // GuitarIn, the second entry of the sources.
  pick = 1;
  clickOn(setup->SourceMenu(0));
  ASSERT_EQ(shown.size(), 1u) << "the source menu popped up";
  EXPECT_EQ(shown[0], 22 + 3);
  EXPECT_EQ(setup->Source(0), 3);
  EXPECT_EQ(routing->GetValue(), static_cast<float>(usb_routing::EncodeHostRoutingPXI(3, 1)));
  // The tap: PostCompressor, the third entry.
  pick = 2;
  clickOn(setup->TapMenu(0));
  ASSERT_EQ(shown.size(), 2u) << "the tap menu popped up";
  EXPECT_EQ(shown[1], 3);
  EXPECT_EQ(setup->Tap(0), 2);
  EXPECT_EQ(routing->GetValue(), static_cast<float>(usb_routing::EncodeHostRoutingPXI(3, 2)));
  // Mix1L (after the four inputs and a separator): the code of the mix, no tap.
  pick = 5;
  clickOn(setup->SourceMenu(0));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(setup->Source(0), 14);
  EXPECT_EQ(routing->GetValue(), 14.0f);
  EXPECT_FALSE(setup->TapMenu(0).GetNode().IsVisible());
  // The window's pixels change with the choice: the source field shows the
  // mix's name where the input's was.
  auto before = Shot(window, "usb-setup-mix");
  pick = 0;
  clickOn(setup->SourceMenu(0));
  auto after = Shot(window, "usb-setup-mic");
  const Orvanta::Point field = setup->SourceMenu(0).ConvertToWindow(Orvanta::Point{0, 0});
  int differing = 0;
  for (int y = 3; y < 16; ++y)
    for (int xx = 4; xx < 80; ++xx)
      if (before.At(static_cast<int>(field.x) + xx, static_cast<int>(field.y) + y) !=
          after.At(static_cast<int>(field.x) + xx, static_cast<int>(field.y) + y))
        ++differing;
  EXPECT_GT(differing, 10) << "the field shows the new source's name";
  EXPECT_EQ(setup->Source(0), 2);
  // Closing it through its command stores its position.
  EXPECT_TRUE(record->GetRequestHandler()->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(Manager().WindowOfKind(kWindowSetup), nullptr);
  int32_t left = 0;
  EXPECT_TRUE(console_test::Read(D(), u"SetupWindowLeft", &left));
}

}  // namespace
