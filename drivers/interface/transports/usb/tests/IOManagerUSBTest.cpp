// The first-generation USB engine with its unit on the bus: the provider
// starts streaming with the real engine, a period client reads and writes
// the client blocks at every period, and the unit's inputs carry a frame
// counter and the unit's own first output (looped back); the output is
// captured as the unit plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/transports/usb/IOManagerUSB.h"
#include "drivers/interface/transports/usb/USBTransports.h"
#include "drivers/interface/transports/usb/tests/UsbTestSupport.h"
#include "platform/win32/clock.h"

namespace usb_test {
namespace {

// Client blocks wide enough for the unit's inputs and outputs at any rate.
constexpr uint32_t kChannels = 20;

// The shell's side of the engine, reduced to what a period does: the
// input blocks are read and kept, the output blocks carry a ramp on the
// first output (1, 2, 3, ... in the upper three bytes).
class PeriodClient final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 1; }
  void RequestEngineReset(uint32_t reason) override { resets.push_back(reason); }
  void OnPedal(bool) override {}
  void OnMachineControlMessage(const uint8_t*, uint32_t) override {}
  void ReloadTalkbackConfig() override {}
  void OnFrontPanelRate(uint32_t, bool) override {}
  void RequestRemoval() override {}
  void OnEngineEvent(uint32_t state, uint32_t) override {
    if (state != 0 || !engine) return;
    const uint32_t frames = engine->GetFramesPerPeriod();
    const uint32_t s = kChannels * 16;
    in.assign(frames / 16 * s, 0);
    out.assign(frames / 16 * s, 0);
    uint64_t stamp = 0;
    engine->ReadInput(in.data(), nullptr, nullptr, &stamp);
    std::lock_guard<std::mutex> lock(mutex);
    stamps.push_back(stamp);
    for (uint32_t f = 0; f < frames; ++f) {
      const uint32_t at = (f / 16) * s + f % 16;
      counter.push_back(static_cast<uint32_t>(in[at]) >> 8);
      looped.push_back(static_cast<uint32_t>(in[at + 16]) >> 8);
      out[at] = static_cast<int32_t>((next++ & 0xFFFFFF) << 8);
    }
    engine->WriteOutput(out.data(), nullptr);
    ++periods;
  }
  IOManager* engine = nullptr;
  std::vector<int32_t> in, out;
  std::mutex mutex;
  std::vector<uint32_t> counter, looped, resets;
  std::vector<uint64_t> stamps;
  uint32_t next = 1;
  int periods = 0;
};

// The longest run of values each one more than the last (mod 2^24) in
// the tail of `values` from `from`, and whether it reaches the end.
size_t RampRun(const std::vector<uint32_t>& values, size_t from, bool* toEnd) {
  size_t best = 0, run = 0;
  for (size_t i = from + 1; i < values.size(); ++i) {
    run = ((values[i - 1] + 1) & 0xFFFFFF) == values[i] && values[i] != 0 ? run + 1 : 0;
    if (run > best) best = run;
  }
  if (toEnd) *toEnd = run == best && run > 0;
  return best;
}

