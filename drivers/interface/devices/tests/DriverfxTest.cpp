// The DSP and mixer-message model bases over a fake transport: the DSP
// packet parser, meter packets, presets and the clock rule; the
// mixer-message queue and rings, block writes with their retries, the
// status-word supervision and the panel commands.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "drivers/interface/devices/DriverTavrikmk3.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/DriverDSP.h"
#include "drivers/interface/shell/ByteFifo.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using model_test::FakeProvider;

// What the mk3 models report up.
class RecordingDevice final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 0x101; }
  void RequestEngineReset(uint32_t reason) override { resets.push_back(reason); }
  void OnPedal(bool) override {}
  void OnMachineControlMessage(const uint8_t*, uint32_t) override {}
  void ReloadTalkbackConfig() override {}
  void OnFrontPanelRate(uint32_t, bool) override {}
  void RequestRemoval() override {}
  void OnHardwareEvent(uint32_t value) override { hardware.push_back(value); }
  void OnChannelLayoutChanged(uint32_t word) override { layouts.push_back(word); }
  void OnStatusValue(uint32_t value) override { statusValues.push_back(value); }
  void OnConversionModeReported(uint32_t value) override { conversions.push_back(value); }
  bool HasMixerListeners() override { return listening.load(); }

  std::atomic<bool> listening{false};
  std::vector<uint32_t> resets, hardware, layouts, statusValues, conversions;
};

// A DSP model with 18 mixer inputs for the parser of the DSP base.
class DspModel final : public DriverDSP {
 public:
  static constexpr uint32_t kModelCode = 2;
  DspModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
           uint32_t busKind)
      : DriverDSP(productId, context, factory, descriptor, busKind) {
    fMixerInputs = 18;
    fRateMask = 0x700;
    fRateShift = 8;
  }
  ~DspModel() override { ReleaseTransport(); }
  bool CheckConnection() override { return true; }
  bool HandleStatusFlags(uint32_t) override { return false; }
  bool UsesStreamMode() override { return true; }
  uint32_t GetDeviceFeatureWord() override { return 18; }
  uint32_t GetReturnAssign() override { return 0; }
  const uint8_t* Mix(uint32_t m) const { return GetDeviceMixer() + kMixBytes * m; }
};

class DriverDSPTest : public model_test::ModelOnFakeProvider<DspModel, 3> {
 protected:
  void Packet(uint32_t kind, uint8_t b, uint8_t p3 = 0) {
    const uint8_t p[4] = {static_cast<uint8_t>(kind << 3), b, 0, p3};
    model->HandleDevicePacket(p);
  }
  // One frame of `inputs` inputs for `mix` at level byte `level`: each
  // kind's packets from input 0 on after a select.
  void Frame(uint32_t mix, uint32_t inputs, uint8_t level) {
    for (const auto& [kind, b] : {std::pair<uint32_t, uint8_t>{2, level}, {3, 64}, {4, 1}}) {
      Packet(1, static_cast<uint8_t>(mix << 5));
      for (uint32_t i = 0; i < inputs; ++i) Packet(kind, b);
    }
  }
  uint32_t InputMask(uint32_t mix) {
    uint32_t v;
    std::memcpy(&v, model->Mix(mix) + Driver::kMixInputMask, 4);
    return v;
  }
};

TEST_F(DriverDSPTest, AFrameCompletesAfterEveryInputsThreePacketsAndASelectForAnotherMixRestartsIt) {
  Frame(1, 17, 0x40);
  EXPECT_EQ(InputMask(1), 0u) << "17 of 18 inputs: the frame is not complete";
  // A select for mix 2 restarts the counters: 18 more packets each for mix 2.
  Frame(2, 18, 0x20);
  EXPECT_EQ(InputMask(2), (1u << 18) - 1);
  EXPECT_EQ(model->Mix(2)[1], 0x20) << "level high byte";
  EXPECT_EQ(model->Mix(2)[2], 64) << "pan";
  EXPECT_EQ(model->Mix(2)[3], 1) << "flags";
  EXPECT_EQ(InputMask(1), 0u);
  // The same frame again changes nothing.
  uint8_t* mask = const_cast<uint8_t*>(model->Mix(2)) + Driver::kMixInputMask;
  std::memset(mask, 0, 4);
  Frame(2, 18, 0x20);
  EXPECT_EQ(InputMask(2), 0u);
}

