// The dynamics page: the transfer curve against a numpy model of the knee
// rule (fixed 4 dB knee on the effects-mixer page, the knee Value's on the
// compact page), the sections by device, the readout of the hovered knob
// and the selected threshold point, the meters of input and output strips,
// the strip name following renames, and the page in a real window.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"

namespace {

// y = x + g(x) + trim - g(0) over the curve's x, g the knee rule.
std::vector<double> NumpyCurve(const GraphData& curve, double T, double R, double K, double trim) {
  std::ostringstream s;
  s.precision(9);
  s << "x = np.array([";
  for (uint32_t i = 0; i < curve.count; ++i) s << curve.x[i] << ",";
  s << "], dtype=np.float64)\nT, R, K, G = " << T << ", " << R << ", " << K << ", " << trim << "\n"
    << "l = (R - 1) / R\n"
    << "def g(v):\n"
    << "    lo, hi = T - K, T + K\n"
    << "    q = np.where(K > 0, (v - lo) / (K if K > 0 else 1), 0.0)\n"
    << "    return np.where(v < lo, 0.0, np.where(v < hi, -0.25 * l * K * q ** 2, (T - v) * l))\n"
    << "print(' '.join('%.6f' % v for v in x + g(x) + G - g(np.array([0.0]))[0]))\n";
  std::vector<double> y;
  EXPECT_TRUE(controls_test::RunNumpy(s.str(), y)) << "python3-numpy must run the reference";
  return y;
}

class DynamicsPageTest : public controls_test::ControlsTest {
 protected:
  void TearDown() override {
    fPage.reset();
    fBench.reset();
  }
  DynamicsPageUI& Open(int type) {
    fPage.reset();
    fBench = std::make_unique<ConsoleBench>(type, 300, 480, u"Dynamics page");
    fPage = std::make_unique<DynamicsPageUI>(&fBench->GetDevice(), &fBench->Content());
    fPage->SetFrameOrigin(Orvanta::Point{0, 0});
    return *fPage;
  }
  Device& Dev() { return fBench->GetDevice(); }
  Value* Comp(uint32_t parameter, uint32_t strip = 0) { return Dev().GetInputStripValue(strip, kComp, parameter, 0); }
  void Set(uint32_t parameter, float display) {
    Value* v = Comp(parameter);
    ASSERT_NE(v, nullptr) << parameter;
    // As a control sets it: listeners and control points hear of it.
    v->SetFromControl(v->PositionFromValue(v->DisplayToValue(display)), 0, nullptr);
  }
  void ExpectCurve(double T, double R, double K, double trim) {
    GraphData& c = fPage->Curve();
    const auto want = NumpyCurve(c, T, R, K, trim);
    ASSERT_EQ(want.size(), c.count);
    for (uint32_t i = 0; i < c.count; ++i) ASSERT_NEAR(c.y[i], want[i], 2e-4) << "x " << c.x[i];
  }
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<DynamicsPageUI> fPage;
};

TEST_F(DynamicsPageTest, TheCurveFollowsTheFixedKneeRule) {
  DynamicsPageUI& page = Open(12);
  GraphData& c = page.Curve();
  ASSERT_EQ(c.count, 73u);
  EXPECT_EQ(c.x[0], -48.0f);
  EXPECT_EQ(c.x[72], 0.0f);
  for (uint32_t i = 0; i < c.count; ++i) ASSERT_FLOAT_EQ(c.y[i], c.x[i]);  // unbound: y = x

  page.SetChannel(0, false);
  // Ratio 1: straight, whatever the threshold; the trim lifts it.
  Set(kCompRatio, 1);
  Set(kCompThresh, -30);
  Set(kCompTrim, 3);
  ASSERT_FLOAT_EQ(Comp(kCompRatio)->GetValue(), 1.0f);
  for (uint32_t i = 0; i < c.count; ++i) ASSERT_NEAR(c.y[i], c.x[i] + Comp(kCompTrim)->GetValue(), 1e-4) << c.x[i];

  // Threshold -20, ratio 4, trim 0: y = x + 15 below -24 dB, the quadratic
  // bend to -16 dB, 0 at 0 dB (the page has no knee knob: a 4 dB knee even
  // though the model has a knee Value).
  Set(kCompTrim, 0);
  Set(kCompThresh, -20);
  Set(kCompRatio, 4);
  ASSERT_FLOAT_EQ(Comp(kCompRatio)->GetValue(), 4.0f);
  ASSERT_FLOAT_EQ(Comp(kCompThresh)->GetValue(), -20.0f);
  if (Value* knee = Comp(kCompKnee)) knee->SetFromDisplay(knee->GetMaximum(), 0);
  ExpectCurve(-20, 4, 4, 0);
  bool bent = false;
  for (uint32_t i = 0; i < c.count; ++i) {
    if (c.x[i] <= -24) {
      EXPECT_NEAR(c.y[i], c.x[i] + 15, 1e-4);
    }
    if (c.x[i] > -24 && c.x[i] < -16) bent |= std::abs(c.y[i] - (c.x[i] + 15)) > 0.01;
    if (c.x[i] >= -16) {
      EXPECT_NEAR(c.y[i], c.x[i] + 0.75f * (-20 - c.x[i]) + 15, 1e-4);
    }
  }
  EXPECT_TRUE(bent);
  EXPECT_NEAR(c.y[72], 0.0f, 1e-5);
  // The threshold point sits at the threshold.
  EXPECT_FLOAT_EQ(page.ThresholdPoint().fX, -20.0f);
}

TEST_F(DynamicsPageTest, TheCompactPageUsesItsKneeKnob) {
  DynamicsPageUI& page = Open(17);
  ASSERT_TRUE(page.HasCompressor());
  ASSERT_FALSE(page.HasLeveler());
  EXPECT_TRUE(page.IsCompact());
  ASSERT_NE(page.Knob(5), nullptr);
  EXPECT_EQ(page.Knob(5)->GetFrame().x, 80.0f);
  EXPECT_EQ(page.Knob(5)->GetFrame().y, 97.0f);
  EXPECT_EQ(page.Peak(), nullptr);
  EXPECT_EQ(page.Rms(), nullptr);
  EXPECT_EQ(page.LevelerEnable(), nullptr);
  EXPECT_EQ(page.LevelerMeter(), nullptr);
  EXPECT_NE(page.CompressorOutline(), nullptr);
  page.SetChannel(0, false);
  Value* knee = Comp(kCompKnee);
  ASSERT_NE(knee, nullptr) << "the USB model has a knee Value";
  EXPECT_EQ(page.Knob(5)->fValue, knee);
  Set(kCompThresh, -20);
  Set(kCompRatio, 4);
  Set(kCompTrim, 0);
  // A knee of 0 bends nowhere: straight on both sides of the threshold.
  knee->SetFromDisplay(0, 0);
  ASSERT_EQ(knee->GetValue(), 0.0f) << "the knee Value reaches 0";
  ExpectCurve(-20, 4, 0, 0);
  for (uint32_t i = 0; i < page.Curve().count; ++i) {
    const float x = page.Curve().x[i], y = page.Curve().y[i];
    ASSERT_TRUE(std::isfinite(y));
    EXPECT_NEAR(y, x < -20 ? x + 15 : x + 0.75f * (-20 - x) + 15, 1e-4) << x;
  }
  knee->SetFromDisplay(6, 0);
  ExpectCurve(Comp(kCompThresh)->GetValue(), Comp(kCompRatio)->GetValue(), knee->GetValue(), 0);
}

TEST_F(DynamicsPageTest, EffectsMixerPagesHaveDetectorButtonsAndTheLeveler) {
  DynamicsPageUI& page = Open(12);
  EXPECT_FALSE(page.IsCompact());
  EXPECT_EQ(page.Knob(5), nullptr);
  ASSERT_NE(page.Peak(), nullptr);
  EXPECT_EQ(page.Peak()->GetFrame(), (Orvanta::Rect{149, 95, 37, 37}));
  EXPECT_EQ(page.LevelerMeter()->GetFrame().x, 106.0f);
  EXPECT_EQ(page.LevelerMeter()->GetFrame().y, 267.0f);
  EXPECT_EQ(page.CompressorEnable()->GetFrame(), (Orvanta::Rect{218, 2, 22, 19}));
  page.SetChannel(1, false);
  EXPECT_EQ(page.CompressorEnable()->GetValue(), Comp(kCompEnable, 1));
  EXPECT_EQ(page.Knob(6)->fValue, Dev().GetInputStripValue(1, kLeveler, 3, 0));
  EXPECT_EQ(page.LevelerEnable()->GetValue(), Dev().GetInputStripValue(1, kLeveler, kLevelerEnable, 0));
  // RMS is shown for a non-zero detector mode.
  Value* mode = Comp(kCompDetectorMode, 1);
  ASSERT_NE(mode, nullptr);
  mode->SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(page.Rms()->GetState(), 1);
  EXPECT_EQ(page.Peak()->GetState(), 0);
}

TEST_F(DynamicsPageTest, TheReadoutFollowsTheHoveredKnobAndTheThresholdPoint) {
  DynamicsPageUI& page = Open(12);
  page.SetChannel(0, false);
  Value* attack = Comp(kCompAttack);
  ASSERT_NE(attack, nullptr);
  page.KnobHover(page.Knob(2), true);
  EXPECT_EQ(page.Display().fReadout, UString(u"ATTACK: ") + ValueText(*attack));
  attack->SetFromControl(0.8f, 0, nullptr);
  EXPECT_EQ(page.Display().fReadout, UString(u"ATTACK: ") + ValueText(*attack));
  const UString shown = page.Display().fReadout;
  // Another Value's change leaves it alone.
  Comp(kCompRelease)->SetFromControl(0.3f, 0, nullptr);
  EXPECT_EQ(page.Display().fReadout, shown);
  // Selecting the threshold point shows the threshold.
  page.SelectionChanged(1, &page.ThresholdPoint());
  EXPECT_EQ(page.Display().fReadout, UString(u"THRESHOLD: ") + ValueText(*Comp(kCompThresh)));
  page.DetachAll();
  EXPECT_TRUE(page.Display().fReadout.IsEmpty());
  EXPECT_EQ(page.Display().fValue, nullptr);
  attack->SetFromControl(0.2f, 0, nullptr);
  EXPECT_TRUE(page.Display().fReadout.IsEmpty());
  EXPECT_EQ(attack->ListenerCount(), 0);
}

TEST_F(DynamicsPageTest, MetersBindByStripKind) {
  DynamicsPageUI& page = Open(12);
  page.SetChannel(0, true);  // an output strip: the stereo set of five
  EXPECT_EQ(page.Meters().fCount, 5u);
  EXPECT_EQ(page.Meters().fLevelValues[0], Dev().GetOutputStripValue(0, kComp, kCompInputLevel, 0));
  EXPECT_EQ(page.Meters().fLevelValues[3], Dev().GetOutputStripValue(0, kComp, kCompOutputLevel, 1));
  page.DetachAll();
  page.SetChannel(2, false);  // a mono input: three bars
  EXPECT_EQ(page.Meters().fCount, 3u);
  EXPECT_EQ(page.Meters().fLevelValues[2], Dev().GetInputStripValue(2, kComp, kCompGainReduction, 0));
}

TEST_F(DynamicsPageTest, TheStripNameFollowsRenames) {
  DynamicsPageUI& page = Open(12);
  page.SetChannel(0, false);
  const UString before = page.Display().fStripName;
  EXPECT_FALSE(before.IsEmpty());
  Value* name = Dev().GetInputValue(0, kInput, kInputLongName);
  ASSERT_NE(name, nullptr);
  name->SetString(UString(u"Kick"), nullptr);
  EXPECT_NE(page.Display().fStripName, before);
}

TEST_F(DynamicsPageTest, DraggingTheThresholdPointMovesTheKnobAndCurve) {
  DynamicsPageUI& page = Open(12);
  page.SetChannel(0, false);
  Set(kCompRatio, 4);
  Set(kCompThresh, -36);
  fBench->Show();
  const Orvanta::Point graph = fBench->Origin(page.Graph());
  const float px = page.Graph().PixelX(-36);
  fBench->Input().Drag(int(graph.x + px), int(graph.y + 30), int(graph.x + page.Graph().PixelX(-12)), int(graph.y + 30));
  fBench->Pump();
  const float t = Comp(kCompThresh)->GetValue();
  EXPECT_GT(t, -20.0f);
  EXPECT_LT(t, -6.0f);
  EXPECT_FLOAT_EQ(page.ThresholdPoint().fX, t);
  ExpectCurve(t, 4, 4, Comp(kCompTrim)->GetValue());
  EXPECT_FALSE(fBench->Core().SetsOf(Comp(kCompThresh)->GetParamID()).empty());
}

}  // namespace

