// The meters, a ruler and the label as drawn in a real window: the
// correlation bar grows from the centre, the level span and the held marks
// sit where the pane maps them, and the ruler's line lies on its column.
#include <cstdlib>
#include <memory>

#include "framework/core/UString.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/RulerControlPoint.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "platform/win32/clock.h"

namespace {

using platform::ui::testing::WindowPixels;

int Red(uint32_t p) { return (p >> 16) & 0xFF; }
int Green(uint32_t p) { return (p >> 8) & 0xFF; }
int Blue(uint32_t p) { return p & 0xFF; }
bool IsBackground(uint32_t p) { return std::abs(Red(p) - 25) <= 2 && std::abs(Green(p) - 25) <= 2; }
bool IsRed(uint32_t p) { return Red(p) > 200 && Green(p) < 60; }

class Quiet : public GraphPaneListener {
 public:
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
};

class AnalysisViewsDrawingTest : public controls_test::ControlsTest {};

TEST_F(AnalysisViewsDrawingTest, CorrelationBarsFromTheCentre) {
  ConsoleBench bench(-1, 120, 140, u"Correlation");
  CorrelationLevelMeter* meters[3];
  const float correlations[] = {1.0f, -0.5f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    auto meter = std::make_unique<CorrelationLevelMeter>();
    meter->SetFrameSize(6, 100);
    meter->fColor = Orvanta::Color{1, 0, 0, 1};
    meter->fCorrelation = correlations[i];
    meters[i] = &bench.Add(std::move(meter), 10.0f + 20 * i, 20);
  }
  bench.Show();
  const WindowPixels shot = bench.Capture("correlation");
  // +1 reaches the top edge; the bar is the meter's columns 2 and 3.
  for (int y : {2, 30, 49}) EXPECT_TRUE(IsRed(shot.At(10 + 3, 20 + y))) << y;
  EXPECT_TRUE(IsBackground(shot.At(10 + 3, 20 + 60)));
  EXPECT_TRUE(IsBackground(shot.At(10 + 0, 20 + 30)));
  // -0.5 runs from the centre down to 75.
  EXPECT_TRUE(IsRed(shot.At(30 + 3, 20 + 60)));
  EXPECT_TRUE(IsRed(shot.At(30 + 3, 20 + 73)));
  EXPECT_TRUE(IsBackground(shot.At(30 + 3, 20 + 80)));
  EXPECT_TRUE(IsBackground(shot.At(30 + 3, 20 + 40)));
  EXPECT_FLOAT_EQ(meters[1]->fBarEnd, 75.0f);
  // 0: nothing but background above and below the centre.
  EXPECT_TRUE(IsBackground(shot.At(50 + 3, 20 + 45)));
  EXPECT_TRUE(IsBackground(shot.At(50 + 3, 20 + 56)));
  EXPECT_FLOAT_EQ(meters[2]->fBarEnd, 50.0f);
}

TEST_F(AnalysisViewsDrawingTest, LevelSpanMarksAndRuler) {
  platform::Clock::SetManual(true);
  ConsoleBench bench(-1, 300, 160, u"Level");
  Quiet quiet;
  auto pane = std::make_unique<GraphPane>(&quiet);
  pane->SetFrameSize(200, 100);
  pane->SetCanvasSize(Orvanta::Rect{0, 0, 200, 100});
  pane->fX.Set(-3000, 3000, false);
  pane->fY.Set(-1, 1, false);
  auto* ruler = new RulerControlPoint(*pane);
  ruler->fVisible = true;
  ruler->fColor = Orvanta::Color{1, 0, 0, 1};
  pane->AddControlPoint(ruler);
  ruler->SetPosition(1000, 0);  // column floor(2/3 * 200) + 0.5 = 133.5
  GraphPane& placed = bench.Add(std::move(pane), 60, 20);

  auto meter = std::make_unique<ScopeLevelMeter>();
  meter->SetFrameSize(6, 100);
  meter->fColor = Orvanta::Color{1, 0, 0, 1};
  meter->ApplyPeakHoldCode(7);
  meter->UpdateRange(placed, -0.5f, 0.8f);  // marks at ceil(75) - 0.5 and floor(10) + 0.5
  meter->UpdateRange(placed, -0.2f, 0.2f);  // span 60 .. 40
  ScopeLevelMeter& level = bench.Add(std::move(meter), 20, 20);

  auto label = std::make_unique<ScopeTextView>();
  label->SetFrameSize(80, 14);
  label->SetText(UString(u"Left"));
  bench.Add(std::move(label), 200, 140);
  bench.Show();
  const WindowPixels shot = bench.Capture("level");
  platform::Clock::SetManual(false);

  EXPECT_TRUE(IsRed(shot.At(20 + 3, 20 + 50)));
  EXPECT_TRUE(IsBackground(shot.At(20 + 3, 20 + 30)));
  EXPECT_TRUE(IsBackground(shot.At(20 + 3, 20 + 65)));
  // The held marks, 1 pixel high, 4 wide.
  EXPECT_TRUE(IsRed(shot.At(20 + 2, 20 + 10)));
  EXPECT_TRUE(IsRed(shot.At(20 + 2, 20 + 74)));
  EXPECT_TRUE(IsBackground(shot.At(20 + 2, 20 + 13)));
  EXPECT_FLOAT_EQ(level.fMaximumMark, 10.5f);
  EXPECT_FLOAT_EQ(level.fMinimumMark, 74.5f);
  // The ruler over the pane's whole height on column 133.
  for (int y : {2, 50, 97}) EXPECT_TRUE(IsRed(shot.At(60 + 133, 20 + y))) << y;
  EXPECT_FALSE(IsRed(shot.At(60 + 136, 20 + 50)));
  // The label draws dark text somewhere in its first pixels.
  int dark = 0;
  for (int y = 140; y < 154; ++y)
    for (int x = 200; x < 230; ++x)
      if (Red(shot.At(x, y)) < 80 && Green(shot.At(x, y)) < 80 && Blue(shot.At(x, y)) < 80) ++dark;
  EXPECT_GT(dark, 5);
}

}  // namespace
