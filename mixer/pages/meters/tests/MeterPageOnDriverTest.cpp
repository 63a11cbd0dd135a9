// End to end on a Tavrikmk3 model: a meter frame queued by the test unit
// behind the interface driver's control device reaches the effects-mixer
// core device's meter stream, the model's meter Values and the meter page in
// a window, whose input bars show the levels; PRE to POST moves the bars to
// the post-fader Values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

using interface_testing::TestAudioUnit;

namespace {

constexpr uint64_t kUnique = 0x12;
constexpr uint64_t kDeviceID = kUnique + 0x100;
char gModelToken;
constexpr int kMeters = 4;
constexpr int kTop = 10;

class NoController : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

class MeterPageOnDriverTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    Orvanta::Preference::ForgetTree();
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    host->AddDevice(reinterpret_cast<Driver*>(&gModelToken), kUnique, 12);
    fUnit = static_cast<TestAudioUnit*>(host->FindDevice(kDeviceID));
    ASSERT_NE(fUnit, nullptr);
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = kDeviceID;
    info.fUniqueID = UString(u"FX-METER-PAGE-1");
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    platform::Clock::SetManual(true);
  }
  void TearDown() override {
    fBench.reset();
    fCore.reset();
    fDevice.reset();
    zarnfw::DestroyApiSession();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    platform::Clock::SetManual(false);
  }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      fCore->ExchangeMessages(0);
      for (const auto& packet : fUnit->mixerMessagesSent) mixer_msg_test::Receive(*fInterface, packet);
      fUnit->mixerMessagesSent.clear();
      fUnit->QueueMixerMessage(mixer_msg_test::Build(*fInterface));
    }
  }

  // One meter frame as the interface sends it at the base rate: the eight
  // marker bytes, the level block of little-endian floats, the filler.
  void QueueFrame(const float* preLevels) {
    const MeterLayout& l = fCore->MeterLayoutRecord();
    std::vector<float> block(l.BlockFloats(), 0.0f);
    for (int c = 0; c < kMeters; ++c) {
      const int8_t pair = l.fInputPairMap[c / 2];
      ASSERT_GE(pair, 0) << "input " << c << " is metered";
      block[l.fClipCount + 2 * pair + c % 2] = preLevels[c];
    }
    std::vector<uint8_t> bytes(8, 0xFF);
    for (float f : block) {
      uint32_t word;
      std::memcpy(&word, &f, sizeof word);
      for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(word >> (8 * b)));
    }
    bytes.insert(bytes.end(), l.fSkipCount, 0x5A);
    fUnit->QueueStreamBytes(bytes);
  }
  // The console tick's meter read: the frame and the start of the next
  // one's marker must be there for the frame to complete.
  void Poll() { fCore->PollMeters(); }

  Value* Pre(int c) { return fDevice->GetInputValue(c, kInput, kInputLevelPre); }

  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  TestAudioUnit* fUnit = nullptr;
  NoController fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
  mixer_msg_test::LogHandler fInterfaceLog;
  std::unique_ptr<BufferedQuorlaParamTransceiver> fInterface =
      std::make_unique<BufferedQuorlaParamTransceiver>(std::make_unique<QuorlaParamMsgParser>(&fInterfaceLog));
  std::unique_ptr<ConsoleBench> fBench;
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
