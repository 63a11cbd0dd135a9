// The linear and logarithmic control scales: their ends, steps, clamping,
// detents and the logarithmic curve against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "mixer/controls/LinearControlScale.h"
#include "mixer/controls/LogControlScale.h"
#include "mixer/controls/tests/NumpyReference.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Clamped(const ControlScale& scale, double v) {
  scale.Clamp(v);
  return v;
}

TEST(LinearControlScale, MapsPositionsAndValuesOverOneSegment) {
  LinearControlScale scale(400, 480);
  EXPECT_EQ(scale.GetMin(), 400);
  EXPECT_EQ(scale.GetMax(), 480);
  EXPECT_DOUBLE_EQ(scale.PositionToValue(0.5), 440);
  EXPECT_DOUBLE_EQ(scale.ValueToPosition(440), 0.5);
  // The last segment's end belongs to it.
  EXPECT_DOUBLE_EQ(scale.ValueToPosition(480), 1.0);
  EXPECT_DOUBLE_EQ(scale.PositionToValue(0.0), 400);
  EXPECT_DOUBLE_EQ(scale.PositionToValue(1.0), 480);
  // Outside every segment: the first segment's low ends.
  EXPECT_EQ(scale.PositionToValue(1.5), 400);
  EXPECT_EQ(scale.PositionToValue(-0.1), 400);
  EXPECT_EQ(scale.ValueToPosition(500), 0.0);
  EXPECT_EQ(scale.ValueToPosition(300), 0.0);
  struct Point {
    double position, value;
  };
  for (const Point& p : {Point{0.125, 410}, Point{0.25, 420}, Point{0.75, 460}, Point{0.9, 472}}) {
    EXPECT_NEAR(scale.PositionToValue(p.position), p.value, 1e-12) << p.position;
    EXPECT_NEAR(scale.ValueToPosition(p.value), p.position, 1e-12) << p.value;
  }
}

TEST(LinearControlScale, ClampsBelowAboveAndNaN) {
  LinearControlScale scale(-1, 1);
  EXPECT_EQ(Clamped(scale, -3), -1);
  EXPECT_EQ(Clamped(scale, 3), 1);
  EXPECT_EQ(Clamped(scale, 0.25), 0.25);
  EXPECT_EQ(Clamped(scale, kNaN), 1);
}

TEST(LinearControlScale, StepsRoundOntoTheGridAndClamp) {
  LinearControlScale unit(0, 1);
  EXPECT_EQ(unit.GetLargeStep(0.3), 0.1);
  EXPECT_EQ(unit.GetSmallStep(0.3), 0.01);
  EXPECT_EQ(unit.StepLarge(0.96, 1), 1.0);  // 1.1 clamped
  EXPECT_NEAR(unit.StepLarge(0.5, -1), 0.4, 1e-15);
  EXPECT_NEAR(unit.StepSmall(0.5, 3), 0.53, 1e-15);
  EXPECT_EQ(unit.StepLarge(0.05, -2), 0.0);  // below the range
  LinearControlScale tuning(400, 480);
  EXPECT_NEAR(tuning.StepSmall(440.004, 1), 440.01, 1e-9);
  EXPECT_NEAR(tuning.StepSmall(440.006, 0), 440.01, 1e-9);  // count 0 only rounds
  // Negative quotients round halves away from zero too.
  LinearControlScale symmetric(-10, 10);
  symmetric.SetLargeStep(1.0);
  EXPECT_EQ(symmetric.StepLarge(-2.5, 0), -3.0);
  EXPECT_EQ(symmetric.StepLarge(2.5, 0), 3.0);
  EXPECT_EQ(symmetric.StepLarge(-2.4, -1), -3.0);
}