namespace {

TEST_F(DynamicsPageTest, ThePointerOverAKnobShowsItsValue) {
  DynamicsPageUI& page = Open(12);
  page.SetChannel(0, false);
  fBench->Show();
  const Orvanta::Point at = fBench->Origin(*page.Knob(3));
  fBench->Input().MoveTo(int(at.x) + 18, int(at.y) + 18);
  fBench->Pump();
  EXPECT_EQ(page.Display().fReadout, UString(u"RELEASE: ") + ValueText(*Comp(kCompRelease)));
}

}  // namespace

namespace {

TEST_F(DynamicsPageTest, TheCompactPageDrawsItsGreyFrameOnTheTexture) {
  DynamicsPageUI& page = Open(17);
  page.SetChannel(0, false);
  fBench->Show();
  auto shot = fBench->Capture("dynamics-usb");
  const Orvanta::Point o = fBench->Origin(page);
  // The frame's left edge at x 5.5 from the tab row down to y 152.
  int grey = 0;
  for (int y = 30; y < 140; ++y) {
    const uint32_t p = shot.At(int(o.x) + 5, int(o.y) + y);
    const int r = controls_test::Red(p), g = controls_test::Green(p), b = controls_test::Blue(p);
    if (std::abs(r - 140) < 30 && std::abs(g - 139) < 30 && std::abs(b - 139) < 30) ++grey;
  }
  EXPECT_GT(grey, 80);
}

}  // namespace