class EngineBench : public UsbBench {
 protected:
  void SetUp() override {
    usb_transports::Install();
    UsbBench::SetUp();
    if (HasFatalFailure()) return;
    fFactory->realEngine = true;
    StartProvider();
  }
  void TearDown() override {
    if (fProvider && fProvider->GetEngine()) {
      StatusBlock status{};
      RunWithClock([&] { fProvider->StopStreaming(&status, true); }, 5000);
    }
    UsbBench::TearDown();
  }
  // Streaming at a rate code with periods of `blocks` client blocks: the
  // provider's stream start with the real engine, the unit's rate and
  // start words, the engine's start. Answers the engine.
  // With `unitFirst` false the unit is stopped again (the provider's
  // stream start has the model write its start word) and the engine
  // starts before it streams.
  IOManagerUSB* Stream(uint32_t rateCode, uint32_t blocks = 16, bool unitFirst = true) {
    // The loop comes back half a second late: the unit's first output
    // frame is played well within that after its input started.
    static constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
    fUnit->SetSignalSources({"counter", "loopback:0:" + std::to_string(kRates[rateCode] / 2)});
    // The layout the unit streams at this rate, as its model passes it.
    const auto frames = fUnit->GetProfile().FramesAt(rateCode >= 4 ? 4 : rateCode >= 2 ? 2 : 1);
    const uint32_t layout[9] = {kChannels,      frames.inSlots,  frames.inputs,          frames.inSampleOffset, 0,
                                frames.outSlots, frames.outputs, frames.outSampleOffset, 0};
    std::copy(layout, layout + 9, fLayout);
    StreamStart start{};
    start.blockCount = blocks;
    start.layout = fLayout;
    start.descriptor = FindModelDescriptor(18);
    start.clockRoute = &fRoute;
    start.factory = fFactory;
    start.configWord = rateCode << 8;
    start.audioDevice = &fClient;
    StatusBlock status{};
    EXPECT_TRUE(RunWithClock([&] { fProvider->StartStreaming(&status, start); }));
    EXPECT_EQ(status.code, 0u);
    auto* engine = dynamic_cast<IOManagerUSB*>(fProvider->GetEngine());
    if (!engine) return nullptr;
    fClient.engine = engine;
    EXPECT_TRUE(RunWithClock([&] {
      AsyncRequest* rate = fProvider->CreateWriteRequest(0xF0000B14);
      rate->SetValue(rateCode << 8);
      EXPECT_EQ(rate->Execute(), STATUS_SUCCESS);
      rate->Release();
    }));
    Control(unitFirst ? hardware::FirstGenerationUsbUnit::kStartBits | fProvider->GetStreamWord() : 0);
    fStarted = platform::Clock::Now();
    EXPECT_TRUE(RunWithClock([&] { fProvider->StartEngine(&status); }));
    return engine;
  }
  // A write of the unit's control word (its start bits start the streams).
  void Control(uint32_t value) {
    EXPECT_TRUE(RunWithClock([&] {
      AsyncRequest* go = fProvider->CreateWriteRequest(0xF0000B00);
      go->SetValue(value);
      EXPECT_EQ(go->Execute(), STATUS_SUCCESS);
      go->Release();
    }));
  }
  // Steps until the engine runs its output; answers the milliseconds from
  // the engine's start (or -1 when it did not within `ms`).
  int64_t StepUntilRunning(IOManagerUSB* engine, int ms) {
    for (int i = 0; i < ms; ++i) {
      if (engine->State() == IOManagerUSB::kRunning)
        return (platform::Clock::Now() - fStarted) / platform::kTicksPerMillisecond;
      Step(1);
    }
    return -1;
  }

  PeriodClient fClient;
  int64_t fStarted = 0;
};

struct RateCase {
  uint32_t rateCode;
  uint32_t framesPerPacket;
};

class EngineRates : public EngineBench, public ::testing::WithParamInterface<RateCase> {};

TEST_P(EngineRates, TheClientGetsTheUnitsCounterAndTheUnitPlaysTheClientsOutputBitExact) {
  IOManagerUSB* engine = Stream(GetParam().rateCode);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(fUnit->FramesPerPacket(), GetParam().framesPerPacket);
  ASSERT_GE(StepUntilRunning(engine, 1000), 0) << "the output starts";
  Step(1200);
  ASSERT_TRUE(engine->IsLocked()) << "phase error " << engine->PhaseError().Raw() / 4294967296.0 << " cycles";
  EXPECT_GT(fClient.periods, 100);
  std::lock_guard<std::mutex> lock(fClient.mutex);
  // Every period after the first ones holds the counter, no frame lost
  // or repeated, up to the last period.
  bool toEnd = false;
  const size_t frames = fClient.counter.size();
  EXPECT_GE(RampRun(fClient.counter, frames / 4, &toEnd), frames - frames / 4 - 2);
  EXPECT_TRUE(toEnd);
  // The unit played the client's ramp without a gap, on time, and every
  // output microframe carried frames.
  const std::vector<int32_t> played = fUnit->Capture(0);
  std::vector<uint32_t> capture(played.begin(), played.end());
  for (auto& v : capture) v &= 0xFFFFFF;
  size_t first = 0;
  while (first < capture.size() && capture[first] == 0) ++first;
  ASSERT_LT(first, capture.size()) << "the client's output was played";
  EXPECT_GE(RampRun(capture, first, nullptr) + 1, (capture.size() - first) * 9 / 10);
  EXPECT_EQ(fUnit->LateFrames(), 0u);
  EXPECT_EQ(fUnit->EmptyOutPackets(), 0u);
  // What the unit played came back on its looped input bit for bit.
  size_t loopFirst = 0;
  while (loopFirst < fClient.looped.size() && fClient.looped[loopFirst] == 0) ++loopFirst;
  ASSERT_LT(loopFirst, fClient.looped.size());
  EXPECT_GE(RampRun(fClient.looped, loopFirst, nullptr) + 1, (fClient.looped.size() - loopFirst) * 9 / 10);
  for (uint64_t s : fClient.stamps) ASSERT_EQ(s, 0x11223344u);
  EXPECT_TRUE(fClient.resets.empty());
  // The measured rate is the unit's within the servo's corrections.
  FixedPoint64 rate;
  engine->GetMeasuredRate(&rate);
  const double hz = static_cast<double>(fUnit->NominalRate());
  EXPECT_NEAR(rate.Raw() / 4294967296.0, hz, hz * 0.002);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineRates,
                         ::testing::Values(RateCase{1, 8}, RateCase{3, 16}, RateCase{5, 32}, RateCase{0, 8}),
                         [](const auto& info) { return "RateCode" + std::to_string(info.param.rateCode); });

