// The audio engine's per-period work on the booted card: one position step
// with two clients moving all 16 channels each way, reported as "of_period"
// (its time as a share of the 512-frame period at 48 kHz, 10.7 ms); and a
// wave stream's copy of one period beside memcpy of the same bytes (the
// anchor: compare the two in one run); and the step with a program's
// 'audi' connection mixing its 16 x 16 matrix, as a share of the period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoWaveMiniport.h"
#include "drivers/video/pci/PCIVideoWaveStream.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

namespace {

using pcivideo::AudioEngine;

constexpr double kPeriodSeconds = 512.0 / 48000.0;

// A client that converts all 16 channels of each block, as an audio
// connection does.
class CopyingClient : public pcivideo::AudioEngineClient {
 public:
  explicit CopyingClient(AudioEngine* engine) : fEngine(engine), fSamples(16 * 512) {}
  bool MayChangeRate() override { return true; }
  void SetTimeInfo(uint32_t, uint64_t) override {}
  void InputCallback(uint32_t frame, uint32_t count) override {
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* f = fEngine->InputRing() + (frame + k) * AudioEngine::kInputFrameBytes + 8;
      for (uint32_t ch = 0; ch < 16; ++ch)
        fSamples[ch * 512 + k] = (uint32_t{f[3 * ch]} << 24) | (uint32_t{f[3 * ch + 1]} << 16) | (f[3 * ch + 2] << 8);
    }
  }
  uint32_t OutputCallback(uint32_t frame, uint32_t count, uint32_t written) override {
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* f = fEngine->OutputRing() + (frame + k) * AudioEngine::kOutputFrameBytes;
      for (uint32_t ch = 0; ch < 16; ++ch) {
        const uint32_t v = fSamples[ch * 512 + k];
        f[3 * ch] = static_cast<uint8_t>(v >> 24);
        f[3 * ch + 1] = static_cast<uint8_t>(v >> 16);
        f[3 * ch + 2] = static_cast<uint8_t>(v >> 8);
      }
    }
    return written | 0xFFFF;
  }

 private:
  AudioEngine* fEngine;
  std::vector<uint32_t> fSamples;
};

class AudioBench : public VideoCardFixture {
 public:
  AudioBench() : fPrevious(platform::MachineRoot()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) fPath = pattern;
    platform::SetMachineRoot(fPath.empty() ? fPrevious : fPath);
    SetUp();
    fDevice = BootCard(1);
    fEngine = fDevice ? fDevice->Engine() : nullptr;
  }
  ~AudioBench() override {
    TearDown();
    platform::SetMachineRoot(fPrevious);
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  void TestBody() override {}
  using VideoCardFixture::Run;
  using VideoCardFixture::RunWhile;

  std::string fPrevious;
  std::string fPath;
  pcivideo::PCIVideoDevice* fDevice = nullptr;
  AudioEngine* fEngine = nullptr;
};

