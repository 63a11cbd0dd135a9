// The effects-mixer Value classes: their position, display and text laws,
// and the constant that ignores the console's roads of change.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/items/DoubleItem.h"
#include "mixer/model/fx/ValueBalWidthPrefFX.h"
#include "mixer/model/fx/ValueCompAttack.h"
#include "mixer/model/fx/ValueCompRelease.h"
#include "mixer/model/fx/ValueCompTrim.h"
#include "mixer/model/fx/ValueFaderFX.h"
#include "mixer/model/fx/ValueLevelMeterFX.h"
#include "mixer/model/fx/ValuePreemptiveScalerFreq.h"
#include "mixer/model/fx/ValuePreemptiveScalerGain.h"
#include "mixer/model/fx/ValuePreemptiveScalerLinearGain.h"
#include "mixer/model/fx/ValuePreemptiveScalerTime.h"
#include "mixer/model/fx/ValuePreemptiveScalerWidthInverting.h"
#include "mixer/model/fx/ValueReverbReflectionsSize.h"
#include "mixer/model/fx/ValueReverbSendReturnFX.h"
#include "mixer/model/fx/ValueSimpleConst.h"
#include "mixer/model/fx/ValueTrimFX.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

constexpr ParamID kID = BuildParamID(kInputProperty, 0, kInput, kInputTrim);

UString Text(const char* text) { return UString(text, UString::kASCII); }

class FXValues : public ::testing::Test {
 protected:
  FXValues() : fDevice(12, 8, 4, 8) {}
  TestDevice fDevice;
};

TEST_F(FXValues, ScalerIsLinearAndUnclamped) {
  ValuePreemptiveScalerGain gain(&fDevice, kID, -1, -1, -1, -1, -144.0f, 0.0f);
  EXPECT_EQ(gain.PositionFromValue(0.0f), 1.0f);
  EXPECT_EQ(gain.PositionFromValue(-144.0f), 0.0f);
  EXPECT_EQ(gain.ValueFromPosition(0.5f), -72.0f);
  EXPECT_EQ(gain.PositionFromValue(72.0f), 1.5f);
  EXPECT_EQ(gain.ValueFromPosition(-1.0f), -288.0f);
  EXPECT_EQ(gain.ValueToDisplay(-3.0f), -3.0f);
  EXPECT_EQ(gain.DisplayToValue(-3.0f), -3.0f);
  EXPECT_EQ(gain.TextOfValue(-6.0f), Text("-6.00 dB"));
}

TEST_F(FXValues, ScalersInstallTheirFormatters) {
  ValuePreemptiveScalerTime time(&fDevice, kID, -1, -1, -1, -1, 0, 5000);
  ValuePreemptiveScalerFreq freq(&fDevice, kID, -1, -1, -1, -1, 20, 20000);
  ValuePreemptiveScalerLinearGain linear(&fDevice, kID, -1, -1, -1, -1, 0, 1);
  ValuePreemptiveScalerWidthInverting width(&fDevice, kID, -1, -1, -1, -1, -1, 1);
  ValueCompAttack attack(&fDevice, kID, -1, -1, -1, -1);
  ValueCompRelease release(&fDevice, kID, -1, -1, -1, -1);
  ValueCompTrim trim(&fDevice, kID, -1, -1, -1, -1);
  ValueReverbReflectionsSize size(&fDevice, kID, -1, -1, -1, -1, 0, 100);
  UseLocalizedWords();
  EXPECT_EQ(time.TextOfValue(1500), Text("1.50 sec"));
  EXPECT_EQ(freq.TextOfValue(440), Text("440.0 Hz"));
  EXPECT_EQ(linear.TextOfValue(0.5f), Text("-6.0 dB"));
  EXPECT_EQ(width.TextOfValue(0.0f), Text("MONO"));
  EXPECT_EQ(attack.TextOfValue(55.0f), Text("55 ms"));
  EXPECT_EQ(release.TextOfValue(1200.0f), Text("1.20 sec"));
  EXPECT_EQ(trim.TextOfValue(-2.0f), Text("-2.0 dB"));
  EXPECT_EQ(size.TextOfValue(42.0f), Text("42%"));
  // The fixed ranges of the compressor values.
  EXPECT_EQ(attack.ValueFromPosition(0.0f), 10.0f);
  EXPECT_EQ(attack.ValueFromPosition(1.0f), 100.0f);
  EXPECT_EQ(release.ValueFromPosition(1.0f), 2000.0f);
  EXPECT_EQ(trim.ValueFromPosition(0.0f), -6.0f);
  EXPECT_EQ(trim.ValueFromPosition(1.0f), 0.0f);
}

