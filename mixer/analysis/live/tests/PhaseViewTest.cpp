// The phase view and the analysis plot styles: the view's axes, modes and
// frequency coordinates; which segments and dots the styles draw; and a
// delayed channel through the real controller against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/ColorMap.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/AnalysisPlotStyles.h"
#include "mixer/analysis/live/PhaseView.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class PhaseViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fBench = std::make_unique<ConsoleBench>(12, 360, 260);
    if (Value* rate = fBench->GetDevice().GetDeviceValue(kSampleRate)) rate->SetFromHardware(48000.0f);
    fController = std::make_unique<VCEQAnalysisController>(nullptr);
    fController->SetSourceMode(VCEQAnalysisController::kStream);
    fView = &fBench->Add(std::make_unique<PhaseView>(&fBench->GetDevice(), nullptr, fController.get()), 10, 10);
    fView->SetSize(300.7f, 200.2f);
  }
  void TearDown() override {
    fController.reset();
    fBench.reset();
  }
  template <class Style>
  Style* StyleOf(GraphData& data) {
    GraphPane::PlotEntry* entry = fView->Pane().FindPlot(&data);
    return entry ? dynamic_cast<Style*>(entry->style.get()) : nullptr;
  }

  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<VCEQAnalysisController> fController;
  PhaseView* fView = nullptr;
};

TEST_F(PhaseViewTest, FreshViewAxesAndFrequencyRows) {
  GraphPane& pane = fView->Pane();
  EXPECT_EQ(fView->GetFrameSize().width, 300);
  EXPECT_EQ(fView->GetFrameSize().height, 200);
  EXPECT_EQ(pane.fCanvasHeight, 200);
  EXPECT_TRUE(pane.fY.log);
  EXPECT_EQ(pane.fY.lo, 10.0f);
  EXPECT_EQ(pane.fY.hi, 24000.0f);
  EXPECT_FALSE(pane.fX.log);
  EXPECT_FLOAT_EQ(pane.fX.lo, -2 * kPi);
  EXPECT_FLOAT_EQ(pane.fX.hi, 2 * kPi);
  EXPECT_EQ(fView->PlotStyle(), 1);
  EXPECT_NE(StyleOf<PhaseScatterPlot>(fView->PhaseData()), nullptr);
  const double row = std::floor((1.0 - (std::log10(12000.0) - 1.0) / (std::log10(24000.0) - 1.0)) * 200.0);
  EXPECT_NEAR(fView->PhaseData().y[4096], row, 1.0);
  EXPECT_EQ(fView->PhaseData().y[4096], std::floor((1 - pane.fY.Map(12000.0f)) * 200));
  EXPECT_FLOAT_EQ(fView->AngleScale(), 0.5f);
  EXPECT_NEAR(fView->YZoom(), 1.0f, 1e-6);
  EXPECT_NE(dynamic_cast<FullLineTickStyle*>(pane.fXTickStyle.get()), nullptr);
  // Cleared: every level at -200 dB.
  EXPECT_EQ(fView->PhaseData().extra[100], -200.0f);

  fView->SetHorizontalZoom(2.0f);
  EXPECT_FLOAT_EQ(pane.fX.lo, -kPi / 2);
  EXPECT_FLOAT_EQ(pane.fX.hi, kPi / 2);
  EXPECT_FLOAT_EQ(fView->AngleScale(), 2.0f);
  fView->SetHorizontalCentre(1.0f);
  EXPECT_FLOAT_EQ(pane.fX.lo, 1.0f - kPi / 2);
  fView->ZoomY(4.0f);
  EXPECT_NEAR(fView->YZoom(), 4.0f, 1e-4);
}

