// Values with graph control points: their curves and how changes reach the
// listeners, the control points, OSC and the core device.
#include <gtest/gtest.h>

#include "mixer/model/points/ValueFreq.h"
#include "mixer/model/points/ValueGain.h"
#include "mixer/model/points/ValueQ.h"
#include "mixer/model/points/ValueRatio.h"
#include "mixer/model/points/ValueReverbCrossover.h"
#include "mixer/model/points/ValueReverbTime.h"
#include "mixer/model/points/ValueThreshold.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

constexpr ParamID kFreqID = BuildParamID(kInputProperty, 2, kEQ_LMF, kEQFreq);

UString Text(const char* text) { return UString(text, UString::kASCII); }

TEST(ControlPointCurves, EQAndCompressorLaws) {
  TestDevice device(12, 4, 2, 4);
  ValueFreq freq(&device, kFreqID, -1, -1, -1, -1);
  EXPECT_EQ(freq.GetValue(), 500.0f);
  EXPECT_EQ(freq.GetDefault(), 500.0f);
  EXPECT_EQ(freq.PositionFromValue(20.0f), 0.0f);
  EXPECT_EQ(freq.PositionFromValue(20000.0f), 1.0f);
  EXPECT_NEAR(freq.PositionFromValue(632.5f), 0.5f, 1e-4);
  EXPECT_EQ(freq.PositionFromValue(10.0f), 0.0f);
  EXPECT_EQ(freq.PositionFromValue(40000.0f), 1.0f);
  EXPECT_EQ(freq.PositionFromValue(-5.0f), 0.0f);
  EXPECT_NEAR(freq.ValueFromPosition(0.5f), 632.46f, 0.05);
  EXPECT_FLOAT_EQ(freq.ValueFromPosition(0.0f), 20.0f);  // the law gives 20.000002
  EXPECT_EQ(freq.ValueFromPosition(1.0f), 20000.0f);
  EXPECT_EQ(freq.ValueFromPosition(2.0f), 20000.0f);
  EXPECT_EQ(freq.TextOfValue(1234.0f), Text("1.23 kHz"));

  ValueGain gain(&device, kFreqID, -1, -1, -1, -1);
  EXPECT_EQ(gain.PositionFromValue(0.0f), 0.5f);
  EXPECT_EQ(gain.ValueFromPosition(1.0f), 20.0f);
  EXPECT_EQ(gain.PositionFromValue(40.0f), 1.5f);  // not clamped
  EXPECT_EQ(gain.TextOfValue(3.0f), Text("+3.00 dB"));

  ValueQ q(&device, kFreqID, -1, -1, -1, -1);
  EXPECT_EQ(q.GetValue(), 1.0f);
  EXPECT_EQ(q.PositionFromValue(3.0f), 1.0f);
  EXPECT_EQ(q.PositionFromValue(0.01f), 0.0f);
  EXPECT_FLOAT_EQ(q.ValueFromPosition(1.0f), 3.0f);
  EXPECT_EQ(q.PositionFromValue(9.0f), 1.0f);

  ValueThreshold threshold(&device, kFreqID, -1, -1, -1, -1);
  EXPECT_EQ(threshold.PositionFromValue(-60.0f), 0.0f);
  EXPECT_EQ(threshold.PositionFromValue(-24.0f), 0.5f);
  EXPECT_EQ(threshold.ValueFromPosition(0.0f), -48.0f);
  EXPECT_EQ(threshold.TextOfValue(-24.0f), Text("-24.0 dB"));

  ValueRatio ratio(&device, kFreqID, -1, -1, -1, -1);
  EXPECT_EQ(ratio.GetValue(), 1.0f);
  EXPECT_NEAR(ratio.PositionFromValue(20.0f), 19.0f / 9.0f, 1e-6);
  EXPECT_EQ(ratio.ValueFromPosition(1.0f), 10.0f);
  EXPECT_EQ(ratio.TextOfValue(4.0f), Text("4.0:1"));
}

TEST(ControlPointCurves, ReverbTimeAndCrossover) {
  TestDevice device(12, 4, 2, 4);
  ValueReverbTime time(&device, kFreqID, -1, -1, -1, -1);
  EXPECT_EQ(time.PositionFromValue(150.0f), 1.0f);
  EXPECT_EQ(time.TextOfValue(150.0f), Text("150%"));
  EXPECT_EQ(time.TextOfValue(50.0f), Text("50%"));
  EXPECT_EQ(time.ValueFromPosition(0.25f), 25.0f);
  ValueReverbCrossover cross(&device, kFreqID, -1, -1, -1, -1, 100.0f, 20000.0f);
  EXPECT_EQ(cross.TextOfValue(999.0f), Text("999.0 Hz"));
  EXPECT_EQ(cross.TextOfValue(1000.0f), Text("1.000 kHz"));
  EXPECT_EQ(cross.PositionFromValue(50.0f), 0.0f);
  EXPECT_EQ(cross.PositionFromValue(30000.0f), 1.0f);
  EXPECT_FLOAT_EQ(cross.ValueFromPosition(0.0f), 100.0f);
  EXPECT_EQ(cross.ValueFromPosition(1.5f), 20000.0f);
}

