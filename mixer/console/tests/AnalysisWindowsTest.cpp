// The oscilloscope and XY scope windows opened by the window manager as the
// Window menu does: real framework windows titled "<device> - <name>", of
// their default or stored sizes, fed by the device's analysis controller,
// closed by their close command with their positions and settings stored.
#include <memory>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/Window.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/phase/PhaseWindow.h"
#include "mixer/analysis/scope/ScopeWindow.h"
#include "mixer/analysis/scope/ScopeWindowXY.h"
#include "mixer/analysis/spectral/SpectralWindow.h"
#include "mixer/console/WindowManagerFactory.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "platform/ui/window.h"

namespace {

using console_test::Read;
using console_test::Store;

class AnalysisController : public console_test::RecordingController {
 public:
  using RecordingController::RecordingController;
  VCEQAnalysisController* GetAnalysisController() override { return &fAnalysis; }
  VCEQAnalysisController fAnalysis{this};
};

class AnalysisWindowsTest : public console_test::ConsoleTest {
 protected:
  void SetUp() override {
    console_test::ConsoleTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 100, 100, u"Manager bench", console_test::FreshUID());
    fController = std::make_unique<AnalysisController>(&fBench->GetDevice());
    fController->fAnalysis.SetSourceMode(VCEQAnalysisController::kStream);
    fManager = MakeWindowManager(fController.get(), nullptr, &fBench->GetDevice());
    ASSERT_NE(fManager, nullptr);
  }
  void TearDown() override {
    fManager.reset();
    fController.reset();
    fBench.reset();
  }
  WindowManagerWithAnalysisWindows& Manager() { return *static_cast<WindowManagerWithAnalysisWindows*>(fManager.get()); }
  std::u16string Title(int kind) {
    char16_t title[96] = {};
    GetWindowTextW(Manager().WindowOfKind(kind)->GetWindow()->GetNativeWindow(), title, 96);
    return title;
  }
  Orvanta::Size Size(int kind) {
    return Manager().WindowOfKind(kind)->GetWindow()->GetWindowData()->GetContentSize();
  }

  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<AnalysisController> fController;
  std::unique_ptr<WindowManager> fManager;
};

TEST_F(AnalysisWindowsTest, OscilloscopeAndXYOpenAsTheWindowMenuAsks) {
  Manager().MakeActive(true, kWindowScope);
  Manager().MakeActive(true, kWindowXY);
  Manager().MakeActive(true, kWindowPhase);
  Manager().MakeActive(true, kWindowFFT);
  ASSERT_NE(Manager().WindowOfKind(kWindowFFT), nullptr);
  EXPECT_NE(dynamic_cast<SpectralWindow*>(Manager().WindowOfKind(kWindowFFT)->GetContentView()), nullptr);
  EXPECT_EQ(Size(kWindowFFT).width, 848);
  EXPECT_EQ(Size(kWindowFFT).height, 320) << "high enough for the whole control panel";
  ASSERT_NE(Manager().WindowOfKind(kWindowPhase), nullptr);
  EXPECT_NE(dynamic_cast<PhaseWindow*>(Manager().WindowOfKind(kWindowPhase)->GetContentView()), nullptr);
  EXPECT_EQ(Size(kWindowPhase).width, 673);
  ConsoleWindow* scope = Manager().WindowOfKind(kWindowScope);
  ConsoleWindow* xy = Manager().WindowOfKind(kWindowXY);
  ASSERT_NE(scope, nullptr);
  ASSERT_NE(xy, nullptr);
  const std::u16string name = fBench->GetDevice().GetName().Units();
  EXPECT_EQ(Title(kWindowScope), name + u" - " + Orvanta::GetLocalizedString("Oscilloscope").Units());
  EXPECT_EQ(Title(kWindowXY), name + u" - " + Orvanta::GetLocalizedString("XYPlot").Units());
  EXPECT_EQ(Title(kWindowXY), name + u" - XY Plot");  // the string table's text
  EXPECT_EQ(Size(kWindowScope).width, 800);
  EXPECT_EQ(Size(kWindowScope).height, 400);
  EXPECT_EQ(Size(kWindowXY).width, 673);
  EXPECT_EQ(Size(kWindowXY).height, 480);
  auto* scopeContents = dynamic_cast<ScopeWindow*>(scope->GetContentView());
  ASSERT_NE(scopeContents, nullptr);
  EXPECT_TRUE(fController->fAnalysis.IsRunning());

  // The close command of the contents closes the window and stores its
  // position and settings.
  scopeContents->View().SetYMax(0.5f);
  EXPECT_TRUE(scope->GetRequestHandler()->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(Manager().WindowOfKind(kWindowScope), nullptr);
  int32_t left = -1;
  EXPECT_TRUE(Read(fBench->GetDevice(), u"ScopeWindowLeft", &left));
  // A stored size below the minimum is raised to it; the settings return.
  Store(fBench->GetDevice(), u"ScopeWindowWidth", 300);
  Store(fBench->GetDevice(), u"ScopeWindowHeight", 900);
  Manager().MakeActive(true, kWindowScope);
  ASSERT_NE(Manager().WindowOfKind(kWindowScope), nullptr);
  EXPECT_EQ(Size(kWindowScope).width, 500);
  EXPECT_EQ(Size(kWindowScope).height, 900);
  auto* reopened = dynamic_cast<ScopeWindow*>(Manager().WindowOfKind(kWindowScope)->GetContentView());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->View().GetYMax(), 0.5f);
}

