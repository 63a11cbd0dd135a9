// The texts of the Value formatters and the graph panes' axis mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mixer/model/display/LogScale.h"
#include "mixer/model/display/StringDisplayCompAttack.h"
#include "mixer/model/display/StringDisplayCompRatio.h"
#include "mixer/model/display/StringDisplayCompRelease.h"
#include "mixer/model/display/StringDisplayCompThreshold.h"
#include "mixer/model/display/StringDisplayCompTrim.h"
#include "mixer/model/display/StringDisplayFreq.h"
#include "mixer/model/display/StringDisplayGain.h"
#include "mixer/model/display/StringDisplayLinearGain.h"
#include "mixer/model/display/StringDisplayPrintf.h"
#include "mixer/model/display/StringDisplayScalerPrintf.h"
#include "mixer/model/display/StringDisplayTime.h"
#include "mixer/model/display/StringDisplayVCEQFreq.h"
#include "mixer/model/display/StringDisplayVCEQGain.h"
#include "mixer/model/display/StringDisplayVCEQQ.h"
#include "mixer/model/display/StringDisplayWidthInverting.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

UString Text(const char* text) { return UString(text, UString::kASCII); }

struct FormatCase {
  std::shared_ptr<Value::StringDisplay> display;
  float v;
  const char* want;
};

TEST(DisplayFormats, FixedFormats) {
  auto time = std::make_shared<StringDisplayTime>();
  auto release = std::make_shared<StringDisplayCompRelease>();
  auto freq = std::make_shared<StringDisplayFreq>();
  auto eqFreq = std::make_shared<StringDisplayVCEQFreq>();
  auto eqGain = std::make_shared<StringDisplayVCEQGain>();
  auto gain = std::make_shared<StringDisplayGain>();
  const FormatCase cases[] = {
      {time, 999.6f, "1000 ms"},          {time, 1000.0f, "1.00 sec"},
      {time, 1500.0f, "1.50 sec"},        {time, 12.4f, "12 ms"},
      {release, 999.6f, "1000 ms"},       {release, 2000.0f, "2.00 sec"},
      {std::make_shared<StringDisplayCompAttack>(), 1500.0f, "1500 ms"},
      {freq, 999.9f, "999.9 Hz"},         {freq, 12345.0f, "12.345 kHz"},
      {eqFreq, 12345.0f, "12.35 kHz"},    {eqFreq, 20.0f, "20.0 Hz"},
      {eqGain, 10.0f, "+10.0 dB"},        {eqGain, 3.0f, "+3.00 dB"},
      {eqGain, 0.0f, "0.00 dB"},          {eqGain, -12.5f, "-12.50 dB"},
      {gain, -6.0f, "-6.00 dB"},
      {std::make_shared<StringDisplayVCEQQ>(), 0.7071f, "0.71"},
      {std::make_shared<StringDisplayCompRatio>(), 4.0f, "4.0:1"},
      {std::make_shared<StringDisplayCompThreshold>(), -20.25f, "-20.2 dB"},
      {std::make_shared<StringDisplayCompTrim>(), -3.0f, "-3.0 dB"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(c.display->Format(nullptr, c.v), Text(c.want)) << c.want;
}

TEST(DisplayFormats, LinearGainInDecibels) {
  StringDisplayLinearGain gain;
  EXPECT_EQ(gain.Format(nullptr, 1.0f), Text("0.0 dB"));
  EXPECT_EQ(gain.Format(nullptr, 0.5f), Text("-6.0 dB"));
  EXPECT_EQ(gain.Format(nullptr, 0.0f), Text("-inf dB"));
  EXPECT_EQ(gain.Format(nullptr, -1.0f), Text("inf dB"));  // the log is not a number
}

TEST(DisplayFormats, HugeNumbersFromTheHardwareGiveTheirWholeText) {
  StringDisplayGain gain;
  const UString text = gain.Format(nullptr, 1e20f);
  EXPECT_EQ(text, Text("100000002004087734272.00 dB"));
  StringDisplayTime time;
  const std::string huge = time.Format(nullptr, std::numeric_limits<float>::max()).ToUTF8();
  EXPECT_EQ(huge.size(), 43u);  // 36 digits, two decimals and the unit
  EXPECT_EQ(huge.substr(0, 6), "340282");
  EXPECT_EQ(huge.substr(huge.size() - 4), " sec");
  StringDisplayVCEQGain eqGain;
  EXPECT_EQ(eqGain.Format(nullptr, -std::numeric_limits<float>::infinity()), Text("-inf dB"));
}

TEST(DisplayFormats, WidthWords) {
  model_test::UseLocalizedWords();  // the words fall back to their keys
  StringDisplayWidthInverting width;
  struct Case {
    float v;
    const char* want;
  } cases[] = {{-1.0f, "SWAPPED"}, {-0.999f, "100% SWAPPED"}, {-0.5f, "50% SWAPPED"},
               {-0.004f, "MONO"},  {0.004f, "MONO"},          {0.5f, "50%"},
               {0.994f, "99%"},    {1.0f, "STEREO"},          {1.2f, ""}};
  for (const Case& c : cases) EXPECT_EQ(width.Format(nullptr, c.v), Text(c.want)) << c.v;
}

TEST(DisplayFormats, PrintfAndScaledPrintf) {
  StringDisplayPrintf percent(UString(u"%0.0f%%"));
  EXPECT_EQ(percent.Format(nullptr, 42.4f), Text("42%"));
  // Units above 127 in the format become blanks.
  StringDisplayPrintf wide(UString(u"%0.1f\u00b0"));
  EXPECT_EQ(wide.Format(nullptr, 1.0f), Text("1.0 "));
  StringDisplayScalerPrintf scaled(0.0f, 1.0f, 20.0f, 20000.0f, UString(u"%0.0f Hz"));
  EXPECT_EQ(scaled.Scale(0.5f), 10010.0f);
  EXPECT_EQ(scaled.Scale(0.0f), 20.0f);
  EXPECT_EQ(scaled.Scale(1.0f), 20000.0f);
  EXPECT_EQ(scaled.Format(nullptr, 0.5f), Text("10010 Hz"));
}

TEST(DisplayFormats, LogScaleRange) {
  LogScale scale;
  scale.log = true;
  scale.lo = -100.0f;
  scale.hi = 100.0f;
  scale.SetRange();
  EXPECT_DOUBLE_EQ(scale.scale, 0.25);
  EXPECT_DOUBLE_EQ(scale.offset, 0.5);
  EXPECT_DOUBLE_EQ(scale.Map(-100.0f), 0.0);
  EXPECT_DOUBLE_EQ(scale.Map(100.0f), 1.0);
  EXPECT_DOUBLE_EQ(scale.Map(0.5f), 0.5);  // flat between -1 and 1
  scale.lo = 0.5f;
  scale.hi = 1.0f;
  scale.SetRange();
  EXPECT_TRUE(std::isinf(scale.scale));
}

}  // namespace
