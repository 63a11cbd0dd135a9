// The analysis plots' meters, rulers and channel-name dependencies: pixel
// mapping with the plot's pane, the peak-hold rules on the manual clock,
// the ruler's hit strip and notifications, and which Values the window
// hears of on a real device model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/AnalysisToolsChannelNameDependencyList.h"
#include "mixer/analysis/views/RulerControlPoint.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class ManualClock {
 public:
  ManualClock() { platform::Clock::SetManual(true); }
  ~ManualClock() { platform::Clock::SetManual(false); }
  void Seconds(double s) { platform::Clock::Advance(static_cast<platform::Ticks>(s * platform::kTicksPerSecond)); }
};

class Quiet : public GraphPaneListener {
 public:
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
};

template <class Meter>
class Counted : public Meter {
 public:
  void Invalidate() override { ++fInvalidations; }
  int fInvalidations = 0;
};

class CountingPane : public GraphPane {
 public:
  explicit CountingPane(GraphPaneListener* listener) : GraphPane(listener) {}
  void Invalidate() override { ++fInvalidations; }
  int fInvalidations = 0;
};

class AnalysisViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPane = std::make_unique<CountingPane>(&fQuiet);
    fPane->SetCanvasSize(Orvanta::Rect{0, 0, 200, 100});
    fPane->fX.Set(-3000, 3000, false);
    fPane->fY.Set(-1, 1, false);
  }
  ManualClock fClock;
  Quiet fQuiet;
  std::unique_ptr<CountingPane> fPane;
};

