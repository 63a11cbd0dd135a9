// Pan values that carry their mode, the effects enables and the reverb's
// primary time.
#include <gtest/gtest.h>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/model/fx/ValuePanFX.h"
#include "mixer/model/fx/ValuePreemptiveSimpleEffectsEnable.h"
#include "mixer/model/fx/ValueReverbPrimaryTime.h"
#include "mixer/model/legacy/ValuePanLegacy.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

UString Text(const char* text) { return UString(text, UString::kASCII); }

ParamID Displayed(uint32_t mix, uint32_t input) {
  return BuildParamID(kBusInputProperty, mix, input, kChannelDisplayedPan);
}

class PanValues : public ::testing::Test {
 protected:
  PanValues() : fCore(&fLog), fDevice(12, 8, 2, 8), fListener(&fLog, "l") {
    fCore.Lay(8, 8);
    fDevice.SetCoreDevice(&fCore);
  }
  CallLog fLog;
  RecordingCoreDevice fCore;
  TestDevice fDevice;
  RecordingListener fListener;
};

TEST_F(PanValues, FXPanLawsByMode) {
  ValuePanFX pan(&fDevice, Displayed(0, 1), -1, -1, -1, -1);
  EXPECT_EQ(pan.PositionFromValue(-1.0f), 0.0f);
  EXPECT_EQ(pan.ValueToDisplay(-1.0f), 0.0f);
  EXPECT_EQ(pan.PositionFromValue(1.0f), 1.0f);
  EXPECT_EQ(pan.ValueToDisplay(1.0f), 128.0f);
  EXPECT_EQ(pan.DisplayToValue(64.0f), 0.0f);
  EXPECT_EQ(pan.DefaultPosition(), 0.5f);
  EXPECT_EQ(pan.TextOfValue(-0.25f), Text("-0.25"));
  pan.SetFromHardware(0.0f, ValuePanFX::kWidthMode);
  EXPECT_EQ(pan.PositionFromValue(1.0f), 1.0f);
  EXPECT_EQ(pan.ValueToDisplay(1.0f), 128.0f);
  EXPECT_EQ(pan.ValueToDisplay(0.0f), 0.0f);
  EXPECT_EQ(pan.DisplayToValue(64.0f), 0.5f);
  EXPECT_EQ(pan.DefaultPosition(), 1.0f);
}

