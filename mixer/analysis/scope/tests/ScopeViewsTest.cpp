// The oscilloscope and XY scope plots fed with known signals through the
// real analysis controller's stream deliveries, on the manual clock; traces
// read back from the plot data and from screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/AnalysisPlotStyles.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/scope/ScopeView.h"
#include "mixer/analysis/scope/ScopeViewXY.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/RulerControlPoint.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/testing/ConsoleBench.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class Indicator : public ScopeView::TriggerIndicator {
 public:
  void SetState(int state) override { fStates.push_back(state); }
  std::vector<int> fStates;
};

class Readout : public ScopeView::RulerReadout {
 public:
  void RulersMoved(float lower, float upper) override { fLower = lower, fUpper = upper, ++fCalls; }
  float fLower = 0, fUpper = 0;
  int fCalls = 0;
};

class ScopeViewsTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    fBench = std::make_unique<ConsoleBench>(-1, 640, 420);
    fController = std::make_unique<VCEQAnalysisController>(nullptr);
    fController->SetSourceMode(VCEQAnalysisController::kStream);
  }
  void TearDown() override {
    fController.reset();
    fBench.reset();
  }
  // n frames of two functions of the absolute frame index, in deliveries
  // of 1024 frames.
  template <class L, class R>
  void Deliver(uint32_t n, L left, R right) {
    std::vector<float> l(1024), r(1024);
    for (uint32_t done = 0; done < n; done += 1024) {
      const uint32_t count = std::min<uint32_t>(1024, n - done);
      for (uint32_t i = 0; i < count; ++i) l[i] = left(fFrame + i), r[i] = right(fFrame + i);
      fController->ProcessSamples(l.data(), r.data(), static_cast<int>(count));
      fFrame += count;
    }
  }
  static float Sine1k(uint64_t i) { return static_cast<float>(0.8 * std::sin(2 * kPi * 1000.0 * i / 48000.0)); }
  static float Cos1k(uint64_t i) { return static_cast<float>(std::cos(2 * kPi * 1000.0 * i / 48000.0)); }

  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<VCEQAnalysisController> fController;
  uint64_t fFrame = 0;
};

TEST_F(ScopeViewsTest, OscilloscopeDefaultsAndCaptureLength) {
  auto& scope = fBench->Add(std::make_unique<ScopeView>(nullptr, fController.get()), 10, 10);
  scope.SetSize(600, 400.6f);
  EXPECT_EQ(scope.GetXMin(), -3000.0f);
  EXPECT_EQ(scope.GetXMax(), 3000.0f);
  EXPECT_EQ(scope.GetYMin(), -1.0f);
  EXPECT_EQ(scope.GetYMax(false), 1.0f);
  EXPECT_EQ(scope.GetDisplayMode(), ScopeView::kSplitScreen);
  EXPECT_EQ(scope.GetTriggerSettings().mode, 0);
  EXPECT_EQ(scope.fStabilize, 2);
  EXPECT_EQ(scope.Ruler(0).fX, -1000.0f);
  EXPECT_EQ(scope.Ruler(1).fX, 1000.0f);
  EXPECT_EQ(scope.Ruler(3).fX, 1000.0f);
  EXPECT_EQ(scope.TopPane().GetFrameSize().height, 200);
  EXPECT_EQ(scope.BottomPane().GetFrameOrigin().y, 200);
  EXPECT_EQ(std::count(scope.TopPane().fXTicks.begin(), scope.TopPane().fXTicks.end(), 0.0f), 2);
  EXPECT_EQ(scope.Sweep().length, 44100u + 3000 + 1);
  scope.SetXMax(50000.0f);
  EXPECT_EQ(scope.Sweep().length, 88201u);
  scope.SetXMax(0.0f);
  EXPECT_EQ(scope.Sweep().length, 44101u);
  scope.SetDisplayMode(ScopeView::kLeft);
  EXPECT_EQ(scope.TopPane().GetFrameSize().height, 400);
  EXPECT_FALSE(scope.BottomPane().IsShown());
  EXPECT_EQ(scope.fChannels.showRight, false);

  // Rulers: the one further left takes the first argument; a move drags
  // its twin and tells the readout.
  Readout readout;
  scope.fRulerReadout = &readout;
  scope.SetRulerPositions(10, -10);
  EXPECT_EQ(scope.Ruler(0).fX, 10.0f);
  EXPECT_EQ(scope.Ruler(1).fX, -10.0f);
  EXPECT_EQ(scope.Ruler(3).fX, -10.0f);
  EXPECT_EQ(readout.fCalls, 0);
  scope.Ruler(0).SetPosition(300, 0);
  EXPECT_EQ(scope.Ruler(2).fX, 300.0f);
  EXPECT_EQ(readout.fCalls, 1);
  EXPECT_EQ(readout.fLower, -10.0f);
  EXPECT_EQ(readout.fUpper, 300.0f);
}

