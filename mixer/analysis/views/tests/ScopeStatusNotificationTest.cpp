// The audio-not-available notice: shown exactly while neither analysis
// feature is offered at the device's rate, re-evaluated on rate changes
// only, placed by whole pixels over the plot, and passing clicks through.
#include <memory>

#include "framework/ui/View.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

// A model that offers feature 5 only below 176.4 kHz and feature 6 when
// told to.
class RateDevice : public DeviceKQR {
 public:
  RateDevice() : DeviceKQR(Info()) {
    fRate = std::make_unique<Value>(nullptr, 0x00000005, -1, -1, -1, -1);
    fRate->SetFromHardware(48000);
    fOther = std::make_unique<Value>(nullptr, 0x00000003, -1, -1, -1, -1);
  }
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fDeviceType = 19;
    return info;
  }
  Value* GetDeviceValue(uint32_t parameter) override {
    if (parameter == kSampleRate) return fRate.get();
    if (parameter == kPeakHoldTime) return fOther.get();
    return DeviceKQR::GetDeviceValue(parameter);
  }
  bool SupportsFeatureAtRate(int code) override {
    if (code == 5) return fRate->GetValue() < 176400;
    return code == 6 && fFeature6;
  }
  void Rate(float hz) {
    fRate->SetFromHardware(hz);
    fRate->NotifyAll();
  }
  std::unique_ptr<Value> fRate, fOther;
  bool fFeature6 = false;
};

class ScopeStatusNotificationTest : public controls_test::ControlsTest {};

TEST_F(ScopeStatusNotificationTest, ShownExactlyWithoutEitherFeatureAtTheRate) {
  RateDevice device;
  Orvanta::View content, plot;
  ScopeStatusNotification notice(&content, &plot);
  EXPECT_FALSE(notice.fShown);
  const Orvanta::Size size = notice.GetFrameSize();
  EXPECT_GT(size.width, 20.0f);
  EXPECT_GT(size.height, 20.0f);
  EXPECT_FALSE(notice.SupportsFeature(0));
  EXPECT_TRUE(notice.SupportsFeature(4));

  // No device: stays hidden whatever it hears.
  notice.UpdateVisibility();
  EXPECT_FALSE(notice.fShown);

  notice.fDevice = &device;
  notice.AttachDevice();
  EXPECT_EQ(device.fRate->ListenerCount(), 1);
  EXPECT_FALSE(notice.fShown);
  for (float rate : {176400.0f, 192000.0f}) {
    device.Rate(rate);
    EXPECT_TRUE(notice.fShown) << rate;
  }
  device.Rate(96000);
  EXPECT_FALSE(notice.fShown);
  // Another Value it happens to hear changes nothing, even when the
  // answer would have changed.
  device.fRate->SetFromHardware(192000);
  notice.PositionChanged(device.fOther.get(), 0);
  EXPECT_FALSE(notice.fShown);
  notice.PositionChanged(device.fRate.get(), 0);
  EXPECT_TRUE(notice.fShown);
  // Feature 6 alone keeps it away.
  device.fFeature6 = true;
  device.Rate(192000);
  EXPECT_FALSE(notice.fShown);

  notice.DetachDevice();
  EXPECT_EQ(device.fRate->ListenerCount(), 0);
}

TEST_F(ScopeStatusNotificationTest, CentredByWholePixels) {
  Orvanta::View content, plot;
  ScopeStatusNotification notice(&content, &plot);
  notice.SetFrameSize(100, 40);
  struct Case {
    float x, y, w, h, ox, oy;
  };
  for (const Case c : {Case{10, 20, 300, 200, 111, 101},  // even difference: one pixel right of and below the centre
                       Case{0, 0, 301, 201, 101, 81},     // 100.5 + 1 and 80.5 + 1 truncate
                       Case{5, 5, 50, 30, -19, 1}}) {     // smaller than the notice: -25 + 1 + 5
    plot.SetFrame(Orvanta::Rect{c.x, c.y, c.w, c.h});
    notice.CentreOverView();
    const Orvanta::Point origin = notice.GetFrameOrigin();
    EXPECT_EQ(origin.x, c.ox) << c.w;
    EXPECT_EQ(origin.y, c.oy) << c.h;
  }
}

TEST_F(ScopeStatusNotificationTest, DevicesWithoutARateDependenceAnswerTheirFeatures) {
  auto fx = CreateBenchDevice(12);
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->SupportsFeatureAtRate(5), fx->Supports(5));
  EXPECT_TRUE(fx->SupportsFeatureAtRate(5));
  Orvanta::View content, plot;
  ScopeStatusNotification notice(&content, &plot);
  notice.fDevice = fx.get();
  notice.AttachDevice();
  EXPECT_FALSE(notice.fShown);
  // A model with neither feature shows it at once.
  auto legacy = CreateBenchDevice(4);
  ASSERT_TRUE(legacy);
  ASSERT_FALSE(legacy->Supports(5) || legacy->Supports(6));
  ScopeStatusNotification other(&content, &plot);
  other.fDevice = legacy.get();
  other.AttachDevice();
  EXPECT_TRUE(other.fShown);
}

}  // namespace