// The windows open at the last exit come back with the console, and the
// manager's end writes which were open; a device that cannot analyse now
// (firmware not known to be supported) reopens none of them.
TEST_F(AnalysisWindowsTest, TheWindowsOpenAtTheLastExitReopen) {
  Device& device = fBench->GetDevice();
  Store(device, u"ScopeWindowActive", 1);
  Store(device, u"XYWindowActive", 1);
  Store(device, u"SpectralWindowActive", 0);
  Store(device, u"PhaseWindowActive", 2);  // only 1 means open
  ASSERT_TRUE(device.Supports(5) || device.Supports(6));
  fManager->OpenWindows();
  EXPECT_NE(Manager().ConsoleFrame(), nullptr);
  ASSERT_NE(Manager().WindowOfKind(kWindowScope), nullptr);
  EXPECT_NE(Manager().WindowOfKind(kWindowScope)->GetWindow(), nullptr);
  ASSERT_NE(Manager().WindowOfKind(kWindowXY), nullptr);
  EXPECT_EQ(Manager().WindowOfKind(kWindowFFT), nullptr);
  EXPECT_EQ(Manager().WindowOfKind(kWindowPhase), nullptr);
  // Closing the XY window before the end: only the scope is written as open.
  EXPECT_TRUE(Manager().WindowOfKind(kWindowXY)->GetRequestHandler()->HandleCommand(Orvanta::CommandRecord{2, 2}));
  fManager.reset();
  struct Expect {
    const char16_t* key;
    int32_t value;
  };
  for (Expect e : {Expect{u"ScopeWindowActive", 1}, Expect{u"XYWindowActive", 0}, Expect{u"SpectralWindowActive", 0},
                   Expect{u"PhaseWindowActive", 0}}) {
    int32_t v = -1;
    ASSERT_TRUE(Read(device, e.key, &v)) << UString(e.key).ToUTF8();
    EXPECT_EQ(v, e.value) << UString(e.key).ToUTF8();
  }

  // A USB interface whose firmware is not known to be supported reopens
  // none of them.
  DeviceInfo info;
  info.fDeviceType = 17;
  info.fName = UString(u"USB one");
  info.fUniqueID = UString(console_test::FreshUID());
  DevicePennaplex usb(info);
  ASSERT_FALSE(usb.IsFirmwareSupported());
  Store(usb, u"ScopeWindowActive", 1);
  Store(usb, u"SetupWindowActive", 1);
  AnalysisController controller(&usb);
  auto manager = MakeWindowManager(&controller, nullptr, &usb);
  auto& m = static_cast<WindowManagerWithAnalysisWindows&>(*manager);
  manager->OpenWindows();
  EXPECT_NE(m.ConsoleFrame(), nullptr);
  EXPECT_EQ(m.WindowOfKind(kWindowScope), nullptr);
  EXPECT_EQ(m.WindowOfKind(kWindowSetup), nullptr);
  // Asked for as the exclusive window it opens nothing, but the kind is kept.
  manager->ShowExclusiveWindow(kWindowScope);
  EXPECT_EQ(m.WindowOfKind(kWindowScope), nullptr);
  EXPECT_EQ(m.ExclusiveKind(), kWindowScope);
}

}  // namespace
