// ValueTimer's hold-off on the manual clock and ValueMultiplexor's choice of
// source.
#include <gtest/gtest.h>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/DoubleItem.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/values/ValueMultiplexor.h"
#include "mixer/model/values/ValueTimer.h"

namespace {

using namespace model_test;

constexpr ParamID kID = BuildParamID(kBusProperty, 1, kMix, kBusFader);

class ValueTimerHold : public Orvanta::testing::ManualClockTest {
 protected:
  ValueTimerHold() : fDevice(2, 4, 4, 4), fTimer(&fDevice, kID, -1, -1, -1, -1) {}
  TestDevice fDevice;
  ValueTimer fTimer;
};

TEST_F(ValueTimerHold, AReportAfterAConsoleChangeIsIgnoredForTwoSeconds) {
  fTimer.SetFromControl(0.5f, 0, nullptr);
  platform::Clock::AdvanceMs(1900);
  fTimer.UpdateFromHardware(0.1f);
  EXPECT_EQ(fTimer.GetValue(), 0.5f);
  platform::Clock::AdvanceMs(200);  // 2.1 s after the change
  fTimer.UpdateFromHardware(0.1f);
  EXPECT_EQ(fTimer.GetValue(), 0.1f);
  EXPECT_TRUE(fTimer.IsValid());
}

TEST_F(ValueTimerHold, UndoAndConfigurationsStartTheHoldToo) {
  CallLog log;
  RecordingListener listener(&log, "l");
  fTimer.AddListener(&listener);
  Orvanta::NumberUndoItem undo(0.25f);
  fTimer.ApplyUndo(&undo);
  platform::Clock::AdvanceMs(1000);
  log.clear();
  fTimer.UpdateFromHardwareAndNotify(0.9f);
  EXPECT_EQ(fTimer.GetValue(), 0.25f);
  EXPECT_TRUE(log.empty());  // a held report is not announced
  platform::Clock::AdvanceMs(1500);
  fTimer.ApplyItem(Orvanta::DoubleItem::Create(UString(u"f"), 0.75), false);
  platform::Clock::AdvanceMs(1999);
  fTimer.UpdateFromHardwareAndNotify(0.9f);
  EXPECT_EQ(fTimer.GetValue(), 0.75f);
  platform::Clock::AdvanceMs(2);
  fTimer.UpdateFromHardwareAndNotify(0.9f);
  EXPECT_EQ(fTimer.GetValue(), 0.9f);
  EXPECT_EQ(log.back(), "listener:l 0.9 0");
  // A plain hardware store is never held.
  fTimer.SetFromControl(0.5f, 0, nullptr);
  fTimer.SetFromHardware(0.3f);
  EXPECT_EQ(fTimer.GetValue(), 0.3f);
}

// A source whose position law differs from the identity, to see the
// multiplexor borrow the active source's conversions.
class Doubling : public Value {
 public:
  using Value::Value;
  float PositionFromValue(float v) override { return v * 2.0f; }
  float ValueFromPosition(float p) override { return p / 2.0f; }
};

class Multiplexor : public ::testing::Test {
 protected:
  Multiplexor()
      : fCore(&fLog),
        fDevice(2, 4, 4, 4),
        fFirst(&fDevice, BuildParamID(kInputProperty, 0, 0, kInputTrim), -1, -1, -1, -1),
        fSecond(&fDevice, BuildParamID(kInputProperty, 0, 0, kInstrumentTrim), -1, -1, -1, -1),
        fSelector(&fDevice, BuildParamID(kInputProperty, 0, 0, kInstrumentMode), -1, -1, -1, -1),
        fMux(&fDevice, BuildParamID(kInputProperty, 0, 0, kInputTrimMultiplexor), -1, -1, -1, -1),
        fListener(&fLog, "l"),
        fOSCClient(&fLog, "osc") {
    fOSC.AdoptClient(&fOSCClient);
    fDevice.SetOSCServer(&fOSC);
    fMux.AddListener(&fListener);
  }
  ~Multiplexor() override { fOSC.ReleaseClient(&fOSCClient); }
  CallLog fLog;
  RecordingCoreDevice fCore;
  OSCServer fOSC;
  TestDevice fDevice;
  Value fFirst;
  Doubling fSecond;
  Value fSelector;
  ValueMultiplexor fMux;
  RecordingListener fListener;
  RecordingOSCDevice fOSCClient;
};

TEST_F(Multiplexor, TheSelectorChoosesAtExactlyOne) {
  EXPECT_EQ(fMux.Active(), nullptr);
  EXPECT_EQ(fMux.PositionFromValue(0.3f), 0.3f);  // identity without a source
  fMux.SetSources(&fFirst, &fSecond, nullptr);
  EXPECT_EQ(fMux.Active(), &fFirst);
  fMux.SetSources(&fFirst, &fSecond, &fSelector);
  fSelector.SetFromHardware(0.999f);
  EXPECT_EQ(fMux.Active(), &fFirst);
  fSelector.SetFromHardware(1.0f);
  EXPECT_EQ(fMux.Active(), &fSecond);
  EXPECT_EQ(fMux.PositionFromValue(0.25f), 0.5f);
  fMux.ClearSources();
  EXPECT_EQ(fMux.Active(), nullptr);
  EXPECT_EQ(fFirst.ListenerCount(), 0);
  EXPECT_EQ(fSecond.ListenerCount(), 0);
  EXPECT_EQ(fSelector.ListenerCount(), 0);
}

TEST_F(Multiplexor, AChangeGoesToTheActiveSourceAndComesBackOnce) {
  fMux.SetSources(&fFirst, &fSecond, &fSelector);
  fFirst.SetCoreDevice(&fCore);
  fMux.SetFromControl(0.5f, 0, &fListener);
  EXPECT_EQ(fFirst.GetValue(), 0.5f);
  EXPECT_EQ(fMux.GetValue(), 0.5f);
  const std::string first = std::to_string(fFirst.GetParamID());
  const std::string mux = std::to_string(fMux.GetParamID());
  // The source announces itself and reaches the hardware; its notification
  // brings the multiplexor to announce itself, the sender included.
  const CallLog expected = {"osc:osc " + first, "osc:osc " + mux, "listener:l 0.5 0",
                            "core:set " + first + " 0.5 0"};
  EXPECT_EQ(fLog, expected);
}

TEST_F(Multiplexor, ListenersAlwaysSeeTheActiveSourcesValue) {
  fMux.SetSources(&fFirst, &fSecond, &fSelector);
  fFirst.SetFromHardware(0.2f);
  fSecond.SetFromHardware(0.4f);
  fSelector.SetFromControl(1.0f, 0, nullptr);  // switch to the second source
  EXPECT_EQ(fMux.GetValue(), 0.4f);
  EXPECT_EQ(Only(fLog, "listener:").back(), "listener:l 0.8 0");  // doubled law
  fLog.clear();
  fFirst.SetFromControl(0.9f, 0, nullptr);  // the inactive source
  EXPECT_EQ(fMux.GetValue(), 0.4f);
  EXPECT_EQ(Only(fLog, "listener:"), (CallLog{"listener:l 0.8 0"}));
  fSecond.SetFromControl(0.25f, 0, nullptr);
  EXPECT_EQ(fMux.GetValue(), 0.125f);
}

}  // namespace
