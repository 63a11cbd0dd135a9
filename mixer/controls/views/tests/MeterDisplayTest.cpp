// The meter display and the output level meter bound from a Tavrikmk3
// model on the bench's core device: which Values the big meter, the clip
// marks and the bus dots follow, how a bus assignment lights a dot without
// rebinding, pre/post, and the output header's bars per enabled output.
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"

namespace {

constexpr uint32_t kLevelPre = 25, kLevelPreRms = 27;

class MeterDisplayTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 260, 240, u"Meter display");
    fDevice = &fBench->GetDevice();
  }
  void TearDown() override { fBench.reset(); }
  void Report(Value* v, float x) {
    ASSERT_NE(v, nullptr);
    v->SetFromHardware(x);
    v->NotifyAll();
  }
  std::unique_ptr<ConsoleBench> fBench;
  Device* fDevice = nullptr;
};

TEST_F(MeterDisplayTest, AnOutputStripShowsBothSidesAndNoBusDots) {
  auto& display = fBench->Add(std::make_unique<MeterDisplay>(fDevice), 10, 10);
  display.SetFrameSize(232, 83);
  ASSERT_NE(display.BusDots(), nullptr);
  display.Bind(3, true, false);
  EXPECT_FALSE(display.BusDots()->IsShown());
  MeterBridgeBigLevel& big = display.BigMeter();
  EXPECT_EQ(big.fCount, 2u);
  EXPECT_EQ(big.fLevelValues[0], fDevice->GetOutputStripValue(3, 0, kOutputLevel, 0));
  EXPECT_EQ(big.fLevelValues[1], fDevice->GetOutputStripValue(3, 0, kOutputLevel, 1));
  EXPECT_EQ(big.fSecondaryValues[1], fDevice->GetOutputStripValue(3, 0, kOutputLevelRms, 1));
  EXPECT_EQ(big.fMode, 1) << "outputs use the plain scale";
  EXPECT_FALSE(display.fName.IsEmpty());
  display.Unbind();
  EXPECT_EQ(big.fLevelValues[0], nullptr);
}

TEST_F(MeterDisplayTest, ClipValuesOnlyForTheFirstInputs) {
  auto& display = fBench->Add(std::make_unique<MeterDisplay>(fDevice), 10, 10);
  MeterBridgeBigLevel& big = display.BigMeter();
  display.Bind(1, false, false);
  EXPECT_EQ(big.fCount, 1u);
  EXPECT_EQ(big.fClipValues[0], fDevice->GetInputStripValue(1, 0, kInputClipIndicator, 0)) << "mono strip 1";
  EXPECT_NE(big.fClipValues[0], nullptr);
  display.Unbind();
  display.Bind(2, false, false);
  EXPECT_EQ(big.fClipValues[0], nullptr) << "mono strip 2 has none";
  display.Unbind();
  Report(fDevice->GetInputStripValue(0, 0, kInputIsStereoPair, 0), 1.0f);
  display.Bind(0, false, false);
  EXPECT_EQ(big.fCount, 2u);
  EXPECT_EQ(big.fClipValues[0], fDevice->GetInputStripValue(0, 0, kInputClipIndicator, 0));
  EXPECT_EQ(big.fClipValues[1], fDevice->GetInputStripValue(0, 0, kInputClipIndicator, 1));
  EXPECT_NE(big.fClipValues[1], nullptr);
}

TEST_F(MeterDisplayTest, PreToPostRebindsTheBigMeterAndItsScale) {
  auto& display = fBench->Add(std::make_unique<MeterDisplay>(fDevice), 10, 10);
  MeterBridgeBigLevel& big = display.BigMeter();
  display.Bind(5, false, false);  // Tavrikmk3: pre-fader inputs 2..27 use the plain scale
  EXPECT_EQ(big.fLevelValues[0], fDevice->GetInputStripValue(5, 0, kLevelPre, 0));
  EXPECT_EQ(big.fSecondaryValues[0], fDevice->GetInputStripValue(5, 0, kLevelPreRms, 0));
  EXPECT_EQ(big.fMode, 1);
  display.Unbind();
  display.Bind(5, false, true);
  EXPECT_EQ(big.fLevelValues[0], fDevice->GetInputStripValue(5, 0, kInputLevelPost, 0));
  EXPECT_EQ(big.fMode, 0) << "post-fader levels have the over-range zone";
  EXPECT_NE(big.fLevelValues[0], nullptr);
}