TEST_F(DriverDSPTest, MeterPacketsPresetsAndTheClockRule) {
  provider->hasEngine = true;
  auto level = [&](uint8_t b) {
    Packet(31, b, 0);  // input meter 0 ...
    for (uint8_t ch = 1; ch < 18; ++ch) Packet(31, 1, ch);  // ... to the last, which completes the frame
    const uint8_t request[8] = {};
    uint32_t out[36] = {};
    model->GetMixerMeters(request, reinterpret_cast<uint8_t*>(out));
    return out[0];
  };
  EXPECT_EQ(level(0x80), 0x8000u);
  model->GetMeters()->Reset();
  EXPECT_EQ(level(1), 0u) << "b = 1 stores a level of 0";

  // Mix 7 is shown as mix 0.
  const uint32_t request[2] = {7, 0};
  uint32_t out[36];
  model->GetMixerMeters(reinterpret_cast<const uint8_t*>(request), reinterpret_cast<uint8_t*>(out));
  EXPECT_EQ(model->GetDisplayedMix(), 0u);

  provider->log.clear();
  model->RecallHardwarePreset(16);
  EXPECT_TRUE(provider->Writes().empty());
  model->RecallHardwarePreset(3);
  ASSERT_EQ(provider->Writes().size(), 1u);
  EXPECT_EQ(provider->Writes()[0], (std::pair<uint64_t, uint32_t>(0xFFFFF0000C50ull, 0x01000003u)));
  model->SendPanelEvent(1, 5, 1, 2);
  EXPECT_EQ(provider->Writes().size(), 1u) << "channel 1 sends nothing";

  // Single to double rate while streaming: error 11, the word stays.
  ClockRoute route = {0, 1};
  model->SetClock(&status, route, 1, 0, 0);
  const uint32_t word = model->GetConfigWord();
  StatusBlock refused = {};
  model->SetClock(&refused, route, 3, 0, 0);
  EXPECT_EQ(refused.code, Driver::kErrorRefused);
  EXPECT_EQ(model->GetConfigWord(), word);
  StatusBlock direct = {};
  EXPECT_EQ(model->ComputeClockConfig(&direct, route, 2, 0, 0), 0u);
  EXPECT_NE(std::string(direct.text).find("DriverDSP 137"), std::string::npos) << direct.text;
  // SMPTE (6) is sent as 3, also in the caller's route.
  provider->hasEngine = false;
  ClockRoute smpte = {6, 1};
  EXPECT_EQ(model->ComputeClockConfig(&direct, smpte, 3, 0, 0x40), 0x340u | 3u);
  EXPECT_EQ(smpte.source, 3u);
}

// A lost lock puts the unit's stream mode back to idle (2560) once; an idle
// mode is not written again.
TEST_F(DriverDSPTest, ALostLockPutsTheStreamModeBackToIdleOnce) {
  constexpr uint64_t kStreamMode = 0xFFFFF0000B1Cull;
  using Write = std::pair<uint64_t, uint32_t>;
  provider->log.clear();
  model->SetStreamMode(2);
  ASSERT_EQ(provider->Writes(), (std::vector<Write>{{kStreamMode, 1280u}}));
  model->OnLockLost(nullptr);
  EXPECT_EQ(provider->Writes(), (std::vector<Write>{{kStreamMode, 1280u}, {kStreamMode, 2560u}}));
  model->OnLockLost(nullptr);
  EXPECT_EQ(provider->Writes().size(), 2u) << "already idle";
  model->SetStreamMode(1);
  EXPECT_EQ(provider->Writes().back(), (Write{kStreamMode, 2304u}));
}

// The mixer-message base through the Tavrikmk3.
class TestTavrikmk3 final : public DriverTavrikmk3 {
 public:
  using DriverTavrikmk3::DriverTavrikmk3;
  void SetRunning(bool on) { InterlockedExchange(&fAudioRunning, on ? 1 : 0); }
};

