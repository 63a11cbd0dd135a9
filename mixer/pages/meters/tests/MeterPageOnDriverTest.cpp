// End to end on a Tavrikmk3 model: a meter frame queued by the test unit
// behind the interface driver's control device reaches the effects-mixer
// core device's meter stream, the model's meter Values and the meter page in
// a window, whose input bars show the levels; PRE to POST moves the bars to
// the post-fader Values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drivers/interface/testing/TestAudioUnit.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

using interface_testing::TestAudioUnit;

namespace {

constexpr int kMeters = 4;

class MeterPageOnDriverTest : public controls_test::ControlsTest, protected coredevice_testing::CoreDeviceOnDriver {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    controls_test::ControlsTest::SetUp();
    ASSERT_TRUE(StartCoreDevice(u"FX-METER-PAGE-1"));
    platform::Clock::SetManual(true);
  }
  void TearDown() override {
    fBench.reset();
    StopCoreDevice();
    platform::Clock::SetManual(false);
  }

  void QueueFrame(const float* preLevels) { ASSERT_TRUE(QueueMeterFrame(preLevels, kMeters)) << "every input is metered"; }
  // The console tick's meter read: the frame and the start of the next
  // one's marker must be there for the frame to complete.
  void Poll() { fCore->PollMeters(); }

  Value* Pre(int c) { return fDevice->GetInputValue(c, kInput, kInputLevelPre); }

  std::unique_ptr<ConsoleBench> fBench;
  // The page keeps its PRE or POST choice per device in the preferences,
  // which this case changes: each run starts from a machine root of its own.
  platform::testing::ScopedMachineRoot fRoot;
};

// Lit rows of a meter's column, counted from the bottom: rows that differ
// from the quiet screenshot.
int BarRows(const platform::ui::testing::WindowPixels& quiet, const platform::ui::testing::WindowPixels& lit,
            int x, int top) {
  int rows = 0;
  for (int y = 66; y >= 0; --y) {
    if (quiet.At(x, top + y) == lit.At(x, top + y)) break;
    ++rows;
  }
  return rows;
}

TEST_F(MeterPageOnDriverTest, AFrameFromTheDriverLightsTheInputBars) {
  Ticks(8);
  ASSERT_EQ(fCore->Transceiver().LinkState(), 2u);
  ASSERT_GT(fCore->MeterLayoutRecord().BlockFloats(), 0u);
  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 290, 490, u"Meter page on the driver");
  auto page = MeterPageUI::Create(12, fDevice.get(), &fBench->Content());
  page->SetFrameOrigin(Orvanta::Point{0, 0});
  page->Bind(0, false);
  fBench->Show();
  platform::Clock::Advance(platform::kTicksPerSecond / 2);  // past the bind gate
  fBench->Pump();
  const auto quiet = fBench->Capture("meter-page-quiet");

  const float levels[kMeters] = {0.25f, 1.0f, 0.5f, 0.0f};
  QueueFrame(levels);
  QueueFrame(levels);
  Poll();
  for (int c = 0; c < kMeters; ++c) ASSERT_FLOAT_EQ(Pre(c)->GetValue(), levels[c]) << c;
  fBench->Pump();
  const auto lit = fBench->Capture("meter-page-lit");
  int rows[kMeters];
  for (int c = 0; c < kMeters; ++c) {
    const Orvanta::Point o = fBench->Origin(*page->InputMeter(c));
    rows[c] = BarRows(quiet, lit, int(o.x) + 2, int(o.y));
  }
  EXPECT_EQ(rows[3], 0);
  EXPECT_GT(rows[0], 10);
  EXPECT_GT(rows[2], rows[0]);
  EXPECT_GT(rows[1], rows[2]);
  // The first meter nobody fed stays as it was.
  const Orvanta::Point idle = fBench->Origin(*page->InputMeter(6));
  EXPECT_EQ(BarRows(quiet, lit, int(idle.x) + 2, int(idle.y)), 0);

  // POST: the input bars follow the post-fader Values, which this frame
  // left at their floor.
  page->RadioButtonChosen(page->Switch(), 1, 0);
  EXPECT_EQ(page->InputMeter(1)->fLevelValues[0], fDevice->GetInputValue(1, kInput, kInputLevelPost));
  page.reset();
}

}  // namespace