TEST_F(PhaseViewTest, PolarAndLinearModes) {
  GraphPane& pane = fView->Pane();
  fView->SetPolarMode(true);
  EXPECT_TRUE(pane.fX.log);
  EXPECT_TRUE(pane.fY.log);
  EXPECT_EQ(pane.fX.lo, -24000.0f);
  const float* y = fView->PhaseData().y;
  for (int i : {1, 100, 4096, 8191}) EXPECT_FLOAT_EQ(y[i], std::log10(i * 24000.0f / 8192.0f)) << i;
  EXPECT_FALSE(std::isfinite(y[0]));
  EXPECT_NE(dynamic_cast<ShortTickStyle*>(pane.fXTickStyle.get()), nullptr);
  EXPECT_NE(StyleOf<PolarPhaseScatterPlot>(fView->PhaseData()), nullptr);
  EXPECT_NEAR(fView->YZoom(), 1.0f, 1e-6);
  fView->SetFrequencyMode(true);
  EXPECT_FALSE(pane.fX.log);
  EXPECT_FALSE(pane.fY.log);
  for (int i : {0, 1, 4096, 8191}) EXPECT_FLOAT_EQ(y[i], i * 24000.0f / 8192.0f) << i;
  EXPECT_NE(dynamic_cast<FullLineTickStyle*>(pane.fXTickStyle.get()), nullptr);
  fView->SetPlotStyle(0);
  EXPECT_NE(StyleOf<PolarPhaseLinePlot>(fView->PhaseData()), nullptr);
  fView->SetPolarMode(false);
  EXPECT_NE(StyleOf<PhaseLinePlot>(fView->PhaseData()), nullptr);
  EXPECT_NE(dynamic_cast<FullLineTickStyle*>(pane.fXTickStyle.get()), nullptr);
}

// Bin 0 of a polar logarithmic axis has no coordinate: no segment and no
// dot may come from it.
TEST_F(PhaseViewTest, PolarLogLeavesBinZeroOut) {
  fView->SetPolarMode(true);
  fView->SetPlotStyle(0);
  GraphData& data = fView->PhaseData();
  for (uint32_t i = 0; i < data.count; ++i) {
    data.x[i] = 0.0f;
    data.extra[i] = 0.0f;
  }
  PolarPhaseLinePlot lines(new analysis::SimpleColorMap(1, 1, 1), -80.0f, 0.2f);
  auto cache = lines.BuildCache(fView->Pane(), data);
  auto* segments = dynamic_cast<PhaseSegmentsData*>(cache.get());
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(segments->fSegments.size(), 8192u - 2);
  for (const auto& s : segments->fSegments) {
    ASSERT_TRUE(std::isfinite(s.a.x) && std::isfinite(s.a.y) && std::isfinite(s.b.x) && std::isfinite(s.b.y));
  }
}

// Segments: too dim (t < 0.1) or a step beyond the threshold breaks the
// line; the polar plot joins a wrap across +-pi.
TEST(PhasePlotStylesTest, WhichSegmentsAreDrawn) {
  GraphPane pane(nullptr);
  pane.SetFrameSize(200, 100);
  pane.SetCanvasSize(Orvanta::Rect{0, 0, 200, 100});
  pane.fX.Set(-4.0f, 4.0f, false);
  pane.fY.Set(-4.0f, 4.0f, false);
  GraphData data;
  data.Resize(5, 3);
  const float phase[5] = {0.0f, 0.1f, 3.1f, -3.1f, -3.0f};
  const float level[5] = {-10.0f, -10.0f, -10.0f, -10.0f, -75.0f};
  for (int i = 0; i < 5; ++i) data.x[i] = phase[i], data.y[i] = 10.0f * i + 1, data.extra[i] = level[i];
  data.count = 5;
  struct Case {
    float threshold;
    bool polar;
    size_t segments;
  } cases[] = {
      // 0-1 joined; 1-2 is a step of 3.0; 2-3 a jump of 6.2; 3-4 has t = max(-10, -75) -> joined.
      {0.5f, false, 2},
      {0.5f, true, 3},
      {1.0f, false, 3},   // 3.0 <= pi
      {0.02f, false, 0},  // 0.1 > 0.02 pi
  };
  for (const Case& c : cases) {
    std::unique_ptr<GraphPlotStyleData> cache;
    if (c.polar) {
      PolarPhaseLinePlot style(new analysis::SimpleColorMap(1, 1, 1), -80.0f, c.threshold);
      cache = style.BuildCache(pane, data);
    } else {
      PhaseLinePlot style(new analysis::SimpleColorMap(1, 1, 1), -80.0f, c.threshold);
      cache = style.BuildCache(pane, data);
    }
    EXPECT_EQ(dynamic_cast<PhaseSegmentsData*>(cache.get())->fSegments.size(), c.segments)
        << c.threshold << " " << c.polar;
  }
  // Below t = 0.1 (-72 dB at a -80 floor) nothing is drawn.
  for (int i = 0; i < 5; ++i) data.extra[i] = -73.0f;
  PhaseLinePlot dim(new analysis::SimpleColorMap(1, 1, 1), -80.0f, 1.0f);
  EXPECT_TRUE(dynamic_cast<PhaseSegmentsData*>(dim.BuildCache(pane, data).get())->fSegments.empty());
  // Sorted by intensity, brightest last.
  data.extra[0] = -1.0f, data.extra[1] = -1.0f, data.extra[2] = -40.0f, data.extra[3] = -60.0f, data.extra[4] = -60.0f;
  PhaseLinePlot sorted(new analysis::SimpleColorMap(1, 1, 1), -80.0f, 2.0f);
  auto cache = sorted.BuildCache(pane, data);
  const auto& seg = dynamic_cast<PhaseSegmentsData*>(cache.get())->fSegments;
  ASSERT_EQ(seg.size(), 4u);
  EXPECT_FLOAT_EQ(seg[0].t, 0.25f);
  EXPECT_FLOAT_EQ(seg[1].t, 0.5f);
  EXPECT_FLOAT_EQ(seg[3].t, 79.0f / 80.0f);
  // The scatter cross: the centre in the map's colour, alpha x t at
  // distance 1, x t squared at distance 2.
  PhaseScatterPlot scatter(new analysis::SimpleColorMap(1, 1, 1), -80.0f, 0.2f);
  for (int i = 0; i < 5; ++i) data.extra[i] = -200.0f;
  data.x[2] = 0.0f, data.y[2] = 50.0f, data.extra[2] = -40.0f;  // t = 0.5
  auto bitmap = scatter.BuildCache(pane, data);
  const uint8_t* px = dynamic_cast<BitmapStyleData*>(bitmap.get())->fBitmap->Pixels();
  auto alpha = [&](int x, int y) { return px[(y * 200 + x) * 4 + 3]; };
  const int cx = static_cast<int>(std::floor(pane.PixelX(0.0f)));
  uint8_t r, g, b, a;
  analysis::SimpleColorMap(1, 1, 1).ColorAtBytes(0.5f, r, g, b, a);
  EXPECT_EQ(alpha(cx, 50), a);
  EXPECT_EQ(alpha(cx + 1, 50), static_cast<uint8_t>(a * 0.5f));
  EXPECT_EQ(alpha(cx, 52), static_cast<uint8_t>(a * 0.25f));
  EXPECT_EQ(alpha(cx + 3, 50), 0);
}