TEST(LinearControlScale, DetentsHoldOneValueAndSurviveARangeChange) {
  LinearControlScale scale(-1, 1);
  scale.InsertDetent(0.0);
  ASSERT_EQ(scale.GetSegments().size(), 3u);
  const auto& s = scale.GetSegments();
  EXPECT_DOUBLE_EQ(s[0].fPositionHigh, 0.45);
  EXPECT_DOUBLE_EQ(s[2].fPositionLow, 0.55);
  EXPECT_TRUE(s[1].IsFlat());
  for (double x : {0.45, 0.47, 0.5, 0.55}) EXPECT_EQ(scale.PositionToValue(x), 0.0) << x;
  EXPECT_DOUBLE_EQ(scale.ValueToPosition(0.0), 0.5);
  EXPECT_DOUBLE_EQ(scale.PositionToValue(0.225), -0.5);
  EXPECT_DOUBLE_EQ(scale.ValueToPosition(-0.5), 0.225);
  EXPECT_DOUBLE_EQ(scale.ValueToPosition(1.0), 1.0);
  // A second detent on the same value changes nothing.
  scale.InsertDetent(0.0);
  EXPECT_EQ(scale.GetSegments().size(), 3u);

  // Same range: nothing changes.
  scale.SetRange(-1, 1);
  EXPECT_EQ(scale.GetSegments().size(), 3u);
  // A new range that still holds the detent puts it back.
  scale.SetRange(-2, 2);
  ASSERT_EQ(scale.GetSegments().size(), 3u);
  EXPECT_EQ(scale.GetMin(), -2);
  EXPECT_EQ(scale.GetMax(), 2);
  EXPECT_EQ(scale.PositionToValue(0.5), 0.0);
  // One that does not leaves a single segment.
  scale.SetRange(1, 5);
  ASSERT_EQ(scale.GetSegments().size(), 1u);
  EXPECT_DOUBLE_EQ(scale.PositionToValue(0.5), 3.0);
}

TEST(LinearControlScale, DetentNearAnEndIsCutAtTheTravel) {
  LinearControlScale scale(0, 100);
  scale.InsertDetent(2);
  const auto& s = scale.GetSegments();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].fPositionHigh, 0.0);
  EXPECT_DOUBLE_EQ(s[2].fPositionLow, 0.07);
  // The empty rise at the start has no value: position 0 lies in the detent.
  EXPECT_EQ(scale.PositionToValue(0.0), 2.0);
  EXPECT_EQ(scale.PositionToValue(0.03), 2.0);
  EXPECT_EQ(scale.GetMin(), 0.0);
  EXPECT_EQ(scale.ValueToPosition(1.0), 0.0);
  EXPECT_DOUBLE_EQ(scale.PositionToValue(0.535), 51.0);
  // A detent close to another stays inside the rise it splits.
  scale.InsertDetent(4);
  ASSERT_EQ(s.size(), 5u);
  for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_EQ(s[i].fPositionHigh, s[i + 1].fPositionLow) << i;
  EXPECT_EQ(s[2].fPositionLow, 0.07);  // not before the end of the first detent
  EXPECT_EQ(scale.PositionToValue(0.08), 4.0);
  scale.InsertDetent(150);  // outside every segment
  EXPECT_EQ(s.size(), 5u);
}

TEST(LogControlScale, ReverbTimeEnds) {
  LogControlScale scale(100, 60000, 2000, 0.1, 0.01);
  EXPECT_NEAR(scale.GetOffset(), -35.6506238859, 1e-9);
  EXPECT_NEAR(scale.PositionToValue(0.0), 100, 1e-9);
  EXPECT_NEAR(scale.PositionToValue(0.5), 2000, 1e-9);
  EXPECT_NEAR(scale.PositionToValue(1.0), 60000, 1e-7);
  EXPECT_EQ(scale.PositionToValue(-0.5), 100);
  EXPECT_EQ(scale.PositionToValue(1.5), 60000);
  EXPECT_EQ(scale.ValueToPosition(50), 0.0);
  EXPECT_EQ(scale.ValueToPosition(90000), 1.0);
  EXPECT_NEAR(scale.ValueToPosition(2000), 0.5, 1e-12);
  EXPECT_EQ(scale.ValueToPosition(-1000), 0.0);  // below −k: no logarithm
  EXPECT_EQ(scale.ValueToPosition(kNaN), 0.0);
  EXPECT_EQ(scale.GetLargeStep(500), 0.1);
  EXPECT_EQ(scale.GetSmallStep(500), 0.01);
  EXPECT_EQ(Clamped(scale, 20), 100);
  EXPECT_EQ(Clamped(scale, kNaN), 60000);
  EXPECT_EQ(scale.StepLarge(59999.97, 1), 60000);
  EXPECT_NEAR(scale.StepSmall(500.004, 1), 500.01, 1e-9);
}