TEST_F(PanValues, TheModeTravelsWithTheValueAndPicksTheGangedParameter) {
  auto* shown = fDevice.Add(new ValuePanFX(&fDevice, Displayed(0, 2), -1, -1, -1, -1));
  for (uint32_t i = 0; i < 8; ++i)
    for (uint32_t p : {kInputPan, kInputBalance, kInputWidth})
      fDevice.Add(new Value(&fDevice, BuildParamID(kBusInputProperty, 0, i, p), -1, -1, -1, -1));
  shown->AddListener(&fListener);
  shown->SetFromHardware(0.3f, ValuePanFX::kBalanceMode);
  float position = 0;
  int mode = 0;
  shown->GetPosition(&position, &mode);
  EXPECT_EQ(mode, ValuePanFX::kBalanceMode);
  EXPECT_FLOAT_EQ(position, 0.65f);
  float value = 0;
  mode = 0;
  shown->GetValueAndExtra(&value, &mode);
  EXPECT_EQ(value, 0.3f);
  EXPECT_EQ(mode, ValuePanFX::kBalanceMode);
  EXPECT_TRUE(fLog.empty());  // a hardware report announces nothing

  shown->SetFromControl(1.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(fLog.front(), "listener:l 1 65536");  // the mode as flags
  for (uint32_t i : {0u, 4u, 7u}) {
    EXPECT_EQ(fDevice.GetBusInputValue(0, i, kInputBalance)->GetValue(), 1.0f) << i;
    EXPECT_EQ(fDevice.GetBusInputValue(0, i, kInputPan)->GetValue(), 0.0f) << i;
  }
  fLog.clear();
  shown->NotifyAll();
  EXPECT_EQ(fLog, (CallLog{"listener:l 1 65536"}));
}

TEST_F(PanValues, LegacyPanTextsAndDefaults) {
  ValuePanLegacy pan(&fDevice, Displayed(0, 1), -1, -1, -1, -1, false);
  EXPECT_EQ(pan.GetValue(), -1.0f);
  EXPECT_EQ(pan.GetDefault(), 64.0f);
  struct Case {
    float v;
    const char* want;
  } cases[] = {{64, "0"}, {100, "+36"}, {10, "-54"}, {128, "+64"}, {0, "-64"}};
  for (const Case& c : cases) EXPECT_EQ(pan.TextOfValue(c.v), Text(c.want)) << c.v;
  EXPECT_EQ(pan.FormatValue(100.0f / 128.0f), Text("+36"));
  EXPECT_EQ(pan.PositionFromValue(64.0f), 0.5f);
  EXPECT_EQ(pan.ValueFromPosition(0.999f), 127.0f);
  pan.SetFromHardware(128.0f, ValuePanLegacy::kWidthMode);
  EXPECT_EQ(pan.TextOfValue(128.0f), Text("128"));
  EXPECT_EQ(pan.FormatValue(0.5f), Text("64"));
  EXPECT_EQ(pan.GetDefault(), 128.0f);
  ValuePanLegacy centred(&fDevice, Displayed(0, 2), -1, -1, -1, -1, true);
  centred.SetFromHardware(128.0f, ValuePanLegacy::kWidthMode);
  EXPECT_EQ(centred.TextOfValue(128.0f), Text("+64"));
  EXPECT_EQ(centred.GetDefault(), 64.0f);
}

class LegacyPanHold : public Orvanta::testing::ManualClockTest {};

TEST_F(LegacyPanHold, HardwareReportsWaitTwoSecondsAfterAChange) {
  CallLog log;
  TestDevice device(2, 4, 2, 4);
  RecordingListener listener(&log, "l");
  ValuePanLegacy pan(&device, Displayed(0, 1), -1, -1, -1, -1, false);
  pan.AddListener(&listener);
  pan.SetFromHardware(64.0f, ValuePanLegacy::kBalanceMode);
  pan.SetFromControl(0.25f, 0, nullptr);
  EXPECT_EQ(pan.GetValue(), 32.0f);
  EXPECT_EQ(log.back(), "listener:l 0.25 65536");
  platform::Clock::AdvanceMs(1000);
  pan.UpdateFromHardwareAndNotify(64.0f, ValuePanLegacy::kBalanceMode);
  EXPECT_EQ(pan.GetValue(), 32.0f);
  EXPECT_EQ(log.size(), 1u);
  platform::Clock::AdvanceMs(2000);
  pan.UpdateFromHardwareAndNotify(96.0f, ValuePanLegacy::kWidthMode);
  EXPECT_EQ(pan.GetValue(), 96.0f);
  EXPECT_EQ(pan.PanModeOf(), ValuePanLegacy::kWidthMode);
  EXPECT_EQ(log.back(), "listener:l 0.75 131072");
}

class EffectsPage : public ValuePreemptiveSimpleEffectsEnable::EffectsClient {
 public:
  int EffectsEnabled(ParamID id) override {
    fShown.push_back(id);
    return 1;
  }
  std::vector<ParamID> fShown;
};

TEST_F(PanValues, SwitchingAnEffectOnShowsItsPageOnce) {
  const ParamID id = BuildParamID(kInputProperty, 3, kEQ, kEQEnable);
  ValuePreemptiveSimpleEffectsEnable enable(&fDevice, id, -1, -1, -1, -1);
  enable.SetFromControl(1.0f, 0, nullptr);  // no client: works all the same
  EXPECT_EQ(enable.GetValue(), 1.0f);
  EffectsPage page;
  enable.SetEffectsClient(&page);
  enable.SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(page.fShown, (std::vector<ParamID>{id}));
  enable.SetFromControl(0.0f, 0, nullptr);
  enable.SetFromControl(1.0f, Value::kGangAcross, nullptr);
  enable.SetFromControl(0.999f, 0, nullptr);
  EXPECT_EQ(page.fShown.size(), 1u);
}

TEST(ReverbPrimaryTime, LogarithmicLawWithTwoSecondsInTheMiddle) {
  TestDevice device(12, 2, 2, 2);
  ValueReverbPrimaryTime time(&device, BuildParamID(kReverbProperty, 0, kAlgo, kReverbTime), -1,
                              -1, -1, -1);
  EXPECT_EQ(time.GetValue(), 500.0f);
  EXPECT_EQ(time.GetDefault(), 0.0f);
  EXPECT_EQ(time.TextOfValue(500.0f), Text("500 ms"));
  EXPECT_EQ(time.TextOfValue(2000.0f), Text("2.00 sec"));
  EXPECT_EQ(time.FormatValue(0.9f), Text("500 ms"));
  EXPECT_NEAR(time.PositionFromValue(2000.0f), 0.5f, 1e-6);
  EXPECT_EQ(time.PositionFromValue(50.0f), 0.0f);
  EXPECT_EQ(time.PositionFromValue(90000.0f), 1.0f);
  EXPECT_NEAR(time.ValueFromPosition(0.5f), 2000.0f, 0.01);
  EXPECT_FLOAT_EQ(time.ValueFromPosition(0.0f), 100.0f);
  EXPECT_EQ(time.ValueFromPosition(1.5f), 60000.0f);
}

}  // namespace