TEST_F(AnalysisViewsTest, MetersMapWithThePaneAndRefuseNonFiniteValues) {
  ScopeLevelMeter vertical;
  ScopeLevelMeterHorizontal horizontal;
  EXPECT_EQ(vertical.fSpanStart, -1);
  EXPECT_EQ(vertical.fMaximumMark, -1);
  EXPECT_FLOAT_EQ(vertical.ValueToPixel(fPane.get(), 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(vertical.ValueToPixel(fPane.get(), -1.0f), 100.0f);
  EXPECT_FLOAT_EQ(vertical.ValueToPixel(fPane.get(), 0.5f), 25.0f);
  EXPECT_FLOAT_EQ(horizontal.ValueToPixel(fPane.get(), 0.0f), 100.0f);
  EXPECT_FLOAT_EQ(horizontal.ValueToPixel(fPane.get(), 3000.0f), 200.0f);
  EXPECT_EQ(vertical.ValueToPixel(nullptr, 0.5f), 0.0f);
  EXPECT_TRUE(std::isnan(vertical.ValueToPixel(fPane.get(), kNaN)));
  EXPECT_TRUE(std::isnan(horizontal.ValueToPixel(fPane.get(), kInf)));

  // A block of NaNs moves neither the span nor the held marks.
  vertical.UpdateRange(*fPane, -0.5f, 0.5f);
  vertical.UpdateRange(*fPane, kNaN, kNaN);
  EXPECT_FLOAT_EQ(vertical.fSpanStart, 75.0f);
  EXPECT_FLOAT_EQ(vertical.fSpanEnd, 25.0f);
  EXPECT_FLOAT_EQ(vertical.fHeldMinimum, -0.5f);
  EXPECT_FLOAT_EQ(vertical.fHeldMaximum, 0.5f);
  EXPECT_TRUE(vertical.SupportsFeature(0));
  EXPECT_FALSE(vertical.SupportsFeature(4));
  CorrelationLevelMeter correlation;
  for (int feature = 0; feature < 8; ++feature) EXPECT_FALSE(correlation.SupportsFeature(feature)) << feature;
}

TEST_F(AnalysisViewsTest, PeakHoldCodesGiveTheirHoldTimes) {
  const std::pair<int, double> cases[] = {{1, 0}, {2, 2}, {4, 10}, {5, 60}, {6, 300}, {7, -1}, {3, 4}, {0, 4}, {9, 4}};
  for (const auto& [code, seconds] : cases) {
    Counted<ScopeLevelMeter> meter;
    meter.fHeldMaximum = 0.7f;
    meter.fMaximumMark = 12;
    meter.ApplyPeakHoldCode(code);
    EXPECT_EQ(meter.fHoldTime, seconds) << code;
    EXPECT_EQ(meter.fHeldMaximum, 0.0f);
    EXPECT_EQ(meter.fMaximumMark, -1.0f);
    EXPECT_EQ(meter.fInvalidations, 1);
  }
}

TEST_F(AnalysisViewsTest, HeldMarksWaitThenFollowOrReleaseByAStepPerBlock) {
  Counted<ScopeLevelMeter> meter;
  meter.ApplyPeakHoldCode(2);  // 2 s
  meter.UpdateRange(*fPane, -0.5f, 0.8f);
  EXPECT_FLOAT_EQ(meter.fHeldMaximum, 0.8f);
  EXPECT_FLOAT_EQ(meter.fMaximumMark, std::floor(10.0f) + 0.5f);
  EXPECT_FLOAT_EQ(meter.fMinimumMark, std::ceil(75.0f) - 0.5f);
  // Smaller blocks inside the hold leave the marks where they are.
  fClock.Seconds(1.9);
  meter.UpdateRange(*fPane, -0.1f, 0.1f);
  EXPECT_FLOAT_EQ(meter.fHeldMaximum, 0.8f);
  EXPECT_FLOAT_EQ(meter.fHeldMinimum, -0.5f);
  // Once the hold ran out the marks follow a block on the same side of 0...
  fClock.Seconds(0.2);
  meter.UpdateRange(*fPane, -0.1f, 0.1f);
  EXPECT_FLOAT_EQ(meter.fHeldMaximum, 0.1f);
  EXPECT_FLOAT_EQ(meter.fHeldMinimum, -0.1f);
  // ...and step back to 0 by 0.05 per block that stays on the other side.
  meter.UpdateRange(*fPane, 0.2f, -0.2f);
  EXPECT_NEAR(meter.fHeldMaximum, 0.05f, 1e-6f);
  EXPECT_NEAR(meter.fHeldMinimum, -0.05f, 1e-6f);
  meter.UpdateRange(*fPane, 0.2f, -0.2f);
  meter.UpdateRange(*fPane, 0.2f, -0.2f);
  EXPECT_EQ(meter.fHeldMaximum, 0.0f);
  EXPECT_EQ(meter.fHeldMinimum, 0.0f);
  const int before = meter.fInvalidations;
  meter.UpdateRange(*fPane, 0.2f, -0.2f);
  EXPECT_EQ(meter.fInvalidations, before);  // nothing changed

  // Hold for ever: only outward moves, however long it has been.
  Counted<ScopeLevelMeter> forever;
  forever.ApplyPeakHoldCode(7);
  forever.UpdateRange(*fPane, -0.3f, 0.6f);
  fClock.Seconds(1000);
  forever.UpdateRange(*fPane, 0.2f, -0.2f);
  EXPECT_FLOAT_EQ(forever.fHeldMaximum, 0.6f);
  EXPECT_FLOAT_EQ(forever.fHeldMinimum, -0.3f);
}

TEST_F(AnalysisViewsTest, TheMeterFollowsItsPeakHoldValueOnly) {
  auto device = CreateBenchDevice(12);
  ASSERT_TRUE(device);
  Value* peakHold = device->GetDeviceValue(kPeakHoldTime);
  ASSERT_NE(peakHold, nullptr);
  Value* other = device->GetDeviceValue(kSampleRate);
  {
    ScopeLevelMeter meter;
    peakHold->SetFromHardware(5);
    meter.AttachPeakHold(peakHold);
    EXPECT_EQ(meter.fHoldTime, 60);
    EXPECT_EQ(peakHold->ListenerCount(), 1);
    meter.PositionChanged(peakHold, 2.9f);
    EXPECT_EQ(meter.fHoldTime, 2);
    meter.PositionChanged(other, 5);
    meter.PositionChanged(nullptr, 5);
    EXPECT_EQ(meter.fHoldTime, 2);
  }
  // The destroyed meter left the Value.
  EXPECT_EQ(peakHold->ListenerCount(), 0);
}

class Moves : public GraphControlPointListener {
 public:
  void ControlPointMoved(GraphControlPoint* point) override {
    ++fMoves;
    fLast = point;
  }
  int fMoves = 0;
  GraphControlPoint* fLast = nullptr;
};

TEST_F(AnalysisViewsTest, RulerStripNotificationsAndLimits) {
  auto* ruler = new RulerControlPoint(*fPane);
  fPane->AddControlPoint(ruler);
  Moves moves;
  ruler->fListener = &moves;
  EXPECT_EQ(ruler->fX, -3000);
  EXPECT_EQ(ruler->fY, -1);
  EXPECT_FALSE(ruler->fVisible);
  EXPECT_FALSE(ruler->IsSelectable());

  // Hidden: the position changes, the pane is not redrawn.
  ruler->SetPosition(-1000, 0);
  EXPECT_EQ(ruler->fX, -1000);
  EXPECT_EQ(fPane->fInvalidations, 0);
  EXPECT_EQ(moves.fMoves, 1);
  EXPECT_EQ(moves.fLast, ruler);

  ruler->fVisible = true;
  ruler->SetPosition(0, 0);
  EXPECT_EQ(fPane->fInvalidations, 1);
  // The same place again: told, not redrawn.
  ruler->SetPosition(0, 0);
  EXPECT_EQ(moves.fMoves, 3);
  EXPECT_EQ(fPane->fInvalidations, 1);

  // 0 of -3000..3000 on 200 pixels is column 100.5; a 4-pixel strip over the height.
  const Orvanta::Rect strip = ruler->GetHandleRect();
  EXPECT_FLOAT_EQ(strip.x, 98.5f);
  EXPECT_FLOAT_EQ(strip.width, 4.0f);
  EXPECT_FLOAT_EQ(strip.y, 0.0f);
  EXPECT_FLOAT_EQ(strip.height, 100.0f);
  EXPECT_TRUE(ruler->HitTest(Orvanta::Point{99, 50}));
  EXPECT_TRUE(ruler->HitTest(Orvanta::Point{102.5f, 99}));
  EXPECT_FALSE(ruler->HitTest(Orvanta::Point{103, 50}));

  // Unlimited and not held to the pane: beyond the visible range is allowed;
  // limits clamp; non-finite coordinates are refused.
  ruler->SetPosition(5000, 0);
  EXPECT_EQ(ruler->fX, 5000);
  ruler->fMinX = -2000, ruler->fMaxX = 2000;
  ruler->SetPosition(2500, 0);
  EXPECT_EQ(ruler->fX, 2000);
  for (float bad : {kNaN, kInf, -kInf}) {
    ruler->SetPosition(bad, 0);
    EXPECT_EQ(ruler->fX, 2000);
    ruler->SetPosition(0, bad);
    EXPECT_EQ(ruler->fY, 0);
  }
  EXPECT_EQ(moves.fMoves, 11);
  // A pane whose range collapsed maps to no pixel: no strip, no hit.
  fPane->fX.Set(5, 5, false);
  EXPECT_EQ(ruler->GetHandleRect().width, 0.0f);
  EXPECT_FALSE(ruler->HitTest(Orvanta::Point{0, 0}));
}

// A model whose host inputs 0 and 2 have assignment Values and 1 has none.
class AssignedKQR : public DeviceKQR {
 public:
  AssignedKQR() : DeviceKQR(Info()) {
    for (auto& v : fAssign) v = std::make_unique<Value>(nullptr, 0x08000001, -1, -1, -1, -1);
  }
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fDeviceType = 19;
    return info;
  }
  uint32_t HostInputCount() override { return 3; }
  Value* GetHostInputValue(uint32_t host, uint32_t section, uint32_t parameter) override {
    if (section != 0 || parameter != kHostInputAssign || host == 1 || host > 2) return nullptr;
    return fAssign[host / 2].get();
  }
  std::unique_ptr<Value> fAssign[2];
};

class Listener : public UIControl {
 public:
  void PositionChanged(Value*, float) override {}
};

TEST(ChannelNameDependencyListTest, FollowsTheRoutingValuesOfARealModel) {
  Listener listener;
  AnalysisToolsChannelNameDependencyList empty;
  empty.Attach(&listener);
  EXPECT_TRUE(empty.fHostInputAssignments.empty());
  EXPECT_EQ(empty.fActiveIO, nullptr);
  EXPECT_FALSE(empty.Contains(nullptr));
  empty.Detach(&listener);

  for (int type : {12, 19}) {
    auto device = CreateBenchDevice(type);
    ASSERT_TRUE(device) << type;
    if (type == 12) {
      ASSERT_NE(device->GetDeviceValue(kActiveIOID), nullptr);
    }
    if (type == 19) {
      ASSERT_GT(device->HostInputCount(), 0u);
    }
    AnalysisToolsChannelNameDependencyList list(device.get());
    list.Attach(&listener);
    EXPECT_EQ(list.fActiveIO, device->GetDeviceValue(kActiveIOID));
    EXPECT_EQ(list.fLeftHostInput, device->GetDeviceValue(kScopeLHostInID));
    EXPECT_EQ(list.fRightHostInput, device->GetDeviceValue(kScopeRHostInID));
    ASSERT_EQ(list.fHostInputAssignments.size(), device->HostInputCount()) << type;
    std::vector<Value*> followed = {list.fActiveIO, list.fLeftHostInput, list.fRightHostInput};
    for (uint32_t i = 0; i < device->HostInputCount(); ++i) {
      Value* assign = device->GetValue(kHostInputProperty, i, 0, kHostInputAssign);
      EXPECT_EQ(list.fHostInputAssignments[i], assign);
      if (assign) {
        EXPECT_TRUE(list.Contains(assign));
      }
      followed.push_back(assign);
    }
    for (Value* v : followed) {
      if (!v) continue;
      EXPECT_EQ(v->ListenerCount(), 1) << type;
    }
    // The three device Values are compared by the owner, not by Contains.
    if (list.fActiveIO) {
      EXPECT_FALSE(list.Contains(list.fActiveIO));
    }
    list.Detach(&listener);
    for (Value* v : followed) {
      if (v) {
        EXPECT_EQ(v->ListenerCount(), 0) << type;
      }
    }
    EXPECT_TRUE(list.fHostInputAssignments.empty());
    EXPECT_EQ(list.fActiveIO, nullptr);
  }
}

TEST(ChannelNameDependencyListTest, HostInputAssignmentsWithAGap) {
  Listener listener, other;
  AssignedKQR device;
  AnalysisToolsChannelNameDependencyList list(&device);
  list.Attach(&listener);
  ASSERT_EQ(list.fHostInputAssignments.size(), 3u);
  EXPECT_EQ(list.fHostInputAssignments[0], device.fAssign[0].get());
  EXPECT_EQ(list.fHostInputAssignments[1], nullptr);
  EXPECT_EQ(list.fHostInputAssignments[2], device.fAssign[1].get());
  EXPECT_TRUE(list.Contains(device.fAssign[0].get()));
  EXPECT_TRUE(list.Contains(device.fAssign[1].get()));
  EXPECT_FALSE(list.Contains(nullptr));
  device.fAssign[1]->AddListener(&other);
  EXPECT_EQ(device.fAssign[0]->ListenerCount(), 1);
  // Attaching twice registers once: the Values refuse duplicates.
  list.Attach(&listener);
  EXPECT_EQ(device.fAssign[0]->ListenerCount(), 1);
  list.Detach(&listener);
  EXPECT_EQ(device.fAssign[0]->ListenerCount(), 0);
  EXPECT_EQ(device.fAssign[1]->ListenerCount(), 1);  // the other listener stays
  EXPECT_FALSE(list.Contains(device.fAssign[0].get()));
  list.Detach(&listener);  // on an empty list: nothing
  device.fAssign[1]->RemoveListener(&other);
}

}  // namespace
