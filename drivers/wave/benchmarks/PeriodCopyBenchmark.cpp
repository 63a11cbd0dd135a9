// One parent period (96 outputs and 96 inputs, 32 sub-blocks of 16 frames)
// through each converter beside a memcpy of the same host bytes: read the
// converters as ratios to BM_MemcpyPeriod of the same run. Every
// allocation in the process is counted; the "allocations" counter of each
// converter must stay 0 (the period path never allocates).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "drivers/wave/common/PeriodCopy.h"

namespace {
std::atomic<long> gAllocations{0};
}

// The replaced pair allocates with malloc and frees with free; the
// compiler cannot see that the two belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t bytes) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kChannels = 96;
constexpr uint32_t kSubBlocks = 32;

struct Setup {
  wave::BlockLayout block;
  uint32_t bytesPerSample;
  bool capture;
};

const Setup kSetups[] = {
    {wave::BlockLayout::Interface, 4, false},  {wave::BlockLayout::Interface, 4, true},
    {wave::BlockLayout::Interface, 2, false},  {wave::BlockLayout::Interface, 2, true},
    {wave::BlockLayout::CardSlots, 4, false},  {wave::BlockLayout::CardSlots, 4, true},
    {wave::BlockLayout::CardSlots, 2, false},  {wave::BlockLayout::CardSlots, 2, true},
    {wave::BlockLayout::CardPacked, 4, false}, {wave::BlockLayout::CardPacked, 4, true},
    {wave::BlockLayout::CardPacked, 2, false}, {wave::BlockLayout::CardPacked, 2, true},
};

void BM_Converter(benchmark::State& state) {
  const Setup& s = kSetups[state.range(0)];
  wave::PeriodLayout layout;
  wave::FillPeriodLayout(layout, s.block, kChannels, kChannels, kSubBlocks, 0, kChannels, s.bytesPerSample,
                         s.capture);
  std::vector<uint8_t> host(layout.bytesPerPeriod, 1);
  std::vector<uint8_t> parent(static_cast<size_t>(layout.parentStride) * kSubBlocks, 2);
  const long before = gAllocations.load();
  for (auto _ : state) {
    layout.convert(layout, host.data(), parent.data());
    benchmark::DoNotOptimize(parent.data());
    benchmark::DoNotOptimize(host.data());
  }
  state.counters["allocations"] = static_cast<double>(gAllocations.load() - before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * layout.bytesPerPeriod);
  static const char* kNames[] = {"interface32-play", "interface32-capture", "interface16-play", "interface16-capture",
                                 "slots32-play",     "slots32-capture",     "slots16-play",     "slots16-capture",
                                 "packed32-play",    "packed32-capture",    "packed16-play",    "packed16-capture"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_Converter)->DenseRange(0, 11);

// The anchor: the host bytes of one 32-bit period copied once.
void BM_MemcpyPeriod(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kChannels) * 16 * kSubBlocks * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_MemcpyPeriod);

}  // namespace