TEST_F(MeterDisplayTest, AnUnassignedBusDotLightsWhenAssigned) {
  auto& display = fBench->Add(std::make_unique<MeterDisplay>(fDevice), 10, 10);
  display.SetFrameSize(232, 83);
  Value* assign = fDevice->GetBusValue(2, 0, kBusAssign);
  ASSERT_NE(assign, nullptr);
  Report(assign, 255.0f);
  display.Bind(1, false, false);
  MeterBridgeBusDots* dots = display.BusDots();
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->fCount, 8u);
  EXPECT_EQ(dots->fLevelValues[2], nullptr) << "bus 2 unassigned";
  Value* busLevel = fDevice->GetBusInputStripValue(2, 1, kPostFaderLevelMeter, 0);
  ASSERT_NE(busLevel, nullptr);
  Report(busLevel, 0.5f);
  EXPECT_EQ(dots->DotStrength(2), 0.0f);
  Report(assign, 1.0f);  // assigned to an output pair: the display rebinds its dots itself
  EXPECT_EQ(dots->fLevelValues[2], busLevel);
  Report(busLevel, 0.5f);
  EXPECT_FLOAT_EQ(dots->DotStrength(2), 0.5f);
  fBench->Show();
  fBench->Pump();
  platform::ui::testing::WindowPixels shot = fBench->Capture("meter-display");
  std::vector<uint32_t> bus;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("MeterBus", &bus, &w, &h));
  // Dot 2 at (32, 0) of the dots at (153, 7) of the display.
  const uint32_t got = shot.At(10 + 153 + 32 + 6, 10 + 7 + 6);
  const uint32_t lit = bus[6 * w + 32 + 6];
  EXPECT_NEAR(controls_test::Green(got), controls_test::Green(lit), 30) << "dot 2 lit";
}

TEST_F(MeterDisplayTest, OutputLevelMeterBarsPerEnabledOutput) {
  CoreDevice* core = fDevice->GetCoreDevice();
  ASSERT_NE(core, nullptr);
  const uint32_t strips = core->OutputStripMap().VisibleStripCount();
  ASSERT_GE(strips, 20u);
  ASSERT_LE(strips, 32u);
  for (uint32_t i = 0; i < strips; ++i) Report(fDevice->GetOutputStripValue(i, 13, kMasterFaderEnable, 0), i < 20 ? 1.0f : 0.0f);
  auto& meter = fBench->Add(std::make_unique<OutputLevelMeter>(fDevice), 10, 10);
  meter.DetachLevels();
  meter.DetachEnables();
  meter.AttachEnables();
  meter.Rebuild();
  meter.AttachPeakHold();
  EXPECT_EQ(meter.fCount, 32u) << "20 enabled strips, 32 bars: the first 16";
  EXPECT_EQ(meter.fLevelValues[31], fDevice->GetOutputStripValue(15, 0, kOutputLevel, 1));
  EXPECT_FLOAT_EQ(meter.fWidth / meter.fCount, 47.0f / 32);
  // Turning output 0's enable off removes its two bars.
  Report(fDevice->GetOutputStripValue(0, 13, kMasterFaderEnable, 0), 0.0f);
  EXPECT_EQ(meter.fCount, 32u) << "still 19 enabled: 32 bars";
  for (uint32_t i = 1; i < 20; ++i) Report(fDevice->GetOutputStripValue(i, 13, kMasterFaderEnable, 0), i < 5 ? 1.0f : 0.0f);
  EXPECT_EQ(meter.fCount, 8u);
  Report(fDevice->GetOutputStripValue(2, 13, kMasterFaderEnable, 0), 0.0f);
  EXPECT_EQ(meter.fCount, 6u);
  EXPECT_EQ(meter.fLevelValues[0], fDevice->GetOutputStripValue(1, 0, kOutputLevel, 0));
  EXPECT_EQ(meter.fLevelValues[2], fDevice->GetOutputStripValue(3, 0, kOutputLevel, 0)) << "strip 2's bars are gone";
  for (uint32_t i = 0; i < 6; ++i) Report(meter.fLevelValues[i], 1.0f);
  fBench->Show();
  fBench->Pump();
  platform::ui::testing::WindowPixels shot = fBench->Capture("output-level-meter");
  std::vector<uint32_t> picture;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("OutputLevel", &picture, &w, &h));
  // Full bars show the lit column (x 47..93 of the picture) down the meter.
  const uint32_t got = shot.At(10 + 3, 10 + 5);
  const uint32_t lit = picture[5 * w + 47 + 3];
  EXPECT_NEAR(controls_test::Red(got), controls_test::Red(lit), 30);
  EXPECT_NEAR(controls_test::Green(got), controls_test::Green(lit), 30);
}

}  // namespace
