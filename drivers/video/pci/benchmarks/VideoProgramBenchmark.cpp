// The video driver's two costs that recur while video runs, on the booted
// machine with the simulated card: building a 16-frame 1080i 10-bit
// capture program (with its two firmware commands) and handling one
// status record from the card's write to the status thread's count (one
// millisecond's machine step: the card's pass, the interrupt, its DPC and
// the thread's pass). Each is reported as
// "of_frame" too: its time as a fraction of one 1080i frame period
// (33.4 ms); both should stay far below 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/tests/VideoSession.h"
#include "platform/win32/machine_root.h"

namespace {

constexpr double kFramePeriodSeconds = 0.0334;
constexpr uint32_t kFrames = 16;
constexpr uint32_t kLineBytes = 5120;  // 1920 pixels, 10-bit
constexpr uint32_t kHeight = 1080;

// A fresh machine root and a booted card with a 'cnfg' connection that
// mapped 16 frames, for one benchmark's life.
class VideoBench : public VideoCardFixture {
 public:
  VideoBench() : fPrevious(platform::MachineRoot()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) fPath = pattern;
    platform::SetMachineRoot(fPath.empty() ? fPrevious : fPath);
    SetUp();
    fDevice = BootCard(1);
    if (!fDevice) return;
    fSession = std::make_unique<VideoSession>();
    if (!fSession->Open()) return;
    if (fSession->client.WriteKey(fSession->connection, 92, 0) != 0) return;
    if (fSession->client.WriteKey(fSession->connection, 48, 0x3400) != 0) return;  // 1080i 29.97, capture
    int32_t status = -1;
    RunWhile([&] { status = fSession->Map(size_t{kFrames} * kLineBytes * kHeight, true); });
    fReady = status == 0;
  }
  ~VideoBench() override {
    RunWhile([&] { fSession.reset(); });
    TearDown();
    platform::SetMachineRoot(fPrevious);
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  void TestBody() override {}
  using VideoCardFixture::Drain;
  using VideoCardFixture::Run;
  using VideoCardFixture::Until;
  using VideoCardFixture::fCard;

  std::string fPrevious;
  std::string fPath;
  pcivideo::PCIVideoDevice* fDevice = nullptr;
  std::unique_ptr<VideoSession> fSession;
  bool fReady = false;
};

// The loop's wall time per iteration as a share of one frame period.
double OfFramePeriod(std::chrono::steady_clock::time_point began, benchmark::State& state) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return state.iterations() ? seconds / static_cast<double>(state.iterations()) / kFramePeriodSeconds : 0;
}

void BM_BuildVideoProgram16Frames1080i(benchmark::State& state) {
  VideoBench bench;
  if (!bench.fReady) {
    state.SkipWithError("the card did not boot or the buffer did not map");
    return;
  }
  uint64_t address = 0;
  ULONG size = 0;
  NTSTATUS status = STATUS_SUCCESS;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    status = bench.fDevice->BuildVideoProgram(kFrames, &address, &size);
    if (!NT_SUCCESS(status)) break;
    benchmark::DoNotOptimize(address);
  }
  if (!NT_SUCCESS(status)) {
    state.SkipWithError("BuildVideoProgram failed");
    return;
  }
  state.counters["descriptors"] = bench.fDevice->ProgramDescriptors();
  state.counters["of_frame"] = OfFramePeriod(began, state);
}
BENCHMARK(BM_BuildVideoProgram16Frames1080i)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HandleOneStatusRecord(benchmark::State& state) {
  VideoBench bench;
  if (!bench.fReady) {
    state.SkipWithError("the card did not boot");
    return;
  }
  bench.Drain(bench.fDevice);
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const uint64_t handled = bench.fDevice->RecordsHandled();
    bench.fCard->QueueBurst(1);
    bench.Run(1);
    if (!bench.Until([&] { return bench.fDevice->RecordsHandled() > handled; })) {
      state.SkipWithError("the record was never handled");
      return;
    }
  }
  state.counters["of_frame"] = OfFramePeriod(began, state);
}
BENCHMARK(BM_HandleOneStatusRecord)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
