// Speed of the Thunderbolt engine's per-period copies at 192 kHz: ReadInput
// and WriteOutput of one 32-frame period with 34 channels, given as
// "realtime", a multiple of the 167 us the period lasts, beside a memcpy of
// the same sample bytes (bytes per second side by side).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"

namespace {

constexpr uint32_t kChannels = 34;
constexpr uint32_t kFrames = 32;
constexpr double kPeriodSeconds = 32.0 / 192000.0;

struct Engine {
  Engine() {
    layout = AudioLayout{kChannels, kChannels, kChannels, 8, 0, kChannels, kChannels, 8, 0};
    engine.reset(new (std::nothrow) IOManagerThunderbolt);
    engine->Initialize(&status, nullptr, nullptr, kFrames, &layout, &shared, ClockSourceSetting{1, 1, {}}, nullptr,
                       nullptr, 5);
  }
  StatusBlock status{};
  AudioLayout layout{};
  SharedStreamStatus shared{};
  std::unique_ptr<IOManagerThunderbolt> engine;
};

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = kFrames * kChannels * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy);

void BM_ReadInput(benchmark::State& state) {
  Engine e;
  std::vector<int32_t> block(kFrames * kChannels);
  for (auto _ : state) {
    e.engine->ReadInput(block.data(), nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadInput);

void BM_WriteOutput(benchmark::State& state) {
  Engine e;
  std::vector<int32_t> block(kFrames * kChannels, 0x12345600);
  for (auto _ : state) {
    e.engine->WriteOutput(block.data(), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteOutput);

}  // namespace

