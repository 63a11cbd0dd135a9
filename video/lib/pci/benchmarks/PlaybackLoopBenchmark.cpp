// The PCI playback repeat loop's work for one slot, as it runs once per
// card frame when the client supplies nothing: the newest picture copied
// into the slot (field modes equal), and the still made of it in a pause
// field mode (the first field's lines doubled). Each reports "of_frame",
// its time as a share of one frame period at 29.97 (33.4 ms), and
// "per_memcpy", its time against a memcpy of the same picture bytes in the
// same iterations.
//   BM_RepeatSlot/0, /1          1080i 'v210' (dense 4800-byte lines)
//   BM_RepeatSlot/2, /3          486-line '2vuy'
// (even: the slot copy; odd: the field doubling)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "video/lib/PCIVideoFormat.h"
#include "video/lib/pci/PCIPlaybackMode.h"

namespace {

constexpr double kFrameSeconds = 1001.0 / 30000.0;

void BM_RepeatSlot(benchmark::State& state) {
  const bool hd = state.range(0) < 2;
  const int wanted = state.range(0) % 2;  // 0 the whole frame, 1 the first field doubled
  const PCIVideoFormat format(hd ? FourCC("v210") : FourCC("2vuy"), hd ? 0x110 | 0x080 : 0x104);
  const unsigned long bytes = static_cast<unsigned long>(format.BytesPerLine() * format.Height());
  std::vector<uint8_t> source(bytes), slot(bytes), copy(bytes);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  using Clock = std::chrono::steady_clock;
  Clock::duration converting{}, copying{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    PCIPlaybackMode::ConvertField(format, slot.data(), source.data(), bytes, wanted, 0);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), source.data(), bytes);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(slot.data());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    converting += t1 - t0;
    copying += t2 - t1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  if (state.iterations())
    state.counters["of_frame"] = std::chrono::duration<double>(converting).count() / state.iterations() / kFrameSeconds;
  if (copying.count() > 0)
    state.counters["per_memcpy"] = static_cast<double>(converting.count()) / static_cast<double>(copying.count());
  static const char* kNames[] = {"v210 1080i copy", "v210 1080i field", "2vuy 486 copy", "2vuy 486 field"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_RepeatSlot)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
