// The analysis fields' step, drag and text rules and the tick label text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mixer/analysis/AnalysisValueRules.h"

namespace analysis {
namespace {

TEST(AnalysisValueRulesTest, StepsGoToTheNextWholeNumber) {
  struct Case {
    float value, up, down;
  };
  std::unique_ptr<Incrementor> rules[] = {std::make_unique<IncrementorPercentage>(),
                                          std::make_unique<IncrementorSample>(),
                                          std::make_unique<IncrementorSignal>(), std::make_unique<IncrementorZoom>()};
  for (auto& rule : rules)
    for (const Case c : {Case{2.0f, 3.0f, 1.0f}, Case{2.3f, 3.0f, 2.0f}, Case{-0.5f, 0.0f, -1.0f},
                         Case{0.0f, 1.0f, -1.0f}, Case{-2.0f, -1.0f, -3.0f}}) {
      EXPECT_EQ(rule->Increment(c.value), c.up) << c.value;
      EXPECT_EQ(rule->Decrement(c.value), c.down) << c.value;
    }
}

TEST(AnalysisValueRulesTest, ZoomDragMultipliesAndPercentageDragIsLinearAndHeld) {
  MouseTrackWarperZoom zoom;
  // 100 pixels toward smaller coordinates: (atan(1) + pi/2) * 2/pi = 1.5.
  EXPECT_NEAR(zoom.Warp(2.0f, 200, 100, 0, 100), 3.0f, 1e-5f);
  EXPECT_NEAR(zoom.Warp(2.0f, 100, 200, 0, 100), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(zoom.Warp(2.0f, 50, 50, 0, 100), 2.0f);
  EXPECT_FLOAT_EQ(zoom.Warp(2.0f, 10000, 0, 0, 3), 3.0f);

  MouseTrackWarperPercentage percent;
  EXPECT_NEAR(percent.Warp(0.5f, 20, 10, 0, 1), 0.6f, 1e-6f);
  EXPECT_NEAR(percent.Warp(0.5f, 10, 30, 0, 1), 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(percent.Warp(0.5f, 200, 0, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(percent.Warp(0.5f, 0, 200, 0, 1), 0.0f);
  EXPECT_FLOAT_EQ(percent.Warp(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 1), 0.0f);
}

TEST(AnalysisValueRulesTest, ValueTexts) {
  StringDisplayZoom zoom;
  struct Case {
    float value;
    const char* text;
  };
  for (const Case c : {Case{1.0f, "1.00x"}, Case{4.0f, "4.00x"}, Case{0.5f, "1 / 2.00x"}, Case{0.05f, "1 / 20.0x"},
                       Case{0.002f, "1 / 500x"}, Case{0.0005f, ""}, Case{0.0f, ""}, Case{-1.0f, ""}})
    EXPECT_EQ(zoom.Text(c.value), c.text) << c.value;
  StringDisplayPercentage percent;
  EXPECT_EQ(percent.Text(0.5f), "50%");
  EXPECT_EQ(percent.Text(1.0f), "100%");
  EXPECT_EQ(percent.Text(0.0f), "0%");
}

TEST(AnalysisValueRulesTest, TickTexts) {
  struct Case {
    int32_t digits;
    double step, value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case c : {Case{1, 1, 2.7, "2"}, Case{1, 1, -2.7, "-2"}, Case{1, 1000, -3000, "-3000"},
                       Case{2, 0.25, -0.75, "-0.75"}, Case{2, 0.25, 1.0, "1.00"}, Case{1, 0.1, 0.3, "0.3"},
                       Case{1, 0.025, 0.225, "0.23"}, Case{1, 1, 1e12, "2147483647"},
                       // A step that is not positive and finite adds no decimals.
                       Case{2, 0, 0.5, "0.5"}, Case{2, -inf, 0.5, "0.5"},
                       Case{2, std::nan(""), 0.5, "0.5"}, Case{1, 1, std::nan(""), ""}, Case{1, 0.5, inf, ""}})
    EXPECT_EQ(FormatTick(c.digits, c.step, c.value), c.text) << c.digits << " " << c.step << " " << c.value;
}

}  // namespace
}  // namespace analysis
