// The card's audio engine on the booted card: its blocks and latencies,
// clients joining and leaving, the samples through both rings to the
// card and back, resynchronisation, rates and the clock wait.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"
#include "platform/win32/clock.h"

namespace {

using pcivideo::AudioEngine;

// A client that copies input channel 0 out of each input block and writes
// a fixed sample to output channel 0 of each output block.
class RecordingClient : public pcivideo::AudioEngineClient {
 public:
  explicit RecordingClient(AudioEngine* engine) : fEngine(engine) {}
  bool MayChangeRate() override { return fMayChange; }
  void SetTimeInfo(uint32_t, uint64_t) override { ++fTimeInfos; }
  void InputCallback(uint32_t frame, uint32_t count) override {
    std::lock_guard<std::mutex> lock(fLock);
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* p = fEngine->InputRing() + (frame + k) * AudioEngine::kInputFrameBytes + 8;
      fInput.push_back(static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8)) >> 8);
    }
  }
  uint32_t OutputCallback(uint32_t frame, uint32_t count, uint32_t written) override {
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* p = fEngine->OutputRing() + (frame + k) * AudioEngine::kOutputFrameBytes;
      p[0] = 0x12;
      p[1] = 0x34;
      p[2] = 0x56;
    }
    return written | 1;
  }
  std::vector<int32_t> Input() {
    std::lock_guard<std::mutex> lock(fLock);
    return fInput;
  }
  std::atomic<bool> fMayChange{true};
  std::atomic<int> fTimeInfos{0};

 private:
  AudioEngine* fEngine;
  std::mutex fLock;
  std::vector<int32_t> fInput;
};

class AudioEngineTest : public VideoCardFixture {
 protected:
  AudioEngine* BootEngine(uint32_t model = 1) {
    fDevice = BootCard(model);
    EXPECT_TRUE(fDevice && fDevice->Engine());
    return fDevice ? fDevice->Engine() : nullptr;
  }
  uint32_t ReportPeriod() {
    uint32_t word = 0;
    for (const auto& c : fCard->Commands())
      if (c.code == 0x100010B) word = c.args[0];
    return word >> 16;
  }
  // A client of the engine, the fixture's own: one a case leaves joined
  // (a failed assertion ends it early) leaves the engine in TearDown,
  // before the machine and before the client goes.
  RecordingClient& NewClient(AudioEngine* engine) {
    fClients.push_back(std::make_unique<RecordingClient>(engine));
    return *fClients.back();
  }
  void Join(AudioEngine* engine, RecordingClient* client) {
    RunWhile([&] { EXPECT_EQ(engine->AddClient(client), 0); });
    fJoined.emplace_back(engine, client);
  }
  void Leave(AudioEngine* engine, RecordingClient* client) {
    RunWhile([&] { engine->RemoveClient(client); });
    fJoined.erase(std::remove(fJoined.begin(), fJoined.end(), std::make_pair(engine, client)), fJoined.end());
  }
  void TearDown() override {
    for (auto joined = fJoined; const auto& [engine, client] : joined) Leave(engine, client);
    VideoCardFixture::TearDown();
    fClients.clear();
  }
  pcivideo::PCIVideoDevice* fDevice = nullptr;
  std::vector<std::unique_ptr<RecordingClient>> fClients;
  std::vector<std::pair<AudioEngine*, RecordingClient*>> fJoined;
};

TEST(AudioEngineBlocksTest, BlocksAroundThePositionWrapTheRing) {
  struct Case {
    uint32_t position, inputLatency, outputLatency, input, output;
  } cases[] = {
      {4000, 22, 262, 3466, 166},   // 3466-3977 and 166-677
      {0, 22, 262, 3562, 262},      // the input block wraps behind 0
      {3900, 22, 262, 3366, 66},    // the output block starts after the wrap
      {512, 22, 502, 4074, 1014},   // at 96 kHz the output latency is 502
  };
  for (const Case& c : cases) {
    uint32_t in = 0, out = 0;
    AudioEngine::Blocks(c.position, c.inputLatency, c.outputLatency, &in, &out);
    EXPECT_EQ(in, c.input) << c.position;
    EXPECT_EQ(out, c.output) << c.position;
  }
}