TEST(LogControlScale, ShiftedRangeFromZeroAndBelow) {
  LogControlScale fromZero(0, 100);
  EXPECT_NEAR(fromZero.PositionToValue(0.0), 0.0, 1e-12);
  EXPECT_NEAR(fromZero.PositionToValue(1.0), 100.0, 1e-9);
  EXPECT_EQ(fromZero.ValueToPosition(0.0), 0.0);
  // No centre: position 0.5 is the geometric mean of the shifted ends,
  // sqrt(16 × 816), shifted back.
  EXPECT_NEAR(fromZero.PositionToValue(0.5), std::sqrt(16.0 * 816.0) / 8 - 2, 1e-9);
  LogControlScale negative(-60, 12, -40);
  EXPECT_NEAR(negative.PositionToValue(0.0), -60, 1e-9);
  EXPECT_NEAR(negative.PositionToValue(0.5), -40, 1e-9);
  EXPECT_NEAR(negative.PositionToValue(1.0), 12, 1e-9);
  EXPECT_NEAR(negative.ValueToPosition(-40), 0.5, 1e-12);
}

TEST(LogControlScale, CentreOutsideOrPastTheMidpointGivesThePlainLaw) {
  for (double centre : {kNaN, 5.0, 1000.0, 5000.0, 505.0, 800.0}) {
    LogControlScale scale(10, 1000, centre);
    EXPECT_EQ(scale.GetOffset(), 0.0) << centre;
    EXPECT_NEAR(scale.PositionToValue(0.5), 100, 1e-9) << centre;
    EXPECT_NEAR(scale.ValueToPosition(100), 0.5, 1e-12) << centre;
  }
  // SetRange and SetCentre derive the constants again.
  LogControlScale scale(10, 1000);
  scale.SetCentre(50);
  EXPECT_NEAR(scale.PositionToValue(0.5), 50, 1e-9);
  scale.SetRange(20, 2000);
  EXPECT_NEAR(scale.PositionToValue(0.5), 50, 1e-9);
  EXPECT_NEAR(scale.PositionToValue(0.0), 20, 1e-9);
  EXPECT_EQ(scale.GetMax(), 2000);
}

struct LogCase {
  double min, max, centre;
};

TEST(LogControlScale, CurveMatchesNumpy) {
  const std::vector<LogCase> cases = {
      {100, 60000, 2000}, {10, 1000, kNaN}, {0, 100, 10}, {-60, 12, -40}, {1, 10, 8}, {20, 20000, 1000}};
  const std::vector<double> positions = {-0.25, 0, 0.05, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.99, 1, 1.2};
  std::ostringstream script;
  script.precision(17);
  script << "def derive(a, b, c):\n"
            "    if a <= 0:\n"
            "        c = (c + 2 - a) * 8; b = (b + 2 - a) * 8; a = 16.0\n"
            "    k = 0.0\n"
            "    if a < c < b and 2 * c - b - a < 0:\n"
            "        k = (b * a - c * c) / (2 * c - b - a)\n"
            "    return a, b, k\n"
            "x = np.array([";
  for (double p : positions) script << p << ",";
  script << "])\ncases = [";
  for (const LogCase& c : cases)
    script << "(" << c.min << "," << c.max << "," << (std::isnan(c.centre) ? std::string("float('nan')") : std::to_string(c.centre)) << "),";
  script << "]\n"
            "for mn, mx, c in cases:\n"
            "    a, b, k = derive(mn, mx, c)\n"
            "    lo = np.log10(k + a); hi = np.log10(k + b)\n"
            "    v = np.power(10.0, lo + x * (hi - lo)) - k\n"
            "    if mn <= 0:\n"
            "        v = v / 8 - (2 - mn)\n"
            "    v = np.clip(v, mn, mx)\n"
            "    print(' '.join(repr(float(t)) for t in v))\n";
  std::vector<double> reference;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), reference)) << "python3 with numpy (in scripts/packages.txt) did not run";
  ASSERT_EQ(reference.size(), cases.size() * positions.size());
  size_t i = 0;
  for (const LogCase& c : cases) {
    LogControlScale scale(c.min, c.max, c.centre);
    for (double p : positions) {
      const double expected = reference[i++];
      const double got = scale.PositionToValue(p);
      EXPECT_NEAR(got, expected, 1e-11 * std::max(1.0, std::fabs(expected)))
          << c.min << ".." << c.max << " centre " << c.centre << " at " << p;
      if (p > 0 && p < 1) {
        EXPECT_NEAR(scale.ValueToPosition(expected), p, 1e-11) << c.min << ".." << c.max << " at " << p;
      }
    }
  }
}

}  // namespace