TEST_F(FXValues, TrimSnapsToZeroAndMapsDisplayOntoSixtyFourTo255) {
  ValueTrimFX trim(&fDevice, kID, -1, -1, -1, -1);
  trim.SetMinimum(-96.0f);
  trim.SetMaximum(22.0f);
  const float atZero = trim.ValueFromPosition(96.0f / 118.0f);
  EXPECT_EQ(atZero, 0.0f);
  EXPECT_FALSE(std::signbit(atZero));
  EXPECT_NE(trim.ValueFromPosition(0.8136f), 0.0f);  // not near enough
  EXPECT_EQ(trim.ValueToDisplay(-96.0f), 64.0f);
  EXPECT_EQ(trim.ValueToDisplay(22.0f), 255.0f);
  EXPECT_EQ(trim.DisplayToValue(64.0f), -96.0f);
  EXPECT_EQ(trim.DisplayToValue(255.0f), 22.0f);
  EXPECT_EQ(trim.PositionFromValue(22.0f), 1.0f);
  struct Case {
    float v;
    const char* want;
  } cases[] = {{11.5f, "+12"}, {-0.4f, "0"}, {-6.0f, "-6"}, {-2.7f, "-2"},
               {2.5f, "+3"},   {0.4f, "0"},  {0.0f, "0"},   {1e30f, "+2147483647"}};
  for (const Case& c : cases) EXPECT_EQ(trim.TextOfValue(c.v), Text(c.want)) << c.v;
}

TEST_F(FXValues, FaderSquareLaw) {
  ValueFaderFX fader(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(fader.PositionFromValue(0.25f), 0.5f);
  EXPECT_EQ(fader.ValueFromPosition(0.5f), 0.25f);
  EXPECT_EQ(fader.ValueToDisplay(0.25f), 16384.0f);
  EXPECT_EQ(fader.DisplayToValue(32768.0f), 1.0f);
  EXPECT_EQ(fader.TextOfValue(0.25f), Text("-12.0 dB"));
  fader.SetFromHardware(1.0f);
  EXPECT_EQ(fader.FormatValue(0.1f), Text("0.0 dB"));
}

TEST_F(FXValues, BalanceWidthPreferenceIsShownInverted) {
  ValueBalWidthPrefFX pref(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(pref.PositionFromValue(0.0f), 1.0f);
  EXPECT_EQ(pref.PositionFromValue(1.0f), 0.0f);
  pref.SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(pref.GetValue(), 0.0f);
  pref.SetFromControl(0.0f, 0, nullptr);
  EXPECT_EQ(pref.GetValue(), 1.0f);
}

TEST_F(FXValues, MeterAndReverbLevels) {
  ValueLevelMeterFX meter(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(meter.PositionFromValue(0.3f), 0.3f);
  ValueReverbSendReturnFX send(&fDevice, kID, -1, -1, -1, -1);
  EXPECT_EQ(send.TextOfValue(0.5f), Text("-6.0"));
  EXPECT_EQ(send.TextOfValue(0.0f), Text("-inf"));
  EXPECT_EQ(send.PositionFromValue(0.5f), 0.5f);
}

TEST_F(FXValues, SimpleConstIgnoresTheConsolesRoadsOfChange) {
  CallLog log;
  RecordingCoreDevice core(&log);
  ValueSimpleConst constant(&fDevice, kID, -1, -1, -1, -1);
  constant.SetCoreDevice(&core);
  constant.SetInitialValue(7.0f);
  EXPECT_TRUE(constant.IsValid());
  constant.SetFromControl(1.0f, Value::kGangAll, nullptr);
  constant.SetFromDisplay(2.0f, 0);
  constant.SetFromHardware(3.0f);
  constant.UpdateFromHardware(4.0f);
  constant.UpdateFromHardwareAndNotify(5.0f);
  Orvanta::NumberUndoItem undo(6.0f);
  constant.ApplyUndo(&undo);
  constant.ApplyItem(Orvanta::DoubleItem::Create(UString(u"k"), 8.0), true);
  EXPECT_EQ(constant.GetValue(), 7.0f);
  EXPECT_TRUE(log.empty());
  constant.SetFromControlNoGang(0.5f, nullptr);
  EXPECT_EQ(constant.GetValue(), 0.5f);
  EXPECT_EQ(log.size(), 1u);  // stored, announced and sent
  constant.SetDefault(3.0f);
  EXPECT_EQ(constant.GetDefault(), 3.0f);
}

}  // namespace