struct StartCase {
  double driftPpm;
  int64_t earliestMs;
  int64_t latestMs;
};

class OutputStart : public EngineBench, public ::testing::WithParamInterface<StartCase> {};

TEST_P(OutputStart, AUnitClockFarFromNominalHoldsTheOutputUntilHalfASecondAfterStart) {
  fUnit->SetDriftPpm(GetParam().driftPpm);
  IOManagerUSB* engine = Stream(1);
  ASSERT_NE(engine, nullptr);
  const int64_t ms = StepUntilRunning(engine, 1500);
  ASSERT_GE(ms, 0) << "the output starts";
  EXPECT_GE(ms, GetParam().earliestMs);
  EXPECT_LE(ms, GetParam().latestMs);
  const double ratio = static_cast<double>(engine->MeasuredTicks()) / engine->NominalTicks();
  EXPECT_NEAR(ratio, 1.0 / (1.0 + GetParam().driftPpm / 1e6), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Drift, OutputStart,
                         ::testing::Values(StartCase{0, 0, 200}, StartCase{5000, 0, 200},
                                           StartCase{15000, 500, 520}, StartCase{-15000, 500, 520}),
                         [](const auto& info) {
                           const double ppm = info.param.driftPpm;
                           return (ppm < 0 ? "Minus" : "Plus") + std::to_string(static_cast<int>(ppm < 0 ? -ppm : ppm)) +
                                  "ppm";
                         });

TEST_F(EngineBench, MidiBytesSentWhileLockedArePlayedInOrderOnePerPacket) {
  IOManagerUSB* engine = Stream(1);
  ASSERT_NE(engine, nullptr);
  const uint8_t none[] = {0x80};
  EXPECT_EQ(engine->SendMidiBytes(nullptr, none, 1), 0u) << "not locked yet";
  ASSERT_GE(StepUntilRunning(engine, 1000), 0);
  for (int i = 0; i < 1000 && !engine->IsLocked(); ++i) Step(1);
  ASSERT_TRUE(engine->IsLocked());
  const uint8_t bytes[] = {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00};
  EXPECT_EQ(engine->SendMidiBytes(nullptr, bytes, 6), 6u);
  Step(100);
  EXPECT_EQ(fUnit->HeardMidi(), std::vector<uint8_t>(bytes, bytes + 6));
}

TEST_F(EngineBench, InputWithoutTickStampsResetsTheEngineOnlyOnceStampsHaveCome) {
  IOManagerUSB* engine = Stream(1, 16, /*unitFirst=*/false);
  ASSERT_NE(engine, nullptr);
  // The engine waits for a unit that does not stream yet.
  Step(300);
  EXPECT_EQ(engine->State(), IOManagerUSB::kWaitingForStamp);
  EXPECT_GT(engine->MissingStamps(), 2u);
  EXPECT_TRUE(fModel->Resets().empty());
  Control(hardware::FirstGenerationUsbUnit::kStartBits | fProvider->GetStreamWord());
  ASSERT_GE(StepUntilRunning(engine, 1000), 0);
  const uint32_t missing = engine->MissingStamps();
  EXPECT_TRUE(fModel->Resets().empty());
  // The unit stops: its next input transfers carry no stamp.
  Control(0);
  // Its completions come as the bus gets to them: on a loaded machine some
  // milliseconds of the clock later.
  Step(200);
  for (int i = 0; i < 2000 && (engine->MissingStamps() <= missing || fModel->Resets().empty()); ++i) Step(1);
  EXPECT_GT(engine->MissingStamps(), missing);
  const std::vector<uint32_t> resets = fModel->Resets();
  ASSERT_FALSE(resets.empty());
  for (uint32_t r : resets) EXPECT_EQ(r, IOManagerUSB::kResetNoTickStamp);
}

}  // namespace
}  // namespace usb_test