// A 1 kHz sine at 48 kHz with a rising trigger at 0: the trigger sample is
// x = 0 and the rising crossings lie 48 samples apart, in the data and on
// screen.
TEST_F(ScopeViewsTest, TriggeredSineCrossingsFortyEightSamplesApart) {
  auto& scope = fBench->Add(std::make_unique<ScopeView>(nullptr, fController.get()), 10, 10);
  scope.SetSize(600, 400);
  scope.SetDisplayMode(ScopeView::kLeft);
  scope.GetTriggerSettings().mode = 2;
  scope.SetTriggerLevel(0.0f);
  scope.fStabilize = 0;
  scope.SetXMin(-100.0f);
  scope.SetXMax(100.0f);
  Indicator indicator;
  scope.SetTriggerIndicator(&indicator);
  scope.fGridBrightness = 0.0f;  // only the trace is lit
  scope.ApplyGridBrightness();
  scope.fOverlaysDirty = true;
  fController->SetScopeView(&scope);
  fController->SetRunning(true);
  fBench->Show();
  Deliver(48000, Sine1k, Sine1k);
  ASSERT_FALSE(indicator.fStates.empty());
  EXPECT_EQ(indicator.fStates.back(), 2);
  const float* y = scope.TraceLeft().y;
  const int c = ScopeView::kTriggerIndex;
  // The crossing lies between the samples before x = 0 and x = 0 itself.
  EXPECT_LT(y[c - 2], 0.0f);
  EXPECT_NEAR(y[c - 1], 0.0f, 1e-6f);
  EXPECT_GT(y[c], 0.0f);
  // The picture reaches the right edge of the range (x = 100).
  for (int k = -2; k <= 1; ++k) {
    const int i = c + 48 * k;
    EXPECT_LT(y[i - 2], 0.0f) << k;
    EXPECT_GT(y[i], 0.0f) << k;
    EXPECT_NEAR(y[i + 11], 0.8f, 0.001f) << k;  // a quarter period on
  }

  auto shot = fBench->Capture("scope-sine");
  ASSERT_GT(shot.Width(), 0);
  // Each column's lit rows (the trace only: grid and lines are dark) give
  // its mean row; a rising crossing is where that mean passes the middle
  // row going up.
  const Orvanta::Point origin = fBench->Origin(scope);
  const float mid = origin.y + scope.TopPane().PixelY(0.0f);
  std::vector<float> rows;
  for (int x = static_cast<int>(origin.x); x < static_cast<int>(origin.x) + 600; ++x) {
    float sum = 0;
    int n = 0;
    for (int y = static_cast<int>(origin.y); y < static_cast<int>(origin.y) + 400; ++y)
      if ((shot.At(x, y) & 0xFF) > 128 && ((shot.At(x, y) >> 16) & 0xFF) > 128) sum += y, ++n;  // white
    rows.push_back(n ? sum / n : NAN);
  }
  std::vector<int> rising;
  for (size_t x = 1; x < rows.size(); ++x)
    if (rows[x - 1] > mid && rows[x] <= mid) rising.push_back(static_cast<int>(x + origin.x));
  ASSERT_GE(rising.size(), 3u);
  for (size_t i = 1; i < rising.size(); ++i) EXPECT_NEAR(rising[i] - rising[i - 1], 48 * 3, 1) << i;
  // The trigger sample (x = 0) is the first above the level: the crossing
  // lies between x = -1 and x = 0.
  const float from = origin.x + scope.TopPane().PixelX(-1.0f) - 1, to = origin.x + scope.TopPane().PixelX(0.0f) + 1;
  EXPECT_NE(std::find_if(rising.begin(), rising.end(), [&](int x) { return x >= from && x <= to; }), rising.end());
}

// Single sweep captures once after arming; the hold-off holds new pictures
// for 0.5 s of the manual clock unless the plot is pressed.
TEST_F(ScopeViewsTest, SingleSweepAndHoldoff) {
  auto& scope = fBench->Add(std::make_unique<ScopeView>(nullptr, fController.get()), 10, 10);
  scope.SetSize(600, 400);
  scope.fStabilize = 0;
  Indicator indicator;
  scope.SetTriggerIndicator(&indicator);
  fController->SetScopeView(&scope);
  fController->SetRunning(true);
  Deliver(96000, Sine1k, Sine1k);
  scope.GetTriggerSettings().mode = 3;
  indicator.fStates.clear();
  Deliver(4096, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates, std::vector<int>(4, 0));
  scope.fArmed = true;
  indicator.fStates.clear();
  Deliver(3072, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates, (std::vector<int>{2, 0, 0}));
  EXPECT_FALSE(scope.fArmed);

  scope.GetTriggerSettings().mode = 2;
  scope.SetHoldoff(0.5);
  Orvanta::testing::AdvanceAndPump(600);  // past the single sweep's picture
  indicator.fStates.clear();
  Deliver(1024, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates.back(), 2);
  Orvanta::testing::AdvanceAndPump(300);
  Deliver(1024, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates.back(), 0);
  scope.fPressed = true;  // a press on the plot lifts it
  Deliver(1024, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates.back(), 2);
  scope.fPressed = false;
  Orvanta::testing::AdvanceAndPump(499);
  Deliver(1024, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates.back(), 0);
  Orvanta::testing::AdvanceAndPump(2);
  Deliver(1024, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates.back(), 2);
  // Paused: no picture, the indicator says no trigger.
  scope.fPaused = true;
  Orvanta::testing::AdvanceAndPump(600);
  Deliver(1024, Sine1k, Sine1k);
  EXPECT_EQ(indicator.fStates.back(), 1);
}

