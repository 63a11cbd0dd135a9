// The EQ and dynamics graph handles on the Values of a Tavrikmk3 model:
// Alt-click switches a band, Ctrl and Shift drags move one coordinate, the
// bandwidth handles follow the band's Q within their limits, and the
// threshold strip draws its orange bar.
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

using Orvanta::Point;
using Orvanta::Rect;

class Quiet : public GraphPaneListener {
 public:
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
};

class ControlPointsTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 100, 100, u"Control points");
    fPane = std::make_unique<GraphPane>(&fQuiet);
    fPane->SetFrameSize(200, 100);
    fPane->SetCanvasSize(Rect{0, 0, 200, 100});
    fPane->fX.Set(10, 22050, true);
    fPane->fY.Set(-24, 24, false);
  }
  Value* Band(int band, uint32_t parameter) {
    return fBench->GetDevice().GetInputValue(0, kEQ_HPF + band, parameter);
  }
  Point HandleCentre(GraphControlPoint& p) {
    const Rect r = p.GetHandleRect();
    return Point{r.x + r.width / 2, r.y + r.height / 2};
  }
  void TearDown() override {
    fPane.reset();
    fBench.reset();
  }
  std::unique_ptr<ConsoleBench> fBench;
  Quiet fQuiet;
  std::unique_ptr<GraphPane> fPane;
};

TEST_F(ControlPointsTest, AltClickSwitchesTheBandOffAndOnAltShiftDoesNothing) {
  Value* enable = Band(3, kEQBandEnabled);
  ASSERT_NE(enable, nullptr);
  enable->SetFromControl(1.0f, 0, nullptr);
  auto* point = new FreqGainControlPoint(*fPane, 3);
  fPane->AddControlPoint(point);
  point->SetValues(Band(3, kEQFreq), Band(3, kEQGain), enable);
  ASSERT_NE(point->fFrequency, nullptr);
  EXPECT_EQ(point->fOff, 0);
  fBench->Core().ClearLog();
  const Point c = HandleCentre(*point);
  fPane->MouseDown(c, kGraphAltKey, false);
  fPane->MouseUp(0);
  EXPECT_EQ(CurrentPosition(*enable), 0.0f);
  EXPECT_EQ(point->fOff, 1);
  EXPECT_EQ(fBench->Core().fCommits, 1);
  fPane->MouseDown(c, kGraphAltKey, false);
  fPane->MouseUp(0);
  EXPECT_EQ(CurrentPosition(*enable), 1.0f);
  EXPECT_EQ(point->fOff, 0);
  fPane->MouseDown(c, kGraphAltKey | kGraphShiftKey, false);
  fPane->MouseUp(0);
  EXPECT_EQ(CurrentPosition(*enable), 1.0f);
  EXPECT_EQ(fBench->Core().fCommits, 2);
  // A change from elsewhere reaches the off flag.
  enable->SetFromControl(0.0f, 0, nullptr);
  EXPECT_EQ(point->fOff, 1);
}

TEST_F(ControlPointsTest, CtrlDragChangesOnlyFrequencyShiftDragOnlyGain) {
  Value* freq = Band(3, kEQFreq);
  Value* gain = Band(3, kEQGain);
  freq->SetFromDisplay(1000, 0);
  gain->SetFromDisplay(0, 0);
  auto* point = new FreqGainControlPoint(*fPane, 3);
  fPane->AddControlPoint(point);
  point->SetValues(freq, gain, Band(3, kEQBandEnabled));
  EXPECT_NEAR(point->fX, 1000, 1);
  const struct {
    int modifiers;
    bool frequencyMoves, gainMoves;
  } cases[] = {{kGraphControlKey, true, false}, {kGraphShiftKey, false, true}, {0, true, true}};
  for (const auto& c : cases) {
    const float f0 = freq->DisplayValue(), g0 = gain->DisplayValue();
    const Point from = HandleCentre(*point);
    fBench->Core().ClearLog();
    fPane->MouseDown(from, 0, false);
    fPane->MouseDragged(Point{from.x + 20, from.y - 20}, c.modifiers);
    fPane->MouseUp(0);
    EXPECT_EQ(freq->DisplayValue() != f0, c.frequencyMoves) << c.modifiers;
    EXPECT_EQ(gain->DisplayValue() != g0, c.gainMoves) << c.modifiers;
    EXPECT_NEAR(point->fX, freq->DisplayValue(), point->fX * 1e-3f);
    EXPECT_GE(fBench->Core().fCommits, 1);  // each step ends the gesture's edit
  }
}

TEST_F(ControlPointsTest, BandHandlesDrawTheirBandsCellOfTheTargets) {
  std::vector<uint32_t> film;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("VCEQTargets", &film, &w, &h));
  ASSERT_EQ(w, 56);
  ASSERT_EQ(h, 16);
  const struct {
    int band;
    bool selected;
  } cases[] = {{2, false}, {2, true}, {4, false}, {0, true}};
  for (const auto& c : cases) {
    auto* point = new FreqGainControlPoint(*fPane, c.band);
    fPane->AddControlPoint(point);
    point->fX = 1000, point->fY = 0;
    point->fSelected = c.selected;
    Orvanta::testing::TestBitmap bitmap(200, 100);
    Orvanta::DrawingContext context;
    context.SetTarget(&bitmap.Graphics(), 1.0f);
    point->Draw(context);
    context.SetTarget(nullptr, 1.0f);
    const Rect r = point->GetHandleRect();
    const int x0 = int(std::round(r.x)), y0 = int(std::round(r.y));
    const int column = TargetColumnForBand(c.band), row = c.selected ? 0 : 1;
    int compared = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t want = film[size_t(row * 8 + y) * 56 + column * 8 + x];
        if ((want >> 24) < 255) continue;
        const uint32_t got = bitmap.Pixel(x0 + x, y0 + y);
        ++compared;
        EXPECT_NEAR(controls_test::Red(got), controls_test::Red(want), 2) << c.band << " " << x << "," << y;
        EXPECT_NEAR(controls_test::Blue(got), controls_test::Blue(want), 2) << c.band << " " << x << "," << y;
      }
    EXPECT_GT(compared, 4) << c.band;
  }
}

