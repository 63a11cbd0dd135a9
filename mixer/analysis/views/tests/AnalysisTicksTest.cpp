// The scopes' axis ticks: the counts, steps and labels that fit a pane, and
// ranges, steps and sample rates that went wrong giving no ticks at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mixer/analysis/views/AnalysisTicks.h"
#include "mixer/controls/graph/GraphPane.h"

namespace {

class Quiet : public GraphPaneListener {
 public:
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
};

std::vector<std::string> Labels(const std::vector<AxisTick>& ticks) {
  std::vector<std::string> labels;
  for (const AxisTick& t : ticks) labels.push_back(t.label);
  return labels;
}

class AnalysisTicksTest : public ::testing::Test {
 protected:
  void Pane(float width, float height, float xlo, float xhi, float ylo, float yhi) {
    fPane = std::make_unique<GraphPane>(&fQuiet);
    fPane->SetCanvasSize(Orvanta::Rect{0, 0, width, height});
    fPane->fX.Set(xlo, xhi, false);
    fPane->fY.Set(ylo, yhi, false);
  }
  Quiet fQuiet;
  std::unique_ptr<GraphPane> fPane;
  std::vector<AxisTick> fTicks;
};

TEST_F(AnalysisTicksTest, OscilloscopeSampleAndAmplitudeTicks) {
  Pane(600, 300, -3000, 3000, -1, 1);
  BuildSampleTicks(*fPane, 600 / 50, fTicks);
  EXPECT_EQ(Labels(fTicks), (std::vector<std::string>{"-3000", "-2000", "-1000", "0", "1000", "2000", "3000"}));
  EXPECT_FLOAT_EQ(fTicks[0].pixel, 0.0f);
  EXPECT_FLOAT_EQ(fTicks[3].pixel, 300.0f);
  EXPECT_FLOAT_EQ(fTicks[4].position, 1000.0f);

  BuildAmplitudeTicks(*fPane, 15, 0, fTicks);
  EXPECT_EQ(Labels(fTicks), (std::vector<std::string>{"-1.00", "-0.75", "-0.50", "-0.25", "0.00", "0.25", "0.50",
                                                      "0.75", "1.00"}));
  EXPECT_FLOAT_EQ(fTicks.front().pixel, 300.0f);
  EXPECT_FLOAT_EQ(fTicks.back().pixel, 0.0f);
  BuildAmplitudeTicks(*fPane, 15, 310, fTicks);
  EXPECT_FLOAT_EQ(fTicks.back().pixel, 310.0f);
}

TEST_F(AnalysisTicksTest, SecondsTicksAndTheirTexts) {
  // 0..4410 samples at 44.1 kHz is 0..100 ms; 12 labels fit: steps of 10 ms.
  Pane(600, 300, 0, 4410, -1, 1);
  double step = 0;
  BuildSecondsTicks(*fPane, 12, 44100, fTicks, step);
  EXPECT_DOUBLE_EQ(step, 0.01);
  ASSERT_EQ(fTicks.size(), 11u);
  EXPECT_EQ(fTicks[0].label, "0s");
  EXPECT_EQ(fTicks[1].label, "10ms");
  EXPECT_FLOAT_EQ(fTicks[1].position, 441.0f);
  EXPECT_EQ(fTicks[10].label, "100ms");
  // A rate of 0 (or not a number) counts as 44.1 kHz.
  for (double rate : {0.0, -48000.0, std::nan("")}) {
    BuildSecondsTicks(*fPane, 12, rate, fTicks, step);
    EXPECT_DOUBLE_EQ(step, 0.01) << rate;
    EXPECT_EQ(fTicks.size(), 11u) << rate;
  }
  EXPECT_EQ(ScopeSampleRate(0), 44100.0);
  EXPECT_EQ(ScopeSampleRate(48000), 48000.0);

  struct Case {
    double t, step;
    const char* text;
  };
  for (const Case c : {Case{0.002, 0.002, "2ms"}, Case{0, 0.002, "0s"}, Case{1.5, 0.5, "1.5s"}, Case{2, 1, "2s"},
                       Case{0.0005, 0.0001, "500us"}, Case{0.00025, 0.0000005, "250.0us"}, Case{-0.004, 0.002, "-4ms"}})
    EXPECT_EQ(FormatTimeTick(c.t, c.step), c.text) << c.t;
  EXPECT_EQ(PowerOfTen(-3), 0.001);
  EXPECT_EQ(PowerOfTen(2), 100.0);
}

TEST_F(AnalysisTicksTest, XYAxisTicks) {
  Pane(400, 400, -1.1f, 1.1f, -1.1f, 1.1f);
  for (bool vertical : {false, true}) {
    BuildXYAxisTicks(*fPane, 400 / 40, vertical, fTicks);
    EXPECT_EQ(Labels(fTicks), (std::vector<std::string>{"-1.00", "-0.75", "-0.50", "-0.25", "0.00", "0.25", "0.50",
                                                        "0.75", "1.00"}));
  }
  Pane(400, 400, -0.5f, 0.5f, 0.2f, 0.3f);
  BuildXYAxisTicks(*fPane, 10, false, fTicks);
  EXPECT_EQ(Labels(fTicks), (std::vector<std::string>{"-0.50", "-0.25", "0.00", "0.25", "0.50"}));
  BuildXYAxisTicks(*fPane, 10, true, fTicks);
  EXPECT_EQ(Labels(fTicks), (std::vector<std::string>{"0.225", "0.250", "0.275", "0.300"}));
  Pane(400, 400, 1.5f, 2.0f, -1, 1);
  BuildXYAxisTicks(*fPane, 10, false, fTicks);
  EXPECT_TRUE(fTicks.empty());
}

TEST_F(AnalysisTicksTest, RangesThatWentWrongGiveNoTicks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Range {
    float lo, hi;
  };
  for (const Range r : {Range{1, 1}, Range{1, -1}, Range{nan, 1}, Range{0, nan}, Range{-inf, inf}, Range{0, inf},
                        Range{-inf, 0}}) {
    Pane(600, 300, r.lo, r.hi, r.lo, r.hi);
    double step = 1;
    BuildSampleTicks(*fPane, 12, fTicks);
    EXPECT_TRUE(fTicks.empty()) << r.lo << " " << r.hi;
    BuildSecondsTicks(*fPane, 12, 44100, fTicks, step);
    EXPECT_TRUE(fTicks.empty()) << r.lo << " " << r.hi;
    EXPECT_EQ(step, 0);
    BuildAmplitudeTicks(*fPane, 15, 0, fTicks);
    EXPECT_TRUE(fTicks.empty()) << r.lo << " " << r.hi;
    if (!(r.lo < r.hi) || !std::isfinite(r.lo) || !std::isfinite(r.hi)) {
      BuildXYAxisTicks(*fPane, 10, false, fTicks);
      EXPECT_TRUE(fTicks.empty()) << r.lo << " " << r.hi;
    }
  }
}

}  // namespace