TEST_F(ScopeViewsTest, XYDefaultsAndCorrelation) {
  auto& xy = fBench->Add(std::make_unique<ScopeViewXY>(nullptr, fController.get()), 10, 10);
  xy.SetSize(400, 400);
  EXPECT_EQ(xy.PlotMode(), 1u);
  EXPECT_EQ(xy.fColorMode, 0u);
  EXPECT_EQ(xy.GetXMin(), -1.1f);
  EXPECT_EQ(xy.GetYMax(), 1.1f);
  EXPECT_EQ(xy.fGridBrightness, 1.0f);
  EXPECT_EQ(xy.GetPersistenceLength(), 30000u);
  xy.fPersistenceDecay = 0.1f;
  xy.SetPlotMode(1);
  CorrelationLevelMeter correlation;
  ScopeLevelMeterHorizontal meterX;
  ScopeLevelMeter meterY;
  xy.fCorrelationMeter = &correlation;
  xy.fMeterX = &meterX;
  xy.fMeterY = &meterY;
  fController->SetScopeViewXY(&xy);
  fController->SetRunning(true);
  struct Case {
    float (*left)(uint64_t);
    float (*right)(uint64_t);
    float correlation;
  };
  const Case cases[] = {
      {Sine1k, Sine1k, 1.0f},
      {Sine1k, [](uint64_t i) { return -Sine1k(i); }, -1.0f},
      {[](uint64_t i) { return Sine1k(i) / 0.8f; }, Cos1k, 0.0f},
  };
  for (const Case& c : cases) {
    Deliver(96000, c.left, c.right);
    EXPECT_NEAR(correlation.fCorrelation, c.correlation, 0.01) << c.correlation;
    const GraphData& d = xy.XYData();
    const uint32_t last = d.count - 1;
    EXPECT_FLOAT_EQ(d.x[last], c.left(fFrame - 1));
    EXPECT_FLOAT_EQ(d.y[last], c.right(fFrame - 1));
  }
  // Paused: the trace stays, the meters and the correlation go on.
  xy.fPaused = true;
  const float kept = xy.XYData().y[88200];
  correlation.fCorrelation = 7.0f;
  Deliver(16384, Sine1k, Sine1k);
  EXPECT_EQ(xy.XYData().y[88200], kept);
  EXPECT_NEAR(correlation.fCorrelation, 1.0f, 0.01);
}

// On screen: L = R lies on the rising diagonal, L = -R on the falling one,
// sin / cos on a circle of radius 1; silence is a dot at the origin.
TEST_F(ScopeViewsTest, XYFiguresOnScreen) {
  auto& xy = fBench->Add(std::make_unique<ScopeViewXY>(nullptr, fController.get()), 10, 10);
  xy.SetSize(400, 400);
  xy.fPersistenceDecay = 1.0f;  // every point opaque
  xy.SetPlotMode(1);
  xy.ApplyGridBrightness();
  xy.fGridBrightness = 0.0f;
  xy.ApplyGridBrightness();  // no axes or grid: only the trace is lit
  fController->SetScopeViewXY(&xy);
  fController->SetRunning(true);
  fBench->Show();
  const Orvanta::Point o = fBench->Origin(xy);
  GraphPane& pane = xy.Pane();
  auto litAt = [&](platform::ui::testing::WindowPixels& shot, float x, float y) {
    const int px = static_cast<int>(o.x + pane.PixelX(x)), py = static_cast<int>(o.y + pane.PixelY(y));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((shot.At(px + dx, py + dy) & 0xFF) > 128) return true;
    return false;
  };
  Deliver(96000, [](uint64_t i) { return Sine1k(i); }, [](uint64_t i) { return Sine1k(i); });
  // Scatter dots fall on the sample values: 0.8 sin(60 degrees) is one.
  const float s60 = static_cast<float>(0.8 * std::sin(kPi / 3));
  auto mono = fBench->Capture("xy-mono");
  EXPECT_TRUE(litAt(mono, s60, s60));
  EXPECT_TRUE(litAt(mono, -s60, -s60));
  EXPECT_FALSE(litAt(mono, s60, -s60));
  Deliver(96000, [](uint64_t i) { return Sine1k(i); }, [](uint64_t i) { return -Sine1k(i); });
  auto opposite = fBench->Capture("xy-opposite");
  EXPECT_TRUE(litAt(opposite, s60, -s60));
  EXPECT_TRUE(litAt(opposite, -s60, s60));
  EXPECT_FALSE(litAt(opposite, s60, s60));
  Deliver(96000, [](uint64_t i) { return Sine1k(i) / 0.8f; }, Cos1k);
  auto circle = fBench->Capture("xy-circle");
  for (int deg : {0, 90, 180, 270})
    EXPECT_TRUE(litAt(circle, std::cos(deg * kPi / 180), std::sin(deg * kPi / 180))) << deg;
  EXPECT_FALSE(litAt(circle, 0.0f, 0.0f));
  EXPECT_FALSE(litAt(circle, 0.5f, 0.5f));
  Deliver(96000, [](uint64_t) { return 0.0f; }, [](uint64_t) { return 0.0f; });
  auto silent = fBench->Capture("xy-silent");
  EXPECT_TRUE(litAt(silent, 0.0f, 0.0f));
  EXPECT_FALSE(litAt(silent, 0.3f, 0.0f));
}