TEST_F(ControlPointsTest, BandwidthHandlesStayWithinLimitsAndFollowTheQ) {
  Value* freq = Band(3, kEQFreq);
  Value* q = Band(3, kEQQ);
  freq->SetFromDisplay(1000, 0);
  auto* left = new BandwidthControlPoint(*fPane, true, nullptr);
  auto* right = new BandwidthControlPoint(*fPane, false, nullptr);
  fPane->AddControlPoint(left);
  fPane->AddControlPoint(right);
  BandwidthControlPointController controller(left, right);
  left->fListener = right->fListener = &controller;
  controller.SetValues(freq, q);
  controller.PositionChanged(freq, freq->DisplayValue());  // limits and placement
  const double fc = freq->DisplayValue();
  EXPECT_NEAR(std::log2(fc / left->fMaxX), 0.105, 1e-4);  // q = 3
  EXPECT_NEAR(std::log2(fc / left->fMinX), 1.6, 1e-4);    // q = 0.01
  EXPECT_NEAR(std::log2(right->fMinX / fc), 0.105, 1e-4);
  EXPECT_NEAR(std::log2(right->fMaxX / fc), 1.6, 1e-4);

  // The left handle 1.5 octaves out: q = 3.01 - 3 + 0.2.
  fBench->Core().ClearLog();
  left->SetPosition(float(fc * std::exp2(-1.5)), 0);
  EXPECT_NEAR(q->DisplayValue(), 0.21f, 2e-3f);
  EXPECT_EQ(fBench->Core().fCommits, 1);
  // The right handle followed: symmetric on the log axis.
  EXPECT_NEAR(std::log2(fc / left->fX), std::log2(right->fX / fc), 1e-3);
  EXPECT_NEAR(controller.QFromHandles(), q->DisplayValue(), 2e-3f);

  // A Q change from elsewhere places both handles symmetrically.
  q->SetFromDisplay(1.5f, 0);
  controller.PositionChanged(q, q->DisplayValue());
  const double t = 3.01 - 1.5 + 0.2;
  EXPECT_NEAR(std::log2(fc / left->fX), t / 2, 1e-3);
  EXPECT_NEAR(std::log2(right->fX / fc), t / 2, 1e-3);

  // Dragged past its limit the handle stops at 1.6 octaves.
  fPane->MouseDown(Point{fPane->PixelX(left->fX), 50}, 0, false);
  fPane->MouseDragged(Point{1, 50}, 0);
  fPane->MouseUp(0);
  EXPECT_NEAR(std::log2(fc / left->fX), 1.6, 2e-3);
  EXPECT_NEAR(q->DisplayValue(), 0.01f, 2e-3f);
  controller.Detach();
}

TEST_F(ControlPointsTest, ThresholdStripIsFourAndAHalfWideWithItsOrangeBar) {
  GraphPane pane(&fQuiet);
  pane.SetFrameSize(45, 45);
  pane.SetCanvasSize(Rect{0, 0, 45, 45});
  pane.fX.Set(-48, 0, false);
  pane.fY.Set(-48, 0, false);
  auto* point = new ThresholdControlPoint(pane);
  pane.AddControlPoint(point);
  Value* threshold = fBench->GetDevice().GetInputStripValue(0, kComp, kCompThresh, 0);
  ASSERT_NE(threshold, nullptr);
  threshold->SetFromDisplay(-24, 0);
  point->SetValue(threshold);
  point->Attach();
  EXPECT_FLOAT_EQ(point->fX, -24);
  const Rect r = point->GetHandleRect();
  EXPECT_FLOAT_EQ(r.width, 4.5f);
  EXPECT_FLOAT_EQ(r.height, 45);
  EXPECT_FLOAT_EQ(r.x, 22.5f - 2.5f);
  EXPECT_FALSE(point->IsSelectable());
  Orvanta::testing::TestBitmap bitmap(45, 45);
  Orvanta::DrawingContext context;
  context.SetTarget(&bitmap.Graphics(), 1.0f);
  point->Draw(context);
  context.SetTarget(nullptr, 1.0f);
  // The bar covers x 21.5 .. 23: pixel 22 is orange, 19 and 25 untouched.
  const uint32_t bar = bitmap.Pixel(22, 30);
  EXPECT_GT(controls_test::Red(bar), 200);
  EXPECT_NEAR(controls_test::Green(bar), 168, 30);
  EXPECT_LT(controls_test::Blue(bar), 20);
  EXPECT_EQ(bitmap.Pixel(19, 30) >> 24, 0u);
  EXPECT_EQ(bitmap.Pixel(25, 30) >> 24, 0u);
  // A drag writes the threshold with the point as sender.
  pane.MouseDown(Point{22, 20}, 0, false);
  pane.MouseDragged(Point{32, 20}, 0);
  pane.MouseUp(0);
  EXPECT_NEAR(threshold->DisplayValue(), -48 + 32 * 48 / 45.0f, 0.6f);
  // A change from a knob moves it.
  threshold->SetFromControl(0.75f, 0, nullptr);
  EXPECT_FLOAT_EQ(point->fX, -12);
}

}  // namespace