TEST_F(AudioEngineTest, AClientRunsTheCardsAudioAndItsSamplesGoBothWays) {
  AudioEngine* engine = BootEngine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->InputLatency(), 22u);
  EXPECT_EQ(engine->OutputLatency(), 262u);
  EXPECT_FALSE(engine->Running());
  fCard->SetAudioSources({"counter"});
  RecordingClient& client = NewClient(engine);
  Join(engine, &client);
  EXPECT_TRUE(engine->Running());
  EXPECT_TRUE(fCard->AudioInputRunning() && fCard->AudioOutputRunning());
  EXPECT_TRUE(Until([&] { return ReportPeriod() == 8u; })) << "512 frames in units of 64";
  Run(200);
  ASSERT_TRUE(Drain(fDevice));
  EXPECT_FALSE(engine->Resynchronising());
  EXPECT_GT(client.fTimeInfos.load(), 10);
  // The counter arrives without a gap or a repeat across the periods.
  const std::vector<int32_t> input = client.Input();
  ASSERT_GT(input.size(), 4096u);
  // (The first blocks reach back before the card's first frame.)
  size_t first = 0;
  while (first < input.size() && input[first] == 0) ++first;
  ASSERT_LT(first, 1024u);
  for (size_t k = first + 1; k < input.size(); ++k) ASSERT_EQ(input[k], input[k - 1] + 1) << k;
  // The client's sample reached output 0 of the card; output 1 is silent.
  const std::vector<int32_t> out = fCard->OutputCapture(0);
  ASSERT_GT(out.size(), 4096u);
  EXPECT_EQ(out[out.size() - 100], 0x123456);
  EXPECT_EQ(fCard->OutputCapture(1)[out.size() - 100], 0);
  EXPECT_EQ(fCard->BlockViolations() + fCard->FlagViolations() + fCard->AddressFaults(), 0u);
  // The last client leaving stops the engine and the card's audio.
  Leave(engine, &client);
  EXPECT_FALSE(engine->Running());
  EXPECT_FALSE(fCard->AudioOutputRunning());
}

TEST_F(AudioEngineTest, AReportTwoMillisecondsOffResynchronisesUntilTheNext) {
  AudioEngine* engine = BootEngine();
  ASSERT_TRUE(engine);
  RecordingClient& client = NewClient(engine);
  Join(engine, &client);
  Run(50);
  ASSERT_TRUE(Drain(fDevice));
  ASSERT_FALSE(engine->Resynchronising());
  fCard->SkewNextReport(240000);
  const uint32_t before = engine->Position();
  // The skewed report: the frame at the new position is 2 ms from g, and no
  // frame lies within 2800 ticks after it, so the engine waits.
  // Each step waits for the status thread to take the card's records, so
  // the skewed report is looked at before the next one can mend it.
  ASSERT_TRUE(Until([&] {
    Run(1);
    return Drain(fDevice) && engine->Resynchronising();
  }));
  EXPECT_EQ(engine->Position(), (before + 512) % 4096);
  ASSERT_TRUE(Until([&] {
    Run(1);
    return Drain(fDevice) && !engine->Resynchronising();
  }));
  // Back on the card's frame: the last it moved, the first after g.
  const uint32_t ahead = static_cast<uint32_t>((fCard->AudioFramesMoved() - 1 + 4096 - engine->Position()) % 4096);
  EXPECT_LE(ahead, 1u);
  Leave(engine, &client);
}