// Samples that are not finite reach no pixel: a level of 0.5 with NaN and
// infinite samples among it lights only the row of 0.5 on the oscilloscope
// and only the point (0.5, 0.5) of the XY lines, nothing towards an edge.
TEST_F(ScopeViewsTest, SamplesThatAreNotFiniteReachNoPixel) {
  auto bad = [](uint64_t i) {
    if (i % 7 == 3) return NAN;
    if (i % 11 == 5) return (i & 1) ? INFINITY : -INFINITY;
    return 0.5f;
  };
  auto& scope = fBench->Add(std::make_unique<ScopeView>(nullptr, fController.get()), 10, 10);
  scope.SetSize(600, 400);
  scope.SetDisplayMode(ScopeView::kLeft);
  scope.fStabilize = 0;
  scope.SetXMin(-100.0f);
  scope.SetXMax(100.0f);
  scope.fGridBrightness = 0.0f;  // only the trace is lit
  scope.ApplyGridBrightness();
  scope.fOverlaysDirty = true;
  fController->SetScopeView(&scope);
  fController->SetRunning(true);
  fBench->Show();
  Deliver(48000, bad, bad);
  auto shot = fBench->Capture("scope-not-finite");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point o = fBench->Origin(scope);
  const int row = static_cast<int>(o.y + scope.TopPane().PixelY(0.5f));
  int onRow = 0, elsewhere = 0;
  for (int y = static_cast<int>(o.y); y < static_cast<int>(o.y) + 400; ++y)
    for (int x = static_cast<int>(o.x); x < static_cast<int>(o.x) + 600; ++x)
      if (((shot.At(x, y) >> 16) & 0xFF) > 60 && (shot.At(x, y) & 0xFF) > 60)  // grey or white: not the blue level line
        (std::abs(y - row) <= 2 ? onRow : elsewhere)++;
  EXPECT_GT(onRow, 300);
  EXPECT_EQ(elsewhere, 0);
  fController->SetScopeView(nullptr);

  auto& xy = fBench->Add(std::make_unique<ScopeViewXY>(nullptr, fController.get()), 10, 10);
  scope.SetVisible(false);
  xy.SetSize(400, 400);
  xy.fPersistenceDecay = 1.0f;
  xy.SetPlotMode(0);  // lines between the points
  xy.fGridBrightness = 0.0f;
  xy.ApplyGridBrightness();
  fController->SetScopeViewXY(&xy);
  Deliver(96000, bad, bad);
  auto lines = fBench->Capture("xy-not-finite");
  const Orvanta::Point p = fBench->Origin(xy);
  const int px = static_cast<int>(p.x + xy.Pane().PixelX(0.5f)), py = static_cast<int>(p.y + xy.Pane().PixelY(0.5f));
  int atPoint = 0, away = 0;
  for (int y = static_cast<int>(p.y); y < static_cast<int>(p.y) + 400; ++y)
    for (int x = static_cast<int>(p.x); x < static_cast<int>(p.x) + 400; ++x)
      if ((lines.At(x, y) & 0xFF) > 128) (std::abs(x - px) <= 2 && std::abs(y - py) <= 2 ? atPoint : away)++;
  EXPECT_GT(atPoint, 0);
  EXPECT_EQ(away, 0);
  fController->SetScopeViewXY(nullptr);
}

}  // namespace
