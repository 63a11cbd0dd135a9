// The raw-number Values of the older interfaces.
#include <gtest/gtest.h>

#include "mixer/model/legacy/ValueLegacyBusAssign.h"
#include "mixer/model/legacy/ValueLegacyFader.h"
#include "mixer/model/legacy/ValueLegacyLevelMeter.h"
#include "mixer/model/legacy/ValueLegacyTrim.h"
#include "mixer/model/legacy/ValueLegacyTrimSollen8USB.h"
#include "mixer/model/legacy/ValueTimerScaler.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

constexpr ParamID kID = BuildParamID(kBusInputProperty, 0, 1, kInputFader);

UString Text(const char* text) { return UString(text, UString::kASCII); }

class LegacyValues : public ::testing::Test {
 protected:
  LegacyValues() : fDevice(2, 8, 4, 8) {}
  TestDevice fDevice;
};

TEST_F(LegacyValues, FaderStepsAndClamps) {
  ValueLegacyFader fader(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(fader.GetValue(), 32768.0f);
  struct Case {
    float position;
    float value;
  } cases[] = {{1.0f, 32768}, {0.999f, 32512}, {1.5f, 32768}, {0.5f, 16384},
               {0.0f, 0},     {-0.5f, 0},      {0.004f, 0}};
  for (const Case& c : cases) EXPECT_EQ(fader.ValueFromPosition(c.position), c.value) << c.position;
  EXPECT_EQ(fader.PositionFromValue(40000.0f), 1.0f);
  EXPECT_EQ(fader.PositionFromValue(-5.0f), 0.0f);
  EXPECT_EQ(fader.PositionFromValue(16384.0f), 0.5f);
}

TEST_F(LegacyValues, FaderLawTexts) {
  ValueLegacyFader fader(&fDevice, kID, -1, -1, -1, -1);
  struct Case {
    float v;
    const char* want;
  } cases[] = {{32768, "0.0 dB"}, {32767, "0.0 dB"}, {16384, "-12.0 dB"}, {256, "-84 dB"},
               {0, "-inf dB"},    {1, "-inf dB"},    {-5, "-inf dB"},     {40000, "+3.5 dB"},
               {1e30f, "+193 dB"}};
  for (const Case& c : cases) EXPECT_EQ(fader.TextOfValue(c.v), Text(c.want)) << c.v;
  EXPECT_EQ(fader.FormatValue(0.999f), fader.TextOfValue(32512.0f));
}

TEST_F(LegacyValues, MeterIsNotClamped) {
  ValueLegacyLevelMeter meter(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(meter.PositionFromValue(65536.0f), 2.0f);
  EXPECT_EQ(meter.ValueFromPosition(0.5f), 16384.0f);
}

TEST_F(LegacyValues, TrimInWholeDecibels) {
  ValueLegacyTrim trim(&fDevice, kID, -1, -1, -1, -1);
  trim.SetMinimum(0.0f);
  trim.SetMaximum(53.0f);
  EXPECT_EQ(trim.ValueFromPosition(0.5f), 26.0f);
  EXPECT_EQ(trim.TextOfValue(26.0f), Text("+26"));
  EXPECT_EQ(trim.TextOfValue(0.0f), Text("0"));
  EXPECT_EQ(trim.TextOfValue(-3.0f), Text("-3"));
  EXPECT_EQ(trim.TextOfValue(-2.5f), Text("-3"));  // floor
  EXPECT_EQ(trim.ValueToDisplay(0.0f), 64.0f);
  EXPECT_EQ(trim.ValueToDisplay(53.0f), 255.0f);
  EXPECT_EQ(trim.DisplayToValue(255.0f), 53.0f);
}

TEST_F(LegacyValues, Sollen8USBTrimMovesInThreeDecibelSteps) {
  ValueLegacyTrimSollen8USB trim(&fDevice, kID, -1, -1, -1, -1);
  trim.SetMinimum(0.0f);
  trim.SetMaximum(48.0f);
  EXPECT_EQ(trim.ValueFromPosition(0.5f), 24.0f);
  EXPECT_EQ(trim.ValueFromPosition(0.55f), 24.0f);
  EXPECT_EQ(trim.ValueFromPosition(1.0f), 48.0f);
  EXPECT_EQ(trim.ValueFromPosition(0.6f), 27.0f);
  EXPECT_EQ(trim.DisplayToValue(255.0f), 48.0f);
  EXPECT_EQ(trim.DisplayToValue(160.0f), 24.0f);  // 24.12 rounded down
  EXPECT_EQ(trim.ValueToDisplay(48.0f), 255.0f);
  EXPECT_EQ(trim.TextOfValue(24.0f), Text("+24"));
}

TEST_F(LegacyValues, BusAssignShowsNoOutputAs255) {
  ValueLegacyBusAssign assign(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(assign.GetValue(), -1.0f);
  EXPECT_EQ(assign.PositionFromValue(0.0f), 255.0f);
  EXPECT_EQ(assign.PositionFromValue(3.0f), 3.0f);
  assign.SetFromControl(255.0f, 0, nullptr);
  EXPECT_EQ(assign.GetValue(), 0.0f);
  assign.SetFromControl(3.0f, 0, nullptr);
  EXPECT_EQ(assign.GetValue(), 3.0f);
}

TEST_F(LegacyValues, TimerScalerIsLinear) {
  ValueTimerScaler scaler(&fDevice, kID, -1, -1, -1, -1, 10.0f, 110.0f);
  EXPECT_EQ(scaler.PositionFromValue(60.0f), 0.5f);
  EXPECT_EQ(scaler.ValueFromPosition(1.5f), 160.0f);
}

}  // namespace
