// The EQ graph on a Tavrikmk3 model: axes and ticks by sample rate, band
// point limits, binding a channel, bandwidth handles by selection, the
// Alt-click EQ switch through the core device, what draws with fills or
// the EQ hidden, curve rebuilds on band changes (against the scipy model of
// the bands), and the analysis state the EQ page drives.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/eqgraph/EQPageConsoleClient.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

struct RecordingConsole : EQPageConsoleClient {
  void SetEQScale(int index) override { scales.push_back(index); }
  void SetCompactStrips(bool) override {}
  bool IsCompactStrips() override { return false; }
  void BandSelected(GraphControlPoint* point, int band, VCEQGraphView*) override {
    selections.push_back({point, band});
  }
  void SetEQPageFlag(bool) override {}
  bool GetEQPageFlag() override { return false; }
  void FrequencyScaleChanged() override { ++scaleChanges; }
  std::vector<int> scales;
  std::vector<std::pair<GraphControlPoint*, int>> selections;
  int scaleChanges = 0;
};

struct RecordingController : VCEQAnalysisControllerClient {
  void SetSpectrumView1(VCEQSpectrumClient* v) override { view = v; }
  void SetSpectrumView2(VCEQSpectrumClient*) override {}
  void SetSpectrumView3(VCEQSpectrumClient*) override {}
  void SetSpectrumView4(VCEQSpectrumClient*) override {}
  void SetScopeView(VCEQTraceClient*) override {}
  void SetScopeViewXY(VCEQTraceClient*) override {}
  void SetPhaseView(VCEQPhaseClient*) override {}
  void SetTunerKernel(analysis::TunerKernel*) override {}
  void SetRunning(bool running) override { runs.push_back(running); }
  analysis::FFTProcessor* GetFFTProcessor() override { return nullptr; }
  VCEQSpectrumClient* view = nullptr;
  std::vector<bool> runs;
};

class EQGraphTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 260, 100, u"EQ graph");
  }
  void TearDown() override { fBench.reset(); }
  Device& Dev() { return fBench->GetDevice(); }
  Value* Band(int band, uint32_t parameter, uint32_t channel = 0) {
    return Dev().GetInputValue(channel, kEQ_HPF + band, parameter);
  }
  std::unique_ptr<VCEQGraphView> Make(EQPageConsoleClient* client = nullptr,
                                      VCEQAnalysisControllerClient* controller = nullptr) {
    auto graph = std::make_unique<VCEQGraphView>(&Dev(), client, controller, 7);
    graph->SetGraphSize(232, 71);
    return graph;
  }
  bool PlotVisible(VCEQGraphView& g, GraphData* data) { return g.Pane().FindPlot(data)->visible; }
  std::unique_ptr<ConsoleBench> fBench;
};

TEST_F(EQGraphTest, AxesTicksAndPointLimitsFollowTheSampleRate) {
  Dev().GetDeviceValue(kSampleRate)->SetFromHardware(96000.0f);
  auto g = Make();
  EXPECT_EQ(g->Pane().fX.lo, 10.0f);
  EXPECT_EQ(g->Pane().fX.hi, 48000.0f);
  EXPECT_TRUE(g->Pane().fX.log);
  EXPECT_EQ(g->Pane().fY.lo, -150.0f);
  EXPECT_EQ(g->Pane().fY.hi, 24.0f);
  // Log ticks: 1..9 per decade while the decade is below the rate.
  const auto& xt = g->Pane().fXTicks;
  ASSERT_EQ(xt.size(), 36u);
  EXPECT_EQ(xt.front(), 10.0f);
  EXPECT_EQ(xt.back(), 90000.0f);
  // The band points stay within 20 Hz .. 20 kHz; the filters have no gain.
  for (int band = 0; band < 7; ++band) {
    FreqGainControlPoint* p = g->BandPoint(band);
    p->SetPosition(5.0f, 40.0f);
    EXPECT_EQ(p->fX, 20.0f) << band;
    EXPECT_EQ(p->fY, band == 0 || band == 6 ? 0.0f : 20.0f) << band;
    p->SetPosition(45000.0f, -40.0f);
    EXPECT_EQ(p->fX, 20000.0f) << band;
    EXPECT_EQ(p->fY, band == 0 || band == 6 ? 0.0f : -20.0f) << band;
  }
  // Linear axis: every 2000 Hz at twice 44.1 kHz; the console hears of it.
  RecordingConsole console;
  g->fConsoleClient = &console;
  g->SetLinearFrequency(true);
  EXPECT_FALSE(g->Pane().fX.log);
  ASSERT_FALSE(xt.empty());
  EXPECT_EQ(xt.front(), 2000.0f);
  for (size_t i = 1; i < xt.size(); ++i) ASSERT_EQ(xt[i] - xt[i - 1], 2000.0f);
  EXPECT_LT(xt.back(), 96000.0f);
  EXPECT_EQ(console.scaleChanges, 1);
  // A rate that is no 1, 2 or 4 multiple of 44.1 kHz has no linear grid.
  Dev().GetDeviceValue(kSampleRate)->SetFromHardware(132300.0f);
  g->SetChannel(0, false, 4);
  EXPECT_TRUE(xt.empty());
}

