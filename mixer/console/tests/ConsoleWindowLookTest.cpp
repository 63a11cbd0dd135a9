// The mixer console's windows as a person reads them: the effects-mixer
// console on the real core device over the interface driver, and the five
// analysis windows at their default sizes, show no bare string key, no
// caption cut by its box and no control over another (pictures left under
// ZARN_SCREENSHOT as "console-look-*").
#include <algorithm>
#include <memory>
#include <string>

#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "framework/items/LocalizedString.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowLook.h"

namespace {

using platform::ui::testing::WindowLook;

class LookController : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {
    if (fManager) fManager->AttachConsole();
  }
  VCEQAnalysisController* GetAnalysisController() override { return &fAnalysis; }
  Device* fDevice = nullptr;
  WindowManager* fManager = nullptr;
  VCEQAnalysisController fAnalysis{this};
};

class ConsoleWindowLookTest : public console_test::ConsoleTest, public core_test::FXDriverDouble {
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
    fController.fAnalysis.SetSourceMode(VCEQAnalysisController::kStream);
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    ASSERT_TRUE(LinkUp(*fCore));
    console_test::Store(*fDevice, u"ConsoleWindowWidth", 4);  // room on the headless screen
    fManager = std::make_unique<WindowManagerWithAnalysisWindows>(&fController, nullptr, fDevice.get());
    fController.fManager = fManager.get();
    fManager->OpenWindows();
    ASSERT_NE(fManager->ConsoleFrame(), nullptr);
    platform::ui::testing::WindowInput::Pump();
  }
  void TearDown() override {
    fManager.reset();
    fCore.reset();
    fDevice.reset();
    Stop();
  }
  void ExpectReads(HWND window, const std::string& name) {
    // The glass over the LCD and the tuner's tuning guide and logo are
    // translucent pictures laid over the controls beneath them.
    WindowLook look = WindowLook::Look(window, "console-look-" + name,
                                       {{"LCDGlareOverlay", "*"}, {"TuningAssist::Pane", "*"}, {"IconPane", "*"}});
    EXPECT_FALSE(look.Texts().empty()) << name << ": nothing was drawn";
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
  }

  LookController fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
  std::unique_ptr<WindowManagerWithAnalysisWindows> fManager;
};

TEST_F(ConsoleWindowLookTest, TheEffectsMixerConsoleReadsAsItShould) {
  ExpectReads(fManager->ConsoleFrame()->GetNativeWindow(), "effects-mixer");
}

TEST_F(ConsoleWindowLookTest, TheFiveAnalysisWindowsReadAsTheyShouldAtTheirDefaultSizes) {
  const struct {
    int kind;
    const char* name;
  } windows[] = {{kWindowScope, "scope"}, {kWindowXY, "xy"}, {kWindowPhase, "phase"}, {kWindowFFT, "spectrum"},
                 {kWindowTuner, "tuner"}};
  for (const auto& w : windows) {
    fManager->MakeActive(true, w.kind);
    ConsoleWindow* window = fManager->WindowOfKind(w.kind);
    ASSERT_NE(window, nullptr) << w.name;
    platform::ui::testing::WindowInput::Pump();
    ExpectReads(window->GetWindow()->GetNativeWindow(), w.name);
  }
}

// The captions of the strips and pages (the mix master, the input strips,
// the dynamics, talkback and EQ pages), drawn by the controls of the
// console in each of its areas and pages: each fits the box the control
// that draws it gives it, and each is drawn somewhere, so the check saw it
// (pictures left under ZARN_SCREENSHOT as "caption-fit-*").
class CaptionFitTest : public ConsoleWindowLookTest {};

TEST_F(CaptionFitTest, TheStripAndPageCaptionsFitTheBoxesTheirControlsDrawThemIn) {
  auto* contents = dynamic_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI());
  ASSERT_NE(contents, nullptr);
  HWND window = fManager->ConsoleFrame()->GetNativeWindow();
  std::vector<std::u16string> drawn;
  const struct {
    int area;
    int page;
    const char* name;
  } states[] = {{0, kPageChannel, "inputs-channel"}, {1, kPageEQ, "mixes-eq"}, {2, kPageDynamics, "outputs-dynamics"},
                {0, kPageDynamics, "inputs-dynamics"}};
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    contents->ShowArea(state.area);
    contents->ShowPage(state.page);
    platform::ui::testing::WindowInput::Pump();
    const WindowLook look = WindowLook::Look(window, std::string("caption-fit-") + state.name,
                                             {{"LCDGlareOverlay", "*"}, {"IconPane", "*"}});
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    for (const auto& t : look.Texts()) drawn.push_back(t.text);
  }
  for (const char* key : {"REVERB", "SEND", "RTN", "MUTE", "SOLO", "MONO", "STEREO", "PHASE", "FOCUS", "MONITOR",
                          "THRESHOLD", "RATIO", "ATTACK", "RELEASE", "TRIM", "MODE", "GAIN", "LEVEL", "COMPRESSOR", "LEVELER", "DB", "FREQ"}) {
    const UString text = Orvanta::GetLocalizedString(key);
    ASSERT_FALSE(text.IsEmpty()) << key;
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::u16string(text.c_str())), drawn.end())
        << key << " as \"" << text.ToUTF8() << "\" was not drawn";
  }
}

}  // namespace
