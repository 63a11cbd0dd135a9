// The DSP monitors: the bar width of a reading, the bar on screen against
// the meter picture's row, and that only their own Value moves them.
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/DSPMonitor.h"

namespace {

using controls_test::RecordingValue;

class DSPMonitorTest : public controls_test::ControlsTest {};

TEST_F(DSPMonitorTest, ReadingsFillTheBar) {
  const std::pair<float, int> cases[] = {{0, 0}, {50, 58}, {100, 115}, {1, 1}, {99.9f, 115}};
  for (auto [reading, width] : cases) EXPECT_EQ(DSPMonitor::BarWidth(reading), width) << reading;
}

TEST_F(DSPMonitorTest, TheBarOnScreenAndOtherValues) {
  ConsoleBench bench(12, 200, 40, u"DSP monitor");
  Value* percent = bench.GetDevice().GetDeviceValue(kDSPResourcePercent);
  ASSERT_NE(percent, nullptr);
  auto& monitor = bench.Add(std::make_unique<DSPMonitor>(), 10, 10);
  monitor.Attach(percent);
  percent->SetFromHardware(50.0f);
  percent->NotifyAll();
  EXPECT_EQ(monitor.fReading, 50.0f);
  RecordingValue other(0x06000005, 0.0f);
  monitor.PositionChanged(&other, 90.0f);
  EXPECT_EQ(monitor.fReading, 50.0f) << "another Value changes nothing";
  bench.Show();
  bench.Pump();
  platform::ui::testing::WindowPixels shot = bench.Capture("dsp-monitor");
  std::vector<uint32_t> meter;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("MeterBig", &meter, &w, &h));
  // Row 52 of the picture lies at y 3 and picture x 88 at view x 34.
  auto lit = [&](int x) {
    uint32_t got = shot.At(10 + x, 10 + 9);
    uint32_t want = meter[(52 + 6) * w + x + 54];
    return std::abs(controls_test::Green(got) - controls_test::Green(want)) < 40 &&
           std::abs(controls_test::Red(got) - controls_test::Red(want)) < 40;
  };
  int run = 0;
  for (int x = 34; x < 149 && lit(x); ++x) ++run;
  EXPECT_NEAR(run, 58, 1) << "50 % fills 58 of 115 px";
  const uint32_t past = shot.At(10 + 34 + 70, 10 + 9);
  EXPECT_LT(controls_test::Green(past), 60) << "the dark well past the bar";
  monitor.Attach(nullptr);
  EXPECT_EQ(percent->ListenerCount(), 0);

  SLDSPResourceIndicator indicator;
  indicator.Attach(percent);
  EXPECT_EQ(indicator.fReading, 50.0f);
  indicator.PositionChanged(&other, 0.3f);
  EXPECT_EQ(indicator.fReading, 50.0f);
}

}  // namespace