// A history of one point per level (31 points: the oldest only anchors the
// age ramp) is drawn as a 1-pixel rectangle per level, so single dots show.
TEST(XYPersistenceTest, SinglePointsAreRectangles) {
  GraphPane pane(nullptr);
  pane.SetFrameSize(100, 100);
  pane.SetCanvasSize(Orvanta::Rect{0, 0, 100, 100});
  pane.fX.Set(-1.1f, 1.1f, false);
  pane.fY.Set(-1.1f, 1.1f, false);
  GraphData data;
  data.Resize(31);
  for (int i = 0; i < 31; ++i) data.x[i] = 0.5f, data.y[i] = -0.5f;
  XYPlotWithPersistence lines(new analysis::JetColorMap5, 30000, 0.1f, 0.0f);
  auto cache = lines.BuildCache(pane, data);
  auto* levels = dynamic_cast<PersistenceLevelsData*>(cache.get());
  ASSERT_NE(levels, nullptr);
  int drawn = 0;
  for (const auto& l : levels->fLevels) {
    if (!l.started) continue;
    ++drawn;
    EXPECT_EQ(l.points, 1u);
    EXPECT_FLOAT_EQ(l.maxX - l.minX, 1.0f);
    EXPECT_FLOAT_EQ(l.maxY - l.minY, 1.0f);
    // Warp 0: no ageing; x 0.5 on -1.1..1.1 over 100 pixels.
    EXPECT_NEAR(l.minX, (0.5 + 1.1) / 2.2 * 100, 1e-3);
    EXPECT_NEAR(l.minY, (1 - (-0.5 + 1.1) / 2.2) * 100, 1e-3);
  }
  EXPECT_EQ(drawn, 30);
  // A single point only anchors the ramp: nothing to draw.
  data.Resize(1);
  data.x[0] = 0.5f, data.y[0] = 0.5f;
  auto none = lines.BuildCache(pane, data);
  for (const auto& l : dynamic_cast<PersistenceLevelsData*>(none.get())->fLevels) EXPECT_FALSE(l.started);
  // Thirty points spread over the thirty levels; with ageing the oldest
  // lies nearest the centre.
  data.Resize(31);
  for (int i = 0; i < 31; ++i) data.x[i] = 1.0f, data.y[i] = 0.0f;
  XYPlotWithPersistence aged(new analysis::JetColorMap5, 3000, 0.1f, 1.0f);
  auto spread = aged.BuildCache(pane, data);
  auto* all = dynamic_cast<PersistenceLevelsData*>(spread.get());
  for (const auto& l : all->fLevels) EXPECT_EQ(l.points, 1u);
  EXPECT_LT(all->fLevels[0].minX, all->fLevels[29].minX);
  EXPECT_NEAR(all->fLevels[0].minX, (0.1 + 0.9 / 31 + 1.1) / 2.2 * 100, 1e-3);
  // The scatter form: newest points over older ones, in the map's colours.
  XYScatterPlotWithPersistence dots(new analysis::SimpleColorMap(1, 1, 1), 3000, 0.1f, 0.0f);
  auto bitmap = dots.BuildCache(pane, data);
  const uint8_t* px = dynamic_cast<BitmapStyleData*>(bitmap.get())->fBitmap->Pixels();
  const int x = static_cast<int>((1.0 + 1.1) / 2.2 * 100), y = 50;
  uint8_t r, g, b, a;
  analysis::SimpleColorMap(1, 1, 1).ColorAtBytes(0.9f * 30 / 31 + 0.1f, r, g, b, a);
  EXPECT_EQ(px[(y * 100 + x) * 4 + 3], a);
}

