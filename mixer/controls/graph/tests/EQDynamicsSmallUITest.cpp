// The strips' EQ and dynamics thumbnails on a Tavrikmk3 model: which band
// curves are computed and drawn, the sum line, Alt-click, the kernel data
// read from the Values, the compressor's transfer curve against a numpy
// model of the knee, and both thumbnails in a real window.
#include <cmath>
#include <sstream>

#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

using platform::ui::testing::kAlt;

class SmallUITest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 200, 120, u"Strip thumbnails");
  }
  void TearDown() override { fBench.reset(); }
  Device& Dev() { return fBench->GetDevice(); }
  Value* Band(int band, uint32_t parameter, uint32_t channel = 0) {
    return Dev().GetInputValue(channel, kEQ_HPF + band, parameter);
  }
  void SetBand(int band, float hz, float db, float q, bool on) {
    // The filter bands have no gain or Q.
    if (Value* v = Band(band, kEQFreq)) v->SetFromDisplay(hz, 0);
    if (Value* v = Band(band, kEQGain)) v->SetFromDisplay(db, 0);
    if (Value* v = Band(band, kEQQ)) v->SetFromDisplay(q, 0);
    if (Value* v = Band(band, kEQBandEnabled)) v->SetFromControl(on ? 1.0f : 0.0f, 0, nullptr);
  }
  std::vector<bool> Visible(EQSmallUI& eq) {
    std::vector<bool> v;
    for (int b = 0; b < 7; ++b) v.push_back(eq.Pane().FindPlot(eq.BandData(b))->visible);
    return v;
  }
  std::unique_ptr<ConsoleBench> fBench;
};