TEST_F(AudioEngineTest, At96kHzTheCardIsGiven256AndMetersHoldTheEngine) {
  AudioEngine* engine = BootEngine(2);  // Gantrel-SDI: meters
  ASSERT_TRUE(engine);
  RecordingClient& client = NewClient(engine);
  Join(engine, &client);
  uint32_t rate = 0;
  RunWhile([&] { rate = engine->SetSampleRate(96000); });
  EXPECT_EQ(rate, 96000u);
  EXPECT_EQ(engine->GivenPeriod(), 256u);
  // (The report period goes to the card as an asynchronous command.)
  EXPECT_TRUE(Until([&] { return ReportPeriod() == 4u; })) << ReportPeriod();
  EXPECT_EQ(engine->OutputLatency(), 96000u * 5 / 1000 + 22);
  // A client refusing rate changes keeps the rate.
  client.fMayChange = false;
  RunWhile([&] { rate = engine->SetSampleRate(48000); });
  EXPECT_EQ(rate, 96000u);
  // With a meter watcher the engine keeps running without clients.
  RunWhile([&] { engine->SetMetersHeld(true); });
  Leave(engine, &client);
  EXPECT_TRUE(engine->Running());
  Run(100);
  uint64_t meter = 0;
  EXPECT_TRUE(fCard->LastMeterMessage(&meter)) << "front-panel levels every 35 ms";
  RunWhile([&] { engine->SetMetersHeld(false); });
  EXPECT_FALSE(engine->Running());
}

TEST_F(AudioEngineTest, TheFrontPanelMetersCarryALevelCodePerInput) {
  AudioEngine* engine = BootEngine(2);  // Gantrel-SDI: meters
  ASSERT_TRUE(engine);
  // Inputs 1-2 near full scale (top byte 115: code 4), input 3 at a
  // sixteenth (top byte 7: code 1), the rest silent.
  fCard->SetAudioSources({"sine:1000:0.9", "sine:1000:0.9", "sine:1000:0.06"});
  RunWhile([&] { engine->SetMetersHeld(true); });
  ASSERT_TRUE(engine->Running());
  Run(120);
  ASSERT_TRUE(Drain(fDevice));
  uint64_t meter = 0;
  ASSERT_TRUE(fCard->LastMeterMessage(&meter));
  uint8_t bytes[8];
  std::memcpy(bytes, &meter, 8);
  EXPECT_EQ(bytes[0], 0x44) << "both channels of the first pair at code 4";
  EXPECT_EQ(bytes[1] & 0x0F, 1) << "the third input at code 1";
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[7], 0);
  RunWhile([&] { engine->SetMetersHeld(false); });
}

TEST_F(AudioEngineTest, TheClockWaitFirstWaitsOutAHundredMillisecondsSinceARateChange) {
  AudioEngine* engine = BootEngine();
  ASSERT_TRUE(engine);
  const int64_t changed = platform::Clock::Now();
  RunWhile([&] { engine->SetSampleRate(44100); });
  bool clock = false;
  int64_t waited = 0;
  RunWhile(
      [&] {
        clock = engine->WaitForClock(true);
        waited = platform::Clock::Now() - changed;
      },
      1);
  EXPECT_TRUE(clock);
  EXPECT_GE(waited, 100 * 10'000 - 5 * 10'000) << "about 100 ms after the change";
  EXPECT_EQ(engine->InputLatency(), 22u);
  EXPECT_EQ(engine->OutputLatency(), 44100u * 5 / 1000 + 22);
}

TEST_F(AudioEngineTest, LosingTheClockStopsTheRingsUntilItReturns) {
  AudioEngine* engine = BootEngine();
  ASSERT_TRUE(engine);
  RecordingClient& client = NewClient(engine);
  Join(engine, &client);
  ASSERT_TRUE(fCard->AudioOutputRunning());
  fCard->SetAudioClock(false);
  EXPECT_TRUE(Until([&] { return !fCard->AudioOutputRunning() && !fCard->AudioInputRunning(); }));
  EXPECT_TRUE(engine->Running()) << "the client stays joined";
  fCard->SetAudioClock(true);
  EXPECT_TRUE(Until([&] { return fCard->AudioOutputRunning() && fCard->AudioInputRunning(); }));
  const size_t before = fCard->OutputCapture(0).size();
  Run(50);
  ASSERT_TRUE(Drain(fDevice));
  const std::vector<int32_t> out = fCard->OutputCapture(0);
  ASSERT_GT(out.size(), before + 1024) << "the output plays again";
  EXPECT_EQ(out.back(), 0x123456);
  EXPECT_EQ(fCard->BlockViolations() + fCard->FlagViolations() + fCard->AddressFaults(), 0u);
  Leave(engine, &client);
}

}  // namespace