// Right = left delayed by 10 samples: each drawn bin's phase is the angle
// of L/R numpy finds for the same windowed samples, and for a pure delay
// that is 2 pi f 10 / 48000 wrapped to +-pi.
TEST_F(PhaseViewTest, DelayedChannelAgainstNumpy) {
  CorrelationLevelMeter meter;
  fView->fCorrelationMeter = &meter;
  fController->SetPhaseView(fView);
  fController->SetRunning(true);
  std::mt19937 random(33);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  std::vector<float> source(16384 + 10), left(16384), right(16384);
  for (float& v : source) v = noise(random);
  for (int i = 0; i < 16384; ++i) left[i] = source[i + 10], right[i] = source[i];
  fController->ProcessSamples(left.data(), right.data(), 16384);
  ASSERT_EQ(fController->fLastWindows, 1);
  EXPECT_GT(meter.fCorrelation, -1.0f);

  std::ostringstream script;
  script.precision(9);
  script << "src=np.array([";
  for (float v : source) script << v << ",";
  script << R"(],dtype=np.float32).astype(np.float64)
N=16384
L=src[10:10+N]; R=src[0:N]
w=np.kaiser(N,0.001*(N-1)/2); w=w/np.sqrt(np.sum(w*w))
XL=np.fft.rfft(L*w)[:8192]; XR=np.fft.rfft(R*w)[:8192]
ph=np.angle(XL/XR)
theory=np.angle(np.exp(1j*2*np.pi*np.arange(8192)*24000.0/8192*10/48000))
for k in range(0,8192,37): print(k, ph[k], theory[k])
)";
  std::vector<double> ref;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), ref));
  ASSERT_EQ(ref.size() % 3, 0u);
  const GraphData& data = fView->PhaseData();
  int checked = 0, theoretical = 0;
  for (size_t r = 0; r < ref.size(); r += 3) {
    const int k = static_cast<int>(ref[r]);
    if (k == 0 || data.extra[k] < -72.0f) continue;  // not drawn
    double d = std::fabs(data.x[k] - ref[r + 1]);
    d = std::min(d, 2 * M_PI - d);
    EXPECT_LT(d, 0.01) << "bin " << k;
    double dt = std::fabs(data.x[k] - ref[r + 2]);
    dt = std::min(dt, 2 * M_PI - dt);
    if (dt < 0.05) ++theoretical;
    ++checked;
  }
  EXPECT_GT(checked, 150);
  // The window's edges make a delayed copy not quite a pure delay; most
  // bins still sit on the delay's phase.
  EXPECT_GT(theoretical, checked * 9 / 10);
  // Identical channels (a whole window of them): phase 0 everywhere.
  fController->ProcessSamples(left.data(), left.data(), 16384);
  for (uint32_t k = 1; k < 8192; k += 101) EXPECT_NEAR(data.x[k], 0.0f, 1e-6) << k;
  // Frozen: the picture stays while the correlation meter moves.
  fView->fFrozen = true;
  const float kept = data.x[500];
  meter.fCorrelation = 5.0f;
  fController->ProcessSamples(right.data(), left.data(), 1024);
  EXPECT_EQ(data.x[500], kept);
  EXPECT_NE(meter.fCorrelation, 5.0f);
  fController->SetPhaseView(nullptr);
}

}  // namespace
