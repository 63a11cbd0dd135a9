// End to end: a 1 kHz sine queued as analysis samples in the driver double
// behind the effects-mixer core device is polled by the analysis
// controller through the interface driver and reaches the EQ graph's
// spectrum line at the display point of 1 kHz, at the level numpy gives
// for the same samples through the engine's steps; the screenshot shows
// the line's peak in that pixel column.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

class Owner : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {}
  Device* fDevice = nullptr;
};

class LiveAnalysisOnDriverTest : public Orvanta::testing::ManualClockTest,
                                 protected coredevice_testing::CoreDeviceOnDriver {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartCoreDevice(u"FX-ANALYSIS-1", &fOwner));
    fOwner.fDevice = fDevice.get();
    if (Value* rate = fDevice->GetDeviceValue(kSampleRate)) rate->SetFromHardware(48000.0f);
  }
  void TearDown() override {
    fController.reset();
    fBench.reset();
    StopCoreDevice();
  }

  platform::testing::ScopedMachineRoot fRoot;
  Owner fOwner;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<VCEQAnalysisController> fController;
};

TEST_F(LiveAnalysisOnDriverTest, SineReachesTheSpectrumLineAtItsFrequency) {
  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 820, 320, u"Live analysis");
  fController = std::make_unique<VCEQAnalysisController>(&fOwner);
  auto pane = std::make_unique<GraphPane>(nullptr);
  GraphPane& p = *pane;
  p.fBackground = std::make_unique<TransparentGraphBkgd>();
  p.fX.Set(10.0f, 24000.0f, true);
  p.fY.Set(-60.0f, 30.0f, false);
  auto& display =
      fBench->Add(std::make_unique<VCEQSpectrumDisplay>(fDevice.get(), p, fController.get(), 4), 10, 10);
  fBench->Add(std::move(pane), 10, 10);
  display.SetGraphSize(800, 300);
  display.SetAnalysisMode(2, true);
  fController->SetSpectrumView1(&display);
  display.SetAnalysisRunning(true);
  ASSERT_TRUE(fController->IsRunning());
  fBench->Show();

  // 16384 frames in four ticks of 64 packets: one analysis window.
  for (uint32_t t = 0; t < 4; ++t) {
    QueueAnalysisSine(4096 * t, 4096);
    Orvanta::testing::AdvanceAndPump(50);
  }
  ASSERT_EQ(fController->GetFFTProcessor()->writePos, 16384u);
  ASSERT_EQ(fController->fLastWindows, 1);
  // One spectrogram row was added (and painted, the window being shown).
  EXPECT_EQ(display.RingStart(), 1023u);

  uint32_t peak = 0;
  for (uint32_t i = 1; i < display.PointCount(); ++i)
    if (display.Line1().y[i] > display.Line1().y[peak]) peak = i;
  // The display point of 1 kHz: bin 341 (999.02 Hz) has a column of its own.
  EXPECT_NEAR(display.Line1().x[peak], 999.03f, 0.01f);

  std::ostringstream script;
  script << R"(N=16384
n=np.arange(N)
s=np.round(0.5*np.sin(2*np.pi*1000.0*n/48000.0)*8388608.0)
s=(s.astype(np.int64)*256).astype(np.float64)*2.0**-31
w=np.kaiser(N,0.001*(N-1)/2); w=w/np.sqrt(np.sum(w*w))
X=np.fft.rfft(s*w)[:8192]
db=10*np.log10(np.abs(X)**2)-34+24
print(np.argmax(db), db[341], db[340], db[342])
)";
  std::vector<double> reference;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), reference));
  ASSERT_EQ(reference.size(), 4u);
  EXPECT_EQ(reference[0], 341.0);
  EXPECT_NEAR(display.Line1().y[peak], reference[1], 0.05);
  EXPECT_NEAR(display.Line1().y[peak - 1], reference[2], 0.05);
  EXPECT_NEAR(display.Line1().y[peak + 1], reference[3], 0.05);

  // On screen: the highest lit pixel of the line lies in the column of 1 kHz.
  auto shot = fBench->Capture("live-analysis-sine");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point origin = fBench->Origin(display);
  const int expectedColumn = static_cast<int>(origin.x + p.PixelX(display.Line1().x[peak]));
  int topY = -1, topX = -1;
  ASSERT_TRUE(shot.FirstBrighter(static_cast<int>(origin.x), static_cast<int>(origin.y), 800, 300, 128, &topX, &topY))
      << "no line on screen";
  EXPECT_NEAR(topX, expectedColumn, 1);
  EXPECT_NEAR(topY, origin.y + p.PixelY(display.Line1().y[peak]), 2);

  // The spectrogram's newest row is brightest (red end of the map) there too.
  const uint8_t* row = display.Bitmap()->Pixels();
  // A score that rises with the colour map's value from cyan to red.
  auto heat = [&](int x) { return 4 * row[4 * x + 2] - row[4 * x + 1] - 4 * row[4 * x]; };
  int hottest = 0;
  for (int x = 1; x < 800; ++x)
    if (heat(x) > heat(hottest)) hottest = x;
  EXPECT_NEAR(hottest, expectedColumn - origin.x, 1);
}

}  // namespace
