// Stored oscilloscope settings read back: held to the fields' ranges, and
// damaged ranges falling back to the first-opening defaults.
#include <gtest/gtest.h>

#include <limits>

#include "mixer/analysis/views/ScopeSettings.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ScopeSettingsTest, DefaultsAndGoodValuesStay) {
  ScopeStoredSettings s;
  s.Sanitize();
  EXPECT_EQ(s.xMin, -3000);
  EXPECT_EQ(s.xMax, 3000);
  EXPECT_EQ(s.yMin, -1);
  EXPECT_EQ(s.yMax, 1);
  EXPECT_EQ(s.measureLow, -1000);
  EXPECT_EQ(s.measureHigh, 1000);
  ScopeStoredSettings t;
  t.xMin = 100, t.xMax = 102, t.yMin = 0.3f, t.yMax = 0.302f, t.triggerValue = 0.3f, t.triggerHoldoff = 0.5f;
  t.Sanitize();
  EXPECT_EQ(t.xMin, 100);
  EXPECT_EQ(t.xMax, 102);
  EXPECT_EQ(t.yMin, 0.3f);
  EXPECT_EQ(t.triggerValue, 0.3f);
  EXPECT_EQ(t.triggerHoldoff, 0.5f);
}

TEST(ScopeSettingsTest, DamagedRangesFallBack) {
  struct Case {
    float lo, hi, wantLo, wantHi;
  };
  for (const Case c : {Case{3000, -3000, -3000, 3000}, Case{5, 5, -3000, 3000}, Case{100, 100.5f, -3000, 3000},
                       Case{kNaN, 10, -3000, 10}, Case{-1e9f, 1e9f, -44100, 44100}, Case{-kInf, 0, -3000, 0},
                       Case{50000, 60000, -3000, 3000}}) {
    ScopeStoredSettings s;
    s.xMin = c.lo, s.xMax = c.hi;
    s.Sanitize();
    EXPECT_EQ(s.xMin, c.wantLo) << c.lo << " " << c.hi;
    EXPECT_EQ(s.xMax, c.wantHi) << c.lo << " " << c.hi;
  }
  ScopeStoredSettings y;
  y.yMin = 0.5f, y.yMax = 0.5005f;
  y.Sanitize();
  EXPECT_EQ(y.yMin, -1);
  EXPECT_EQ(y.yMax, 1);
  ScopeStoredSettings other;
  other.axesBrightness = 7, other.triggerHoldoff = -3, other.triggerValue = kNaN, other.measureHigh = kInf;
  other.Sanitize();
  EXPECT_EQ(other.axesBrightness, 1);
  EXPECT_EQ(other.triggerHoldoff, 0);
  EXPECT_EQ(other.triggerValue, 0);
  EXPECT_EQ(other.measureHigh, 1000);
}

TEST(ScopeSettingsTest, XYSettingsHeldToTheirFields) {
  XYStoredSettings s;
  s.Sanitize();
  EXPECT_EQ(s.xMin, -1.1f);
  EXPECT_EQ(s.yMax, 1.1f);
  EXPECT_EQ(s.persistenceLength, 30000);
  XYStoredSettings bad;
  bad.xMin = 0.9995f, bad.xMax = 1;  // the gap must exceed 0.001
  bad.yMin = kNaN, bad.yMax = 5;
  bad.persistenceLength = -4, bad.persistenceDecay = kInf, bad.persistenceWarp = -3, bad.axesBrightness = kNaN;
  bad.Sanitize();
  EXPECT_EQ(bad.xMin, -1.1f);
  EXPECT_EQ(bad.xMax, 1.1f);
  EXPECT_EQ(bad.yMin, -1.1f);
  EXPECT_EQ(bad.yMax, 2.0f);
  EXPECT_EQ(bad.persistenceLength, 0);
  EXPECT_EQ(bad.persistenceDecay, 0);
  EXPECT_EQ(bad.persistenceWarp, -1);
  EXPECT_EQ(bad.axesBrightness, 1);
  XYStoredSettings longTrail;
  longTrail.persistenceLength = 1000000;
  longTrail.Sanitize();
  EXPECT_EQ(longTrail.persistenceLength, 88201);
}

}  // namespace