class DriverfxTest : public model_test::ModelOnFakeProvider<TestTavrikmk3, 21> {
 protected:
  void SetUp() override {
    ModelOnFakeProvider::SetUp();
    model->SetAudioDevice(&device);
    provider->log.clear();
  }
  void TearDown() override {
    model->SetAudioDevice(nullptr);
    ModelOnFakeProvider::TearDown();
  }
  void Block(std::vector<uint8_t> bytes) { model->HandleStatusBlock(bytes.data(), uint32_t(bytes.size())); }
  std::vector<uint8_t> Read() {
    MixerMessageRecord record{};
    model->ReadMixerMessage(&record);
    return std::vector<uint8_t>(record.data, record.data + record.length);
  }
  void Frame(uint8_t message, uint8_t meter = 0) {
    uint8_t payload[64] = {};
    payload[0] = 0x0A;
    payload[2] = message;
    for (int k = 0; k < 6; ++k) payload[54 + k] = meter;
    model->HandleDevicePacket(payload);
  }

  RecordingDevice device;
};

TEST_F(DriverfxTest, WithoutListenersBlocksAreDroppedAndALaterListenerStartsEmpty) {
  Block({0, 0, 0, 0});
  Frame(0x11);
  EXPECT_EQ(model->QueuedMessages(), 0u);
  EXPECT_EQ(model->GetByteRing()->Available(), 1u);
  device.listening = true;
  Block({2, 1, 'e', 0});
  EXPECT_EQ(model->GetByteRing()->Available(), 0u) << "the rings were emptied with the change";
  EXPECT_EQ(Read(), (std::vector<uint8_t>{2, 1, 'e', 0}));
  EXPECT_TRUE(Read().empty());
}

TEST_F(DriverfxTest, PeekTakesWhatIsWantedAndDiscardsTheSkipAlsoBeforeItArrives) {
  for (uint8_t b = 1; b <= 5; ++b) Frame(b);
  MixerMessageRecord record{};
  model->PeekMixerMessage({6, 0}, &record);
  EXPECT_EQ(record.length, 0u) << "fewer than wanted: nothing";
  model->PeekMixerMessage({4, 2}, &record);
  ASSERT_EQ(record.length, 4u);
  EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(model->GetByteRing()->Available(), 0u);
  EXPECT_EQ(model->GetByteRing()->PendingDiscard(), 1);
  Frame(6);  // dropped: the discard still owed
  Frame(7);
  model->PeekMixerMessage({1, 0}, &record);
  ASSERT_EQ(record.length, 1u);
  EXPECT_EQ(record.data[0], 7u);
}

TEST_F(DriverfxTest, MeterBlocksNeed192BytesInTheSecondRing) {
  model->OnRateMultiplierChanged(1);
  for (int i = 0; i < 63; ++i) Frame(0, 0x33);  // 189 bytes in each ring
  MeterQueueBlock block;
  std::memset(&block, 0xEE, sizeof block);
  model->ReadMeterBlock(&block);
  EXPECT_EQ(block.count, 0xEEEEEEEEu) << "untouched";
  // Ring B alone at 191 bytes still leaves the record unchanged.
  const uint8_t two[2] = {1, 2};
  model->GetMeterRing(true)->Write(two, 2);
  model->ReadMeterBlock(&block);
  EXPECT_EQ(block.count, 0xEEEEEEEEu);
  Frame(0, 0x44);
  model->ReadMeterBlock(&block);
  EXPECT_EQ(block.count, 192u);
  EXPECT_EQ(block.first[0], 0x33u);
  // At the quadrupled rate the Tavrikmk3 collects nothing.
  model->OnRateMultiplierChanged(4);
  const uint32_t before = model->GetMeterRing(false)->Available();
  Frame(0, 0x55);
  EXPECT_EQ(model->GetMeterRing(false)->Available(), before);
}

TEST_F(DriverfxTest, ARefusedMessageIsTriedElevenTimes35msApart) {
  platform::testing::ScopedManualClock clock;
  provider->blockAnswer = false;
  MixerMessageRecord record{};
  record.length = 4;
  record.data[0] = 2;
  std::thread sender([&] { model->SendMixerMessage(record); });
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    platform::Clock::AdvanceMs(35);
  }
  sender.join();
  ASSERT_EQ(provider->blockWrites.size(), 11u);
  for (size_t i = 1; i < provider->blockWrites.size(); ++i)
    EXPECT_EQ(provider->blockWrites[i].time - provider->blockWrites[i - 1].time, 35 * platform::kTicksPerMillisecond);
  EXPECT_EQ(provider->blockWrites[0].address, 0xFFFF00010000ull);
  // An accepted write ends at once; an empty or oversized record sends nothing.
  provider->blockWrites.clear();
  provider->blockAnswer = true;
  model->SendMixerMessage(record);
  EXPECT_EQ(provider->blockWrites.size(), 1u);
  record.length = 0;
  model->SendMixerMessage(record);
  record.length = 252;
  model->SendMixerMessage(record);
  EXPECT_EQ(provider->blockWrites.size(), 1u);
}

