// The work of one period's completion (the last client's ServiceBuffers)
// for 96 packed output channels: at rate multiple 1 the host-side dimming
// of the DMA region (none while talkback and listenback are off), at rate
// multiple 4 the split of each full-rate output into the DSP's two slots,
// dimmed in the clients' layout first. The anchor ("Memcpy") copies the
// same output bytes once. Each case also reports "period_share": its time
// as a share of the period it serves at 48 kHz-family rates (16 x M x S x
// R samples at 48000 x R Hz), for the fastest buffer (M = 1, S = 1) and
// the default one (M = 16, S = 4).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/pcicard/SampleLayout.h"

namespace {

constexpr uint32_t kChannels = 96;
constexpr uint32_t kBlock = 12;

struct Geometry {
  uint32_t rate;        // rate multiple 1 or 4
  uint32_t groups;      // DMA frame groups of the period
  uint32_t groupWords;  // DMA group length
  uint32_t clientGroups;
  uint32_t clientGroupWords;
  double periodSeconds;
};

// M x S buffer units; at multiple 4 the DMA runs at twice the base rate
// with every channel in two slots, the clients at four times it.
Geometry Make(uint32_t rate, uint32_t m, uint32_t s) {
  Geometry g{};
  g.rate = rate;
  const uint32_t dmaSlots = rate == 4 ? 2 * 2 * kChannels : 2 * kChannels;
  g.groups = s * m * (rate == 4 ? 2 : 1);
  g.groupWords = kBlock * (dmaSlots + 2);
  g.clientGroups = rate == 4 ? 2 * g.groups : g.groups;
  g.clientGroupWords = kBlock * (2 * kChannels + 2);
  g.periodSeconds = 16.0 * m * s * rate / (48000.0 * rate);
  return g;
}

std::vector<uint32_t> Filled(size_t words) {
  std::vector<uint32_t> v(words);
  uint32_t x = 0x12345678;
  for (uint32_t& w : v) w = (x = x * 1664525u + 1013904223u);
  return v;
}

void Report(benchmark::State& state, const Geometry& g, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["period_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * g.periodSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The anchor: the output bytes of the clients' period, copied once.
void Memcpy(benchmark::State& state) {
  const Geometry g = Make(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                          static_cast<uint32_t>(state.range(2)));
  const size_t bytes = 4ull * kBlock * kChannels * g.clientGroups;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Report(state, g, bytes);
}

void Completion(benchmark::State& state) {
  const Geometry g = Make(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                          static_cast<uint32_t>(state.range(2)));
  const bool dimmed = state.range(3) != 0;
  std::vector<uint32_t> ring = Filled(static_cast<size_t>(g.groups) * g.groupWords);
  std::vector<uint32_t> staging = Filled(static_cast<size_t>(g.clientGroups) * g.clientGroupWords);
  // Talkback on every pair at dim level 64; off, every gain is unity.
  std::vector<uint32_t> gains(kChannels, dimmed ? 128 : 256);
  for (auto _ : state) {
    if (g.rate == 4) {
      if (dimmed) sl::ScaleOutputSlots(staging.data(), g.clientGroups, g.clientGroupWords, kChannels, gains.data());
      for (uint32_t i = 0; i < kChannels; ++i)
        sl::SplitMergedPair(ring.data() + kBlock * (i + 1), staging.data() + kBlock * (1 + i), g.groupWords,
                            kBlock * kChannels, g.clientGroupWords, g.groups);
    } else if (dimmed) {
      sl::ScaleOutputSlots(ring.data(), g.groups, g.groupWords, kChannels, gains.data());
    }
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  Report(state, g, 4ull * kBlock * kChannels * g.clientGroups);
}

// {rate multiple, M, S}
void Geometries(benchmark::internal::Benchmark* b) {
  for (int rate : {1, 4})
    for (auto [m, s] : {std::pair{1, 1}, std::pair{16, 4}}) b->Args({rate, m, s});
}
void CompletionGeometries(benchmark::internal::Benchmark* b) {
  for (int rate : {1, 4})
    for (auto [m, s] : {std::pair{1, 1}, std::pair{16, 4}})
      for (int dimmed : {0, 1}) b->Args({rate, m, s, dimmed});
}

BENCHMARK(Memcpy)->Apply(Geometries)->ArgNames({"rate", "M", "S"});
BENCHMARK(Completion)->Apply(CompletionGeometries)->ArgNames({"rate", "M", "S", "dimmed"});

}  // namespace