TEST_F(EQGraphTest, LinearStepsTableAndYTicks) {
  const struct {
    float rate, step;
  } cases[] = {{44100, 1000}, {48000, 1000}, {88200, 2000}, {176400, 5000}, {192000, 5000}};
  for (const auto& c : cases) {
    Dev().GetDeviceValue(kSampleRate)->SetFromHardware(c.rate);
    auto g = Make();
    g->SetLinearFrequency(true);
    const auto& xt = g->Pane().fXTicks;
    ASSERT_GE(xt.size(), 2u) << c.rate;
    EXPECT_EQ(xt[1] - xt[0], c.step) << c.rate;
    EXPECT_LT(xt.back(), c.rate);
  }
  // y grid: 24 .. -150 at construction; with the EQ hidden only the level
  // ticks, each stored 24 higher.
  auto g = Make();
  EXPECT_EQ(g->Pane().fYTicks.size(), 30u);
  g->SetLevelTicks({-20, -40});
  EXPECT_EQ(g->Pane().fYTicks.size(), 11u);
  g->SetEQShown(false);
  EXPECT_EQ(g->Pane().fYTicks, (std::vector<float>{4, -16}));
}

TEST_F(EQGraphTest, SelectionShowsBandwidthHandlesForOneParametricBandOnly) {
  RecordingConsole console;
  auto g = Make(&console);
  struct Observer : EQPageSectionUIClient {
    void BandHovered(uint32_t b) override { bands.push_back(b); }
    std::vector<uint32_t> bands;
  } observer;
  g->SetBandObserver(&observer);
  g->SetChannel(0, false, 4);
  auto handlesShown = [&] { return g->BandwidthPoint(0)->fVisible && g->BandwidthPoint(1)->fVisible; };

  const struct {
    int band;
    uint32_t count;
    bool handles;
  } cases[] = {{0, 1, false}, {6, 1, false}, {3, 1, true}, {3, 2, false}, {1, 1, true}, {5, 1, true}};
  for (const auto& c : cases) {
    g->SelectionChanged(c.count, g->BandPoint(c.band));
    EXPECT_EQ(handlesShown(), c.handles) << c.band << " x" << c.count;
    EXPECT_FALSE(g->BandwidthPoint(0)->IsSelectable());
    EXPECT_EQ(console.selections.back().first, g->BandPoint(c.band));
    EXPECT_EQ(console.selections.back().second, c.band);
    EXPECT_EQ(observer.bands.back(), uint32_t(c.band));
  }
  // The handles take the band's colour and sit around its frequency.
  g->SelectionChanged(1, g->BandPoint(2));
  EXPECT_EQ(g->BandwidthPoint(0)->fColour, (Orvanta::Color{0.1f, 0.2f, 1.0f, 1}));
  EXPECT_LT(g->BandwidthPoint(0)->fX, g->BandPoint(2)->fX);
  EXPECT_GT(g->BandwidthPoint(1)->fX, g->BandPoint(2)->fX);
  // Nothing selected: told with no point, handles hidden.
  g->SelectionChanged(0, nullptr);
  EXPECT_FALSE(handlesShown());
  EXPECT_EQ(console.selections.back(), (std::pair<GraphControlPoint*, int>{nullptr, 0}));
  EXPECT_EQ(g->SelectedBandPoint(), nullptr);
}