TEST_F(DriverfxTest, ErrorWordsWhileStreamingResetTheEngineOnlyOnThe41stUnlocked) {
  model->SetRunning(true);
  provider->hasEngine = true;
  for (int i = 0; i < 40; ++i) model->HandleStatusWord(0xC2);
  EXPECT_TRUE(device.resets.empty());
  model->HandleStatusWord(0xC2);
  EXPECT_EQ(device.resets, (std::vector<uint32_t>{621}));
  EXPECT_EQ(model->GetErrorCount(), 0u);
  EXPECT_EQ(provider->registers[0xFFFFF0000B1Cull], 0x20000u);
  // Bit 28 set: no error counted; bit 31: the word is ignored.
  model->HandleStatusWord(0x100000C2);
  model->HandleStatusWord(0x800000C0);
  EXPECT_EQ(model->GetErrorCount(), 0u);
}

TEST_F(DriverfxTest, ALinkEdgeRewritesTheControlQuadletOnTheClockedSources) {
  ClockRoute route = {8, 1};  // AES/EBU on the Tavrikmk3: code 2
  model->SetClock(&status, route, 1, 0, 0);
  ASSERT_EQ(model->GetLinkStateTarget(), 2u);
  model->HandleStatusWord(0);
  provider->log.clear();
  model->HandleStatusWord(2);
  ASSERT_FALSE(provider->Writes().empty());
  EXPECT_EQ(provider->Writes().back().first, 0xFFFFF0000B00ull);
  EXPECT_EQ(provider->Writes().back().second & 0xC0C00000u, 0xC0C00000u);
}

TEST_F(DriverfxTest, PanelEventsMapToStripsAndPairsAndUnmappedOnesSendNothing) {
  // Multiplier 1, banks off: position 3 is strip 3, output index 0 pair 6.
  model->SendPanelEvent(3, 1, 0x11, 0x22);
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {
      {0xF0000B30ull, 0x53610306u}, {0xF0000B30ull, 0x53660300u}, {0xF0000B30ull, 0x11u},
      {0xF0000B30ull, 0x53700300u}, {0xF0000B30ull, 0x22u}};
  EXPECT_EQ(provider->Writes(), expected);
  provider->log.clear();
  model->SendPanelEvent(11, 1, 0, 0);  // position 11 maps to no strip
  model->SendPanelEvent(3, 99, 0, 0);  // past the channel map
  EXPECT_TRUE(provider->Writes().empty());
  model->SetPanelOwner(1, 1, 0);
  model->RefreshPanels();
  model->SetPanelOwner(1, 0, 0);
  const std::vector<std::pair<uint64_t, uint32_t>> panel = {
      {0xF0000B30ull, 0x53650000u}, {0xF0000B30ull, 0x53720000u}, {0xF0000B30ull, 0x53640000u}};
  EXPECT_EQ(provider->Writes(), panel);
}

TEST_F(DriverfxTest, MessagesPushedWhileAnotherThreadReadsArriveOnceInOrder) {
  device.listening = true;
  Block({0, 0, 0, 0});
  Read();
  constexpr uint32_t kMessages = 20000;
  std::thread writer([&] {
    for (uint32_t n = 0; n < kMessages; ++n) {
      uint8_t bytes[8] = {2, 0};
      std::memcpy(bytes + 4, &n, 4);
      // Wait for room instead of letting the queue drop the oldest.
      while (model->QueuedMessages() > 900) std::this_thread::yield();
      model->HandleStatusBlock(bytes, 8);
    }
  });
  uint32_t next = 0;
  bool torn = false;
  while (next < kMessages) {
    const std::vector<uint8_t> m = Read();
    if (m.empty()) {
      std::this_thread::yield();
      continue;
    }
    uint32_t n;
    if (m.size() != 8) {
      torn = true;
      break;
    }
    std::memcpy(&n, m.data() + 4, 4);
    if (n != next) break;
    ++next;
  }
  writer.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(next, kMessages);
}

}  // namespace