void BM_PositionStep16Channels2Clients(benchmark::State& state) {
  AudioBench bench;
  if (!bench.fEngine) {
    state.SkipWithError("the card did not boot");
    return;
  }
  CopyingClient a(bench.fEngine), b(bench.fEngine);
  bench.RunWhile([&] {
    bench.fEngine->AddClient(&a);
    bench.fEngine->AddClient(&b);
  });
  bench.Run(30);
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The report's time is the stamp of the frame a period on: the step
    // stays on the card's frames.
    uint32_t g = 0;
    std::memcpy(&g, bench.fEngine->InputRing() + ((bench.fEngine->Position() + 512) % 4096) * 56, 4);
    bench.fEngine->PositionStep(g, 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  state.counters["of_period"] = state.iterations() ? seconds / state.iterations() / kPeriodSeconds : 0;
  bench.RunWhile([&] {
    bench.fEngine->RemoveClient(&a);
    bench.fEngine->RemoveClient(&b);
  });
}
BENCHMARK(BM_PositionStep16Channels2Clients)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One position step of the engine with an 'audi' connection of a program
// running its 16 x 16 mix matrix (every input to every output, gains of
// its own): the 12 inputs into the program's buffer half, the 16 outputs
// mixed from it into the card's ring; "of_period" its share of the period.
void BM_AudiConnectionStepMatrix16x16(benchmark::State& state) {
  AudioBench bench;
  if (!bench.fEngine) {
    state.SkipWithError("the card did not boot");
    return;
  }
  constexpr uint32_t kAudi = 0x61756469;
  HostClient client;
  uint32_t connection = 0;
  if (!client.Open() || client.OpenConnection(2, kAudi, &connection) != 0) {
    state.SkipWithError("no audio connection");
    return;
  }
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::vector<uint32_t> buffer(114688 / 4 + 1024, 0);
  uint32_t block[5] = {};
  uint8_t in[44] = {};
  const uint64_t eventWord = reinterpret_cast<uintptr_t>(event);
  const uint32_t counts[4] = {12, 16, 4096, 114688};
  const uint64_t bufferWord = reinterpret_cast<uintptr_t>(buffer.data());
  const uint32_t blockSize = 20;
  const uint64_t blockWord = reinterpret_cast<uintptr_t>(block);
  std::memcpy(in, &eventWord, 8);
  std::memcpy(in + 8, counts, 16);
  std::memcpy(in + 24, &bufferWord, 8);
  std::memcpy(in + 32, &blockSize, 4);
  std::memcpy(in + 36, &blockWord, 8);
  uint32_t out = 0;
  std::vector<int32_t> gains(16 * 16);
  for (size_t i = 0; i < gains.size(); ++i) gains[i] = static_cast<int32_t>(0x00100000 * (1 + i % 7));
  const uint32_t shape[2] = {16, 16};
  const uint64_t gainsWord = reinterpret_cast<uintptr_t>(gains.data());
  uint8_t matrix[16] = {};
  std::memcpy(matrix, shape, 8);
  std::memcpy(matrix + 8, &gainsWord, 8);
  const uint32_t run[2] = {0, 1};
  uint32_t reply[2] = {};
  bool ready = false;
  bench.RunWhile([&] {
    ready = client.Call(connection, 16, in, 44, &out, 4) == 0 && client.Call(connection, 20, matrix, 16, &out, 4) == 0 &&
            client.Call(connection, 13, run, 8, reply, 4) == 0;
  });
  if (!ready) {
    state.SkipWithError("the connection did not run");
  } else {
    bench.Run(30);
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
      uint32_t g = 0;
      std::memcpy(&g, bench.fEngine->InputRing() + ((bench.fEngine->Position() + 512) % 4096) * 56, 4);
      bench.fEngine->PositionStep(g, 0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.counters["of_period"] = state.iterations() ? seconds / state.iterations() / kPeriodSeconds : 0;
  }
  const uint32_t stop[2] = {0, 0};
  bench.RunWhile([&] {
    client.Call(connection, 13, stop, 8, reply, 4);
    client.Close();
  });
  CloseHandle(event);
}
BENCHMARK(BM_AudiConnectionStepMatrix16x16)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WaveStreamCopyOnePeriod(benchmark::State& state) {
  AudioBench bench;
  if (!bench.fEngine) {
    state.SkipWithError("the card did not boot");
    return;
  }
  auto* miniport = new (NonPagedPool, 0x4E52415A) pcivideo::PCIVideoWaveMiniport(nullptr);
  miniport->NonDelegatingAddRef();
  miniport->SetEndpoint(bench.fDevice, 1, *bench.fDevice->Model()->Endpoint(6));
  miniport->Init(nullptr, nullptr, nullptr);
  alignas(8) KSDATAFORMAT_WAVEFORMATEX format{};
  format.DataFormat.FormatSize = sizeof format;
  format.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  format.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  format.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
  PMINIPORTWAVECYCLICSTREAM stream = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  if (!NT_SUCCESS(miniport->NewStream(&stream, nullptr, NonPagedPool, 0, FALSE, &format.DataFormat, &dma, &group))) {
    state.SkipWithError("no stream");
    miniport->Release();
    return;
  }
  bench.RunWhile([&] { stream->SetState(KSSTATE_RUN); });
  auto* s = static_cast<pcivideo::PCIVideoWaveStream*>(stream);
  for (auto _ : state) benchmark::DoNotOptimize(s->OutputCallback(0, 512, 0));
  state.SetBytesProcessed(state.iterations() * 512 * 4);
  bench.RunWhile([&] { stream->SetState(KSSTATE_STOP); });
  group->Release();
  dma->Release();
  bench.RunWhile([&] { stream->Release(); });
  miniport->Release();
}
BENCHMARK(BM_WaveStreamCopyOnePeriod)->UseRealTime();

// The anchor: memcpy of one 16-bit stereo period.
void BM_MemcpyOnePeriod(benchmark::State& state) {
  std::vector<uint8_t> from(512 * 4, 1), to(512 * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 512 * 4);
}
BENCHMARK(BM_MemcpyOnePeriod);

}  // namespace
