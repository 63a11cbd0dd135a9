// The output dimming of talkback and listenback on one 32-frame period at
// 192 kHz over 34 channels (two groups of 16 frames), against memcpy of the
// same bytes (the anchor). "period_share" is the time of one period's
// dimming as a share of the 166.7 us the period lasts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/interface/models/Driver.h"

namespace {

constexpr double kPeriodSeconds = 32.0 / 192000.0;
constexpr uint32_t kChannels = 34;
constexpr uint32_t kFrames = 32;

std::vector<int32_t> Block() {
  std::vector<int32_t> block(kChannels * kFrames);
  for (size_t n = 0; n < block.size(); ++n) block[n] = static_cast<int32_t>(0x9E3779B9u * (n + 1));
  return block;
}

void SetShare(benchmark::State& state) {
  state.counters["period_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OutputDimPeriod(benchmark::State& state) {
  std::vector<int32_t> block = Block();
  uint32_t gains[16];
  for (uint32_t p = 0; p < 16; ++p) gains[p] = p % 2 ? 64 : 128;
  for (auto _ : state) {
    Driver::DimOutputSamples(block.data(), 0, kChannels, kFrames, kChannels, gains);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetShare(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size() * 4));
}
BENCHMARK(BM_OutputDimPeriod);

void BM_OutputDimPeriodMemcpyAnchor(benchmark::State& state) {
  const std::vector<int32_t> source = Block();
  std::vector<int32_t> block(source.size());
  for (auto _ : state) {
    std::memcpy(block.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetShare(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size() * 4));
}
BENCHMARK(BM_OutputDimPeriodMemcpyAnchor);

}  // namespace
