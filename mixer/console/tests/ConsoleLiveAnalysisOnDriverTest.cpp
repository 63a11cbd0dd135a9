// End to end: the console of a Tavrikmk3 opened by its window manager, whose
// EQ page registers its graph's spectrum with the device's analysis
// controller. A 1 kHz sine queued as analysis samples in the unit double
// behind the interface driver is polled through the driver's meter-block
// operation on the manual clock, reaches the EQ graph's spectrum line at the
// display point of 1 kHz with the level numpy gives for the same samples
// through the engine's steps, and the console window's screenshot shows the
// line's peak in that column.
#include <cmath>
#include <memory>
#include <sstream>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/win32/testing/TestSupport.h"

namespace {


// The device's controller as the console sees it: the device and its
// analysis controller (hardware poll, the effects-mixer way).
class Controller : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {}
  VCEQAnalysisController* GetAnalysisController() override { return fAnalysis.get(); }
  Device* fDevice = nullptr;
  std::unique_ptr<VCEQAnalysisController> fAnalysis;
};

class ConsoleLiveAnalysisOnDriverTest : public console_test::ConsoleTest,
                                        protected coredevice_testing::CoreDeviceOnDriver {
 protected:
  void SetUp() override {
    console_test::ConsoleTest::SetUp();
    ASSERT_TRUE(StartCoreDevice(console_test::FreshUID(), &fController, u"Tavrikmk3"));
    fController.fDevice = fDevice.get();
    if (Value* rate = fDevice->GetDeviceValue(kSampleRate)) rate->SetFromHardware(48000.0f);
    // The device controller builds the analysis before the windows.
    fController.fAnalysis = std::make_unique<VCEQAnalysisController>(&fController);
    console_test::Store(*fDevice, u"ConsoleWindowWidth", 4);  // room on the headless screen
    fManager = std::make_unique<WindowManagerWithAnalysisWindows>(&fController, nullptr, fDevice.get());
    fManager->OpenWindows();
    ASSERT_NE(fManager->ConsoleFrame(), nullptr);
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fManager->ConsoleFrame()->GetNativeWindow());
    platform::ui::testing::WindowInput::Pump();
  }
  void TearDown() override {
    fInput.reset();
    fManager.reset();
    fController.fAnalysis.reset();
    StopCoreDevice();
    Orvanta::testing::DrainQueue();
  }
  ConsoleUITavrikmk3& C() { return *static_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI()); }
  void Click(int x, int y) {
    fInput->Click(x, y);
    platform::ui::testing::WindowInput::Pump();
  }
  platform::testing::ScopedManualClock fClock;
  platform::testing::ScopedMachineRoot fRoot;
  Controller fController;
  std::unique_ptr<WindowManagerWithAnalysisWindows> fManager;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(ConsoleLiveAnalysisOnDriverTest, ASineReachesTheEQPagesSpectrumLine) {
  VCEQAnalysisController& analysis = *fController.fAnalysis;
  EXPECT_EQ(analysis.GetSourceMode(), VCEQAnalysisController::kHardwarePoll);
  // The user picks the EQ page by its tab.
  Click(static_cast<int>(C().PageOrigin()) + 73 + 10, 119 + 8);
  ASSERT_EQ(C().Page(), kPageEQ);
  ASSERT_NE(C().EQPage(), nullptr);
  auto* page = dynamic_cast<EQPageUI*>(&C().EQPage()->PageView());
  ASSERT_NE(page, nullptr);
  VCEQSpectrumDisplay& display = page->Graph().SpectrumDisplay();
  ASSERT_TRUE(analysis.IsRunning()) << "the EQ page's spectrum keeps the analysis alive";

  // 16384 frames in four polls of 64 packets each: one analysis window.
  for (uint32_t t = 0; t < 4; ++t) {
    QueueAnalysisSine(4096 * t, 4096);
    Orvanta::testing::AdvanceAndPump(50);
  }
  ASSERT_EQ(analysis.GetFFTProcessor()->writePos, 16384u) << analysis.fDiagnostic;
  ASSERT_EQ(analysis.fLastWindows, 1);
  ASSERT_GT(display.PointCount(), 2u);

  uint32_t peak = 0;
  for (uint32_t i = 1; i < display.PointCount(); ++i)
    if (display.Line1().y[i] > display.Line1().y[peak]) peak = i;
  // The peak is the display point of 1 kHz: the one that holds bin 341
  // (999.02 Hz), between its neighbours' frequencies.
  ASSERT_GT(peak, 0u);
  ASSERT_LT(peak + 1, display.PointCount());
  EXPECT_LT(display.Line1().x[peak - 1], 999.02f);
  EXPECT_GT(display.Line1().x[peak + 1], 999.02f);
  EXPECT_NEAR(display.Line1().x[peak], 1000.0f, 10.0f);

  // The engine's steps on the same 24-bit samples: Kaiser window over 16384
  // samples, rfft, power, dB, +24; a display point holds the peak of its bins.
  std::vector<double> reference;
  ASSERT_TRUE(controls_test::RunNumpy(R"(N=16384
n=np.arange(N)
s=np.round(0.5*np.sin(2*np.pi*1000.0*n/48000.0)*8388608.0)
s=(s.astype(np.int64)*256).astype(np.float64)*2.0**-31
w=np.kaiser(N,0.001*(N-1)/2); w=w/np.sqrt(np.sum(w*w))
X=np.fft.rfft(s*w)[:8192]
db=10*np.log10(np.abs(X)**2)-34+24
print(np.argmax(db), db.max())
)",
                                      reference));
  ASSERT_EQ(reference.size(), 2u);
  EXPECT_EQ(reference[0], 341.0);
  EXPECT_NEAR(display.Line1().y[peak], reference[1], 0.05);
  // Far from the sine the line stays far below its peak.
  for (uint32_t i = 0; i < display.PointCount(); ++i) {
    if (display.Line1().x[i] > 3000.0f && display.Line1().x[i] < 20000.0f) {
      EXPECT_LT(display.Line1().y[i], display.Line1().y[peak] - 40.0f) << display.Line1().x[i];
    }
  }

  // On screen, in the console window: the highest lit pixel of the graph
  // lies in the column of the peak's display point.
  platform::ui::testing::WindowInput::Pump();
  auto shot = platform::ui::testing::WindowPixels::Capture(fManager->ConsoleFrame()->GetNativeWindow(),
                                                            "console-eq-live-analysis");
  ASSERT_GT(shot.Width(), 0);
  GraphPane& pane = *display.GetAnalysisPane();
  const Orvanta::Point origin = display.ConvertToWindow(Orvanta::Point{0, 0});
  const Orvanta::Size size = display.GetFrameSize();
  const int expectedColumn = static_cast<int>(origin.x + pane.PixelX(display.Line1().x[peak]));
  const int expectedRow = static_cast<int>(origin.y + pane.PixelY(display.Line1().y[peak]));
  ASSERT_GT(expectedRow, static_cast<int>(origin.y)) << "the peak lies inside the graph";
  const int left = static_cast<int>(origin.x), top = static_cast<int>(origin.y);
  const int right = static_cast<int>(origin.x + size.width), bottom = static_cast<int>(origin.y + size.height);
  int topY = -1, topX = -1;
  ASSERT_TRUE(shot.FirstBrighter(left, top, right - left, bottom - top, 128, &topX, &topY)) << "no line on screen";
  EXPECT_NEAR(topX, expectedColumn, 1);
  EXPECT_NEAR(topY, expectedRow, 2);
}

}  // namespace