TEST_F(EQGraphTest, AltClickOnTheBackgroundSwitchesTheEQAndCommits) {
  auto g = Make();
  // Without a channel bound nothing happens.
  g->BackgroundClicked(kGraphAltKey, false);
  EXPECT_EQ(fBench->Core().fCommits, 0);
  g->SetChannel(0, false, 4);
  Value* enable = Dev().GetInputValue(0, kEQ, kEQEnable);
  ASSERT_NE(enable, nullptr);
  enable->SetFromControl(1.0f, 0, nullptr);
  ASSERT_TRUE(g->IsEQEnabled());
  auto curveColour = [&] {
    return dynamic_cast<LinePlotStyle*>(g->Pane().FindPlot(g->CurveData())->style.get())->fColour;
  };
  EXPECT_EQ(curveColour(), (Orvanta::Color{1, 1, 1, 1}));
  fBench->Core().ClearLog();
  g->BackgroundClicked(0, false);  // plain click: nothing
  g->BackgroundClicked(kGraphShiftKey, false);
  EXPECT_TRUE(fBench->Core().fSets.empty());
  g->BackgroundClicked(kGraphAltKey, false);
  EXPECT_FALSE(g->IsEQEnabled());
  EXPECT_EQ(CurrentPosition(*enable), 0.0f);
  EXPECT_EQ(curveColour(), (Orvanta::Color{0.5f, 0.5f, 0.5f, 1}));
  const auto sets = fBench->Core().SetsOf(enable->GetParamID());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].value, 0.0f);
  EXPECT_EQ(fBench->Core().fTraffic.back(), "commit");
  g->BackgroundClicked(kGraphAltKey, false);
  EXPECT_TRUE(g->IsEQEnabled());
  EXPECT_EQ(curveColour(), (Orvanta::Color{1, 1, 1, 1}));
  // A change from elsewhere is followed too.
  enable->SetFromControl(0.0f, 0, nullptr);
  EXPECT_EQ(curveColour(), (Orvanta::Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(EQGraphTest, FillsAndEQShownDecideWhatDraws) {
  for (int b = 0; b < 7; ++b) Band(b, kEQBandEnabled)->SetFromControl(1.0f, 0, nullptr);
  auto g = Make();
  g->SetChannel(0, false, 4);
  for (int b = 0; b < 7; ++b) EXPECT_TRUE(PlotVisible(*g, g->BandData(b))) << b;
  EXPECT_TRUE(PlotVisible(*g, g->CurveData()));
  Band(4, kEQBandEnabled)->SetFromControl(0.0f, 0, nullptr);
  EXPECT_FALSE(PlotVisible(*g, g->BandData(4)));
  g->SetBandFillsShown(false);
  g->RebuildCurve();
  for (int b = 0; b < 7; ++b) EXPECT_FALSE(PlotVisible(*g, g->BandData(b))) << b;
  EXPECT_TRUE(PlotVisible(*g, g->CurveData()));
  g->SetBandFillsShown(true);
  g->SelectionChanged(1, g->BandPoint(3));
  g->SetEQShown(false);
  for (int b = 0; b < 7; ++b) {
    EXPECT_FALSE(PlotVisible(*g, g->BandData(b))) << b;
    EXPECT_FALSE(g->BandPoint(b)->fVisible) << b;
    EXPECT_FALSE(g->BandPoint(b)->fSelected) << b;
  }
  EXPECT_FALSE(PlotVisible(*g, g->CurveData()));
  EXPECT_EQ(g->SelectedBandPoint(), nullptr);
  // Detached: a band change no longer reaches the view.
  EXPECT_EQ(Band(3, kEQGain)->ListenerCount(), 0);
  g->SetEQShown(true);
  EXPECT_TRUE(PlotVisible(*g, g->CurveData()));
  EXPECT_TRUE(g->BandPoint(3)->fVisible);
  EXPECT_GT(Band(3, kEQGain)->ListenerCount(), 0);
}

// The curve of one peaking band against the scipy model of the band; a
// change of its type redraws it.
TEST_F(EQGraphTest, CurveFollowsTheBandsAndMatchesTheReference) {
  Band(3, kEQFreq)->SetFromDisplay(1000, 0);
  Band(3, kEQGain)->SetFromDisplay(12, 0);
  Band(3, kEQQ)->SetFromDisplay(1, 0);
  Band(3, kEQType)->SetFromDisplay(0, 0);
  for (int b = 0; b < 7; ++b) Band(b, kEQBandEnabled)->SetFromControl(b == 3 ? 1.0f : 0.0f, 0, nullptr);
  auto g = Make();
  g->SetChannel(0, false, 4);
  GraphData& c = *g->CurveData();
  ASSERT_EQ(c.count, 232u);
  EXPECT_NEAR(c.x[0], 10.0f, 1e-3);
  EXPECT_NEAR(c.x[231], 22050.0f, 0.1);
  std::ostringstream s;
  s.precision(9);
  s << "exec(open('" << ZARN_EQ_REFERENCE << "').read())\nfreqs = [";
  for (uint32_t i = 0; i < c.count; ++i) s << c.x[i] << ",";
  s << "]\nprint(' '.join('%.6f' % v for v in response(5, " << Band(3, kEQFreq)->GetValue() << ", "
    << Band(3, kEQGain)->GetValue() << ", " << Band(3, kEQQ)->GetValue() << ", 1, 44100, freqs)))\n";
  std::vector<double> want;
  ASSERT_TRUE(controls_test::RunNumpy(s.str(), want)) << "python3-scipy must run the reference";
  ASSERT_EQ(want.size(), c.count);
  size_t peak = 0;
  for (uint32_t i = 0; i < c.count; ++i) {
    ASSERT_NEAR(c.y[i], want[i], 0.01) << c.x[i];
    if (c.y[i] > c.y[peak]) peak = i;
  }
  EXPECT_NEAR(c.y[peak], 12.0f, 0.2f);
  EXPECT_NEAR(c.x[peak], 1000.0f, 40.0f);
  // The band's own fill has the same response.
  for (uint32_t i = 0; i < c.count; ++i) ASSERT_FLOAT_EQ(g->BandData(3)->y[i], c.y[i]);
  // Another bandwidth law for the band: the curve changes.
  const std::vector<float> before(c.y, c.y + c.count);
  Band(3, kEQType)->SetFromDisplay(3, 0);
  ASSERT_EQ(Band(3, kEQType)->GetValue(), 3.0f);
  EXPECT_NE(std::vector<float>(c.y, c.y + c.count), before);
  // A channel beyond the inputs binds nothing and draws flat.
  g->DetachValues();
  g->SetChannel(Dev().InputChannelCount(), false, 4);
  EXPECT_EQ(Band(3, kEQGain)->ListenerCount(), 0);
  for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(c.y[i], 0.0f);
}

TEST_F(EQGraphTest, AnalysisStateTellsTheControllerAndReannouncesTheSelection) {
  RecordingConsole console;
  RecordingController controller;
  auto g = Make(&console, &controller);
  EXPECT_EQ(g->GetAnalysisMode(), 1u);
  EXPECT_FALSE(g->IsAnalysisRunning());
  g->SetAnalysisRunning(true);
  g->SetAnalysisRunning(true);
  g->SetAnalysisRunning(false);
  EXPECT_EQ(controller.runs, (std::vector<bool>{true, true, false}));
  g->SelectionChanged(1, g->BandPoint(4));
  const size_t told = console.selections.size();
  g->SetAnalysisMode(2, true);
  EXPECT_EQ(g->GetAnalysisMode(), 3u);
  ASSERT_EQ(console.selections.size(), told + 1);
  EXPECT_EQ(console.selections.back().second, 4);
  g->SetAnalysisMode(1, false);
  EXPECT_EQ(g->GetAnalysisMode(), 2u);
  // The source: SetChannel applies it.
  g->SetChannel(0, false, 16);
  EXPECT_EQ(g->GetAnalysisSource(), 16);
  g->SetAnalysisSource(8);
  EXPECT_EQ(g->GetAnalysisSource(), 8);
}

TEST_F(EQGraphTest, ASampleRateChangeRebuildsTheKernelTicksAndCurve) {
  RecordingConsole console;
  auto g = Make(&console);
  g->SetChannel(0, false, 4);
  const float xHi = g->Pane().fX.hi;
  Dev().GetDeviceValue(kSampleRate)->SetFromControl(
      Dev().GetDeviceValue(kSampleRate)->PositionFromValue(96000.0f), 0, nullptr);
  ASSERT_EQ(g->GetSampleRate(), 96000.0f) << "the rate reached the graph";
  EXPECT_EQ(g->Pane().fX.hi, xHi);  // the x range stays
  EXPECT_EQ(g->Pane().fXTicks.back(), 90000.0f);
  EXPECT_GE(console.scaleChanges, 1);
}

}  // namespace