TEST_F(SmallUITest, PlotsAreAddedInBandOrderAndTheSumStartsWideAndWhite) {
  EQSmallUI eq(&Dev());
  EXPECT_EQ(eq.PointCount(), 584u);
  const int order[7] = {0, 6, 5, 1, 4, 3, 2};
  ASSERT_EQ(eq.Pane().fPlots.size(), 8u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(eq.Pane().fPlots[i].data.get(), eq.BandData(order[i])) << i;
  EXPECT_EQ(eq.Pane().fPlots[7].data.get(), eq.SumData());
  EXPECT_EQ(eq.SumData()->count, 584u);
  auto* sum = dynamic_cast<LinePlotStyle*>(eq.Pane().fPlots[7].style.get());
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->fWidth, 2.0f);
  EXPECT_EQ(sum->fColour, (Orvanta::Color{1, 1, 1, 1}));
  eq.SetBand(0, 3, false, false);
  sum = dynamic_cast<LinePlotStyle*>(eq.Pane().fPlots[7].style.get());
  EXPECT_EQ(sum->fWidth, 1.0f);
  // EQ off: grey.
  Dev().GetInputValue(0, kEQ, kEQEnable)->SetFromControl(0.0f, 0, nullptr);
  sum = dynamic_cast<LinePlotStyle*>(eq.Pane().fPlots[7].style.get());
  EXPECT_EQ(sum->fColour, (Orvanta::Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(SmallUITest, TheMaskSelectsTheBandsComputedAndDrawn) {
  for (int b = 0; b < 7; ++b) SetBand(b, 200.0f * (b + 1), b == 0 || b == 6 ? 0 : 6, 1, true);
  EQSmallUI eq(&Dev());
  const struct {
    int band;
    bool all;
    uint32_t mask;
  } cases[] = {{3, true, 127}, {3, false, 1u << 3}, {1, false, 2}, {5, false, 32}, {0, false, 65}, {6, false, 65}};
  for (const auto& c : cases) {
    eq.SetBand(0, c.band, false, c.all);
    EXPECT_EQ(eq.BandMask(), c.mask) << c.band;
    const auto shown = Visible(eq);
    for (int b = 0; b < 7; ++b) EXPECT_EQ(shown[b], bool(c.mask & (1u << b))) << c.band << " band " << b;
  }
  // A band whose on/off is not exactly at 1 draws nothing.
  eq.SetBand(0, 3, false, true);
  Band(4, kEQBandEnabled)->SetFromControl(0.5f, 0, nullptr);
  EXPECT_FALSE(Visible(eq)[4]);
  EXPECT_TRUE(Visible(eq)[3]);
  // The knobs of the selected band: gain, frequency, Q for bands 1..5.
  eq.SetBand(0, 2, false, false);
  EXPECT_TRUE(eq.Knob(0).IsShown() || eq.Knob(0).fValue);
  EXPECT_EQ(eq.Knob(1).fValue, Band(2, kEQFreq));
  EXPECT_EQ(eq.Knob(0).GetColorIndex(), 1u);
}

TEST_F(SmallUITest, TheGainScaleSetsTheYRange) {
  EQSmallUI eq(&Dev());
  const float scales[4] = {3, 6, 12, 24};
  for (int i = 0; i < 4; ++i) {
    eq.SetScale(i);
    EXPECT_EQ(eq.Pane().fY.lo, -scales[i]);
    EXPECT_EQ(eq.Pane().fY.hi, scales[i]);
  }
  eq.SetScale(7);  // no such scale: unchanged
  EXPECT_EQ(eq.fScale, 3);
}

TEST_F(SmallUITest, AltClickTogglesTheSelectedBandAndCommits) {
  SetBand(3, 1000, 6, 1, true);
  EQSmallUI eq(&Dev());
  eq.SetBand(0, 3, false, false);
  fBench->Core().ClearLog();
  eq.BackgroundClicked(0, false);
  EXPECT_EQ(CurrentPosition(*Band(3, kEQBandEnabled)), 1.0f);
  eq.BackgroundClicked(kGraphAltKey, false);
  EXPECT_EQ(CurrentPosition(*Band(3, kEQBandEnabled)), 0.0f);
  EXPECT_EQ(fBench->Core().fCommits, 1);
  EXPECT_FALSE(Visible(eq)[3]);
  eq.BackgroundClicked(kGraphAltKey, false);
  EXPECT_EQ(CurrentPosition(*Band(3, kEQBandEnabled)), 1.0f);
  EXPECT_EQ(fBench->Core().fCommits, 2);
}

TEST_F(SmallUITest, KernelDataReadsTheBandValues) {
  DataForUI data(0, false, 44100, &Dev());
  SetBand(2, 1000, -4.5f, 2, true);
  EXPECT_NEAR(data.Frequency(2), float(2 * 3.14159265358979 * 1000 / 44100), 1e-3f);
  EXPECT_FLOAT_EQ(data.GainDb(2), -4.5f);
  EXPECT_FLOAT_EQ(data.Q(2), 2.0f);
  EXPECT_TRUE(data.IsBandEnabled(2));
  // Filter kinds by band and type Value.
  EXPECT_EQ(data.FilterType(0), 4);
  EXPECT_EQ(data.FilterType(6), 3);
  const struct {
    int band, type, kind;
  } kinds[] = {{1, 0, 5}, {2, 1, 6}, {3, 2, 7}, {4, 3, 8}, {1, 4, 1}, {5, 4, 2}, {3, 4, 5}};
  int checked = 0;
  for (const auto& k : kinds) {
    Value* type = Band(k.band, kEQType);
    ASSERT_NE(type, nullptr) << k.band;
    type->SetFromDisplay(float(k.type), 0);
    if (type->GetValue() != float(k.type)) continue;  // the model offers fewer types on this band
    ++checked;
    EXPECT_EQ(data.FilterType(k.band), k.kind) << k.band << " type " << k.type;
  }
  // The shelf types exist on LF and HF at least, the four laws everywhere.
  EXPECT_GE(checked, 6);
  Band(0, kEQType)->SetFromDisplay(3, 0);
  ASSERT_EQ(Band(0, kEQType)->GetValue(), 3.0f);
  EXPECT_EQ(data.Order(0), 4);
  // A channel beyond the inputs: no Values, every band off, flat sum.
  DataForUI none(Dev().InputChannelCount(), false, 44100, &Dev());
  EXPECT_EQ(none.GetBandValue(2, kEQFreq), nullptr);
  EXPECT_FALSE(none.IsBandEnabled(2));
  EXPECT_EQ(none.Frequency(2), 500.0f);
  EXPECT_EQ(none.Q(2), 1.0f);
  EXPECT_EQ(none.Order(0), 2);
}

// --- the dynamics thumbnail

std::vector<double> NumpyKnee(float threshold, float ratio, float knee, const GraphData& curve) {
  std::ostringstream s;
  s << "x = np.array([";
  for (uint32_t i = 0; i < curve.count; ++i) s << curve.x[i] << ",";
  s << "])\nT, R, K = " << threshold << ", " << ratio << ", " << knee << "\n"
    << "l = (R - 1) / R\n"
    << "def g(v):\n"
    << "    lo, hi = T - K, T + K\n"
    << "    return np.where(v < lo, 0.0, np.where(v < hi, -0.25 * l * K * ((v - lo) / K) ** 2, (T - v) * l))\n"
    << "print(' '.join('%.6f' % v for v in x + g(x) - g(np.array([0.0]))[0]))\n";
  std::vector<double> y;
  EXPECT_TRUE(controls_test::RunNumpy(s.str(), y));
  return y;
}

TEST_F(SmallUITest, TransferCurveFollowsTheKneeRule) {
  DynamicsSmallUI dyn(nullptr);
  GraphData& c = dyn.Curve();
  ASSERT_EQ(c.count, 45u);
  EXPECT_EQ(c.x[0], -48.0f);
  EXPECT_EQ(c.x[44], 0.0f);
  for (uint32_t i = 0; i < c.count; ++i) ASSERT_FLOAT_EQ(c.y[i], c.x[i]);  // nothing bound: y = x

  // Threshold -20, ratio 4, the fixed knee of 4 (no knee Value).
  Value* threshold = Dev().GetInputStripValue(0, kComp, kCompThresh, 0);
  Value* ratio = Dev().GetInputStripValue(0, kComp, kCompRatio, 0);
  ASSERT_TRUE(threshold && ratio);
  threshold->SetFromDisplay(-20, 0);
  ratio->SetFromDisplay(4, 0);
  ASSERT_FLOAT_EQ(ratio->GetValue(), 4.0f);
  dyn.fThreshold = threshold;
  dyn.fRatio = ratio;
  dyn.UpdateCurve();
  const auto want = NumpyKnee(-20, 4, 4, c);
  ASSERT_EQ(want.size(), 45u);
  for (uint32_t i = 0; i < c.count; ++i) {
    EXPECT_NEAR(c.y[i], want[i], 1e-4) << c.x[i];
    if (c.x[i] < -24) {
      EXPECT_NEAR(c.y[i], c.x[i] + 15, 1e-4);
    }
  }
  EXPECT_NEAR(c.y[44], 0.0f, 1e-5f);
  // Ratio 1: a straight line.
  ratio->SetFromDisplay(1, 0);
  dyn.UpdateCurve();
  for (uint32_t i = 0; i < c.count; ++i) EXPECT_FLOAT_EQ(c.y[i], c.x[i]);
  // A knee Value of 0: no bend, no division by zero.
  ratio->SetFromDisplay(4, 0);
  Value* knee = Dev().GetInputStripValue(0, kComp, 7, 0);
  if (knee) {
    knee->SetFromDisplay(0, 0);
    dyn.fKnee = knee;
    dyn.UpdateCurve();
    for (uint32_t i = 0; i < c.count; ++i) {
      ASSERT_TRUE(std::isfinite(c.y[i]));
      const float sharp = c.x[i] + CompressorGain(c.x[i], -20, 4, 0) - CompressorGain(0, -20, 4, 0);
      EXPECT_FLOAT_EQ(c.y[i], sharp);
    }
  }
  dyn.fThreshold = dyn.fRatio = dyn.fKnee = nullptr;
}

TEST_F(SmallUITest, ABoundKneeValueSelectsTheVariableKnee) {
  Value* knee = Dev().GetInputStripValue(0, kComp, 7, 0);
  if (!knee) GTEST_SKIP() << "this model has no knee Value";
  Dev().GetInputStripValue(0, kComp, kCompThresh, 0)->SetFromDisplay(-20, 0);
  Dev().GetInputStripValue(0, kComp, kCompRatio, 0)->SetFromDisplay(4, 0);
  knee->SetFromDisplay(10, 0);
  const float k = knee->GetValue();
  ASSERT_NE(k, 4.0f);
  DynamicsSmallUI dyn(&Dev());
  dyn.SetChannel();
  EXPECT_EQ(dyn.fKnee, knee);
  const auto want = NumpyKnee(-20, 4, k, dyn.Curve());
  ASSERT_EQ(want.size(), 45u);
  for (uint32_t i = 0; i < 45; ++i) EXPECT_NEAR(dyn.Curve().y[i], want[i], 1e-4) << dyn.Curve().x[i];
  dyn.DetachAll();
}

// --- in a real window

TEST_F(SmallUITest, RealWindowCurveRowsAltClickAndThresholdDrag) {
  SetBand(2, 300, 9, 1.5f, true);
  SetBand(4, 5000, -9, 1.5f, true);
  Dev().GetInputValue(0, kEQ, kEQEnable)->SetFromControl(1.0f, 0, nullptr);
  auto& eq = fBench->Add(std::make_unique<EQSmallUI>(&Dev()), 4, 4);
  eq.SetBand(0, 2, false, true);
  auto& dyn = fBench->Add(std::make_unique<DynamicsSmallUI>(&Dev()), 100, 4);
  dyn.SetChannel();
  fBench->Show();
  fBench->Pump();
  auto shot = fBench->Capture("eq-dynamics-thumbnails");
  ASSERT_GT(shot.Width(), 0);
  // The sum line's row at a few columns is where the kernel's dB maps.
  const Orvanta::Point paneOrigin = fBench->Origin(eq.Pane());
  VCEQKernel kernel(44100);
  DataForUI data(0, false, 44100, &Dev());
  for (int column : {10, 20, 36, 50, 62}) {
    const float hz = eq.Pane().ValueX(column + 0.5f);
    float db = 0;
    kernel.ComputeResponse(data, &hz, &db, 1, 127);
    const float row = eq.Pane().PixelY(db);
    // The brightest pixel of the column, near white, lies on that row.
    int best = -1, bestLevel = -1;
    for (int y = 0; y < 53; ++y) {
      const uint32_t p = shot.At(int(paneOrigin.x) + column, int(paneOrigin.y) + y);
      const int level = std::min({controls_test::Red(p), controls_test::Green(p), controls_test::Blue(p)});
      if (level > bestLevel) bestLevel = level, best = y;
    }
    EXPECT_GT(bestLevel, 110) << column;  // a 1-px antialiased line
    EXPECT_NEAR(best, row, 1.5) << "column " << column << " " << hz << " Hz " << db << " dB";
  }
  // A synthesised Alt-click on the graph switches the selected band.
  fBench->Input().Click(int(paneOrigin.x) + 5, int(paneOrigin.y) + 5, kAlt);
  fBench->Pump();
  EXPECT_EQ(CurrentPosition(*Band(2, kEQBandEnabled)), 0.0f);
  // Dragging the threshold line moves the threshold knob.
  Value* threshold = Dev().GetInputStripValue(0, kComp, kCompThresh, 0);
  threshold->SetFromControl(0.5f, 0, nullptr);  // -24 dB
  fBench->Pump();
  const float before = dyn.ThresholdKnob().GetPosition();
  const Orvanta::Point dynPane = fBench->Origin(dyn.Pane());
  const int x = int(dynPane.x + dyn.Pane().PixelX(-24));
  fBench->Input().Drag(x, int(dynPane.y) + 20, x + 10, int(dynPane.y) + 20);
  fBench->Pump();
  EXPECT_GT(threshold->GetValue(), -24.0f);
  EXPECT_GT(dyn.ThresholdKnob().GetPosition(), before);
  EXPECT_NEAR(dyn.ThresholdKnob().GetPosition(), threshold->GetPositionFromHardware(), 1e-4f);
  EXPECT_NEAR(dyn.Threshold().fX, threshold->GetValue(), 1e-3f);
  auto after = fBench->Capture("eq-dynamics-after");
  // The orange threshold bar is drawn where the threshold now is.
  const int barX = int(dynPane.x + dyn.Pane().PixelX(dyn.Threshold().fX));
  bool orange = false;
  for (int dx = -2; dx <= 2; ++dx) {
    const uint32_t p = after.At(barX + dx, int(dynPane.y) + 10);
    if (controls_test::Red(p) > 180 && controls_test::Green(p) > 100 && controls_test::Green(p) < 200 &&
        controls_test::Blue(p) < 80)
      orange = true;
  }
  EXPECT_TRUE(orange) << std::hex << after.At(barX, int(dynPane.y) + 10);
}

}  // namespace