class ControlPointRoad : public ::testing::Test {
 protected:
  ControlPointRoad()
      : fCore(&fLog),
        fDevice(12, 4, 2, 4),
        fHost(&fLog),
        fOSCA(&fLog, "a"),
        fListener(&fLog, "l1"),
        fOther(&fLog, "l2"),
        fPoint(&fLog, "p1"),
        fPoint2(&fLog, "p2") {
    fCore.Lay(4, 4);
    fOSC.AdoptClient(&fOSCA);
    fDevice.SetCoreDevice(&fCore);
    fDevice.SetPlugInHost(&fHost);
    fDevice.SetOSCServer(&fOSC);
  }
  ~ControlPointRoad() override { fOSC.ReleaseClient(&fOSCA); }
  template <class V>
  V* Wire(V* value) {
    fDevice.Add(value);
    fDevice.ForAllValues(Device::kAttachCoreDevice);
    fDevice.ForAllValues(Device::kAttachPlugInHost);
    value->AddListener(&fListener);
    value->AddListener(&fOther);
    value->AddControlPoint(&fPoint);
    value->AddControlPoint(&fPoint2);
    return value;
  }

  CallLog fLog;
  RecordingCoreDevice fCore;
  OSCServer fOSC;
  TestDevice fDevice;
  RecordingPlugInHost fHost;
  RecordingOSCDevice fOSCA;
  RecordingListener fListener;
  RecordingListener fOther;
  RecordingListener fPoint;
  RecordingListener fPoint2;
};

TEST_F(ControlPointRoad, AControlChangeReachesEveryoneButItsSenderAndNoSurface) {
  auto* gain = Wire(new ValueGain(&fDevice, kFreqID, 1, 3, 0, 2));  // mapped
  gain->SetFromControl(0.75f, Value::kGangAll, &fListener);
  const std::string id = std::to_string(kFreqID);
  const CallLog expected = {"core:set " + id + " 10 0", "osc:a " + id, "listener:l2 0.75 0",
                            "listener:p1 10 0", "listener:p2 10 0"};
  EXPECT_EQ(fLog, expected);  // flags unused: no gang, no surface
}

TEST_F(ControlPointRoad, AControlPointThatMovesTheValueIsNotToldBack) {
  auto* freq = Wire(new ValueFreq(&fDevice, kFreqID, 1, 3, 0, 2));
  fPoint.fAnswer = 5;
  fPoint2.fAnswer = 9;
  EXPECT_EQ(freq->NotifyControlPoints(1000.0f, &fPoint2), 5);
  EXPECT_EQ(freq->NotifyControlPoints(1000.0f, nullptr), 9);  // the last one's answer
  fLog.clear();
  freq->SetFromControlPoint(1000.0f, &fPoint);
  EXPECT_EQ(freq->GetValue(), 1000.0f);
  EXPECT_EQ(Only(fLog, "listener:p"), (CallLog{"listener:p2 1000 0"}));
  EXPECT_EQ(Only(fLog, "listener:l").size(), 2u);
  EXPECT_EQ(Only(fLog, "osc:").size(), 1u);
  EXPECT_EQ(Only(fLog, "surface").size(), 0u);
}

TEST_F(ControlPointRoad, NoGangAndNotifyAllTellEveryone) {
  auto* q = Wire(new ValueQ(&fDevice, kFreqID, 1, 3, 0, 2));
  q->SetFromControlNoGang(1.0f, &fOSCA);
  EXPECT_EQ(Only(fLog, "osc:").size(), 0u);  // that OSC client is not told
  EXPECT_EQ(Only(fLog, "listener:").size(), 4u);
  fLog.clear();
  q->NotifyAll();
  EXPECT_EQ(Only(fLog, "osc:").size(), 1u);
  EXPECT_EQ(Only(fLog, "listener:").size(), 4u);
  EXPECT_EQ(Only(fLog, "surface").size(), 0u);
}

TEST_F(ControlPointRoad, ReverbValuesTellControlPointsBeforeListeners) {
  auto* time = Wire(new ValueReverbTime(&fDevice, kFreqID, 1, 3, 0, 2));
  time->SetFromControl(0.5f, 0, &fPoint);
  const std::string id = std::to_string(kFreqID);
  EXPECT_EQ(fLog, (CallLog{"core:set " + id + " 50 0", "osc:a " + id, "listener:p2 50 0",
                           "listener:l1 0.5 0", "listener:l2 0.5 0"}));
  fLog.clear();
  time->NotifyAll();
  EXPECT_EQ(fLog, (CallLog{"osc:a " + id, "listener:p1 50 0", "listener:p2 50 0",
                           "listener:l1 0.5 0", "listener:l2 0.5 0"}));
}

TEST_F(ControlPointRoad, ControlPointListKeepsOneEntryPerPoint) {
  auto* ratio = Wire(new ValueRatio(&fDevice, kFreqID, -1, -1, -1, -1));
  ratio->AddControlPoint(&fPoint);
  EXPECT_EQ(ratio->ControlPoints().size(), 2u);
  RecordingListener stranger(&fLog, "x");
  ratio->RemoveControlPoint(&stranger);
  EXPECT_EQ(ratio->ControlPoints().size(), 2u);
  ratio->RemoveControlPoint(&fPoint);
  EXPECT_EQ(ratio->ControlPoints(), (std::vector<UIControl*>{&fPoint2}));
}

}  // namespace
