// End to end on a Tavrikmk3 model: meter frames queued by the test unit
// behind the interface driver's control device reach the effects-mixer core
// device's meter stream, the model's meter Values and a meter bridge in a
// window, whose screenshot shows the bars and a peak mark held for the
// device's hold-time code on the manual clock; a name typed into a plate
// leaves for the interface as the channel's name text.
#include <QtCore/Qt>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drivers/interface/testing/TestAudioUnit.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "framework/text/OSTextEdit.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "platform/win32/clock.h"

using interface_testing::TestAudioUnit;

namespace {

constexpr int kMeters = 4;
constexpr int kTop = 10;

class MeterBridgeOnDriverTest : public controls_test::ControlsTest, protected coredevice_testing::CoreDeviceOnDriver {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    ASSERT_TRUE(StartCoreDevice(u"FX-METERS-1"));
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
};

// Lit pixels of a meter column counted up from the bottom against the
// picture's lit and unlit columns; and whether a row shows the lit look.
struct Column {
  const platform::ui::testing::WindowPixels& shot;
  const std::vector<uint32_t>& picture;
  int pictureWidth;
  int x;
  bool Lit(int y) const {
    uint32_t got = shot.At(x, kTop + y);
    uint32_t lit = picture[y * pictureWidth + 9];
    uint32_t unlit = picture[y * pictureWidth + 89];
    auto d = [](uint32_t a, uint32_t b) {
      return std::abs(controls_test::Red(a) - controls_test::Red(b)) +
             std::abs(controls_test::Green(a) - controls_test::Green(b)) +
             std::abs(controls_test::Blue(a) - controls_test::Blue(b));
    };
    return lit == unlit || d(got, lit) < d(got, unlit);
  }
  int Bar() const {
    int run = 0;
    for (int y = 66; y >= 0 && Lit(y); --y) ++run;
    return run;
  }
  // The topmost lit row above the bar (a peak mark), or -1.
  int MarkTop() const {
    const int barTop = 67 - Bar();
    for (int y = 0; y < barTop - 1; ++y)
      if (Lit(y) && Lit(y + 1)) return y;
    return -1;
  }
};

int Pixels(float p) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(p)) * (67 - 9))); }

TEST_F(MeterBridgeOnDriverTest, FramesFromTheDriverLightTheBridgeAndTheMarkHoldsForTheDevicesCode) {
  Ticks(8);
  ASSERT_EQ(fCore->Transceiver().LinkState(), 2u);
  ASSERT_GT(fCore->MeterLayoutRecord().BlockFloats(), 0u);
  Value* hold = fDevice->GetDeviceValue(kPeakHoldTime);
  ASSERT_NE(hold, nullptr);
  hold->SetFromHardware(2.0f);  // code 2: 2 s

  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 130, 90, u"Meter bridge on the driver");
  std::vector<MeterBridgeLevel*> meters;
  for (int c = 0; c < kMeters; ++c) {
    auto& meter = fBench->Add(std::make_unique<MeterBridgeLevel>(), 10.0f + c * 28, kTop);
    meter.fWidth = 18;
    meter.SetFrameSize(18, 67);
    meter.BindMono(Pre(c));
    meter.BindPeakHoldValue(hold);
    meters.push_back(&meter);
  }
  fBench->Show();
  platform::Clock::Advance(platform::kTicksPerSecond / 2);  // past the bind gate

  std::vector<uint32_t> picture;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("MeterSmall", &picture, &w, &h));
  auto shoot = [&](const char* name, auto check) {
    fBench->Pump();
    platform::ui::testing::WindowPixels shot = fBench->Capture(name);
    for (int c = 0; c < kMeters; ++c) check(c, Column{shot, picture, w, 10 + c * 28 + 9});
  };

  const float first[kMeters] = {0.25f, 0.5f, 0.75f, 0.0625f};
  QueueFrame(first);
  QueueFrame(first);
  Poll();
  for (int c = 0; c < kMeters; ++c) ASSERT_FLOAT_EQ(Pre(c)->GetValue(), first[c]) << c;
  shoot("bridge-first", [&](int c, const Column& column) {
    EXPECT_EQ(column.Bar(), Pixels(first[c])) << "meter " << c;
  });

  // Lower levels: the model's own fall shows in the bars, the marks stay
  // where the first frame put them while the 2 s hold lasts.
  platform::Clock::Advance(platform::kTicksPerSecond);
  const float quiet[kMeters] = {0.01f, 0.01f, 0.01f, 0.01f};
  for (int i = 0; i < 6; ++i) {
    QueueFrame(quiet);
    Poll();
  }
  shoot("bridge-held", [&](int c, const Column& column) {
    const float shown = meters[c]->fLevel[0];
    EXPECT_EQ(column.Bar(), Pixels(shown)) << "meter " << c;
    EXPECT_EQ(column.MarkTop(), 67 - Pixels(first[c])) << "meter " << c;
  });

  // Past the hold the mark jumps to the level at the next frame.
  platform::Clock::Advance(platform::kTicksPerSecond * 3 / 2);
  QueueFrame(quiet);
  Poll();
  for (int c = 0; c < kMeters; ++c) EXPECT_FLOAT_EQ(meters[c]->fPeak[0], meters[c]->fLevel[0]) << c;
  shoot("bridge-released", [&](int c, const Column& column) {
    EXPECT_EQ(column.MarkTop(), -1) << "meter " << c << ": the mark sits on the bar";
  });
}

// The effects-mixer core device derives its input channel names from the
// interface's channel descriptions and keeps the names of the mix buses: a
// bus name typed into its plate is the name the core device then answers.
TEST_F(MeterBridgeOnDriverTest, ATypedBusNameReachesTheCoreDevice) {
  Ticks(8);
  ASSERT_EQ(fCore->Transceiver().LinkState(), 2u);
  Value* name = fDevice->GetBusValue(1, 0, kBusName);
  ASSERT_NE(name, nullptr);
  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 120, 50, u"Name plate on the driver");
  auto& plate = fBench->Add(std::make_unique<ChannelNameView>(), 10, 10);
  plate.SetValue(name);
  fBench->Show();
  fBench->Input().Click(40, 18);
  plate.Field().SelectAll();
  for (char16_t c : std::u16string(u"drums")) {
    char16_t one[2] = {c, 0};
    fBench->Input().Key(Qt::Key_A + (c - u'a'), one);
  }
  fBench->Input().Key(Qt::Key_Return);
  EXPECT_EQ(name->GetText().ToUTF8(), "drums");
  UString stored;
  fCore->GetParamText(name->GetParamID(), stored);
  EXPECT_EQ(stored.ToUTF8(), "drums");
}

}  // namespace
