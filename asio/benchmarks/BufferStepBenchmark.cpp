// One buffer step of the driver as the card's period drives it: the inputs
// copied into the host's halves, the host's switch, and outputReady adding
// the host's outputs into the card buffer, for 96 channels of 2048 frames,
// packed and unpacked, against a plain memcpy of the same bytes (the
// anchor). The step must not allocate: a counting malloc reports what the
// timed loop allocated.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "asio/AsioDriver.h"
#include "clientapi/sl/CardApi.h"

extern "C" void* __libc_malloc(size_t size);

namespace {
thread_local bool gCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace

extern "C" void* malloc(size_t size) {
  if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

constexpr uint32_t kChannels = 96;
constexpr uint32_t kFrames = 2048;

zarnasio::AsioDriver* gDriver = nullptr;

void Switch(int32_t, ASIOBool) { gDriver->outputReady(); }
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t, int32_t, void*, double*) { return 0; }
ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  Switch(index, direct);
  return time;
}

// The bytes of one period of the card buffer for these channels.
size_t PeriodWords(bool packed) { return static_cast<size_t>(kFrames / 16) * (2 * kChannels + 2) * (packed ? 12 : 16); }

void BufferStep(benchmark::State& state) {
  const bool packed = state.range(0) != 0;
  // No card here: the acknowledgement goes nowhere (and touches nothing).
  zarn::DisableDriverApi(true);
  auto* driver = new zarnasio::AsioDriver;
  driver->AddRef();
  gDriver = driver;
  driver->PrepareStream(kChannels, kFrames, packed, ASIOCallbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo});
  std::vector<uint32_t> card(PeriodWords(packed), 0x12345600u);
  uint64_t timing[4] = {};
  gAllocations = 0;
  gCounting = true;
  for (auto _ : state) {
    driver->ProcessBuffer(timing, card.data(), card.data());
    benchmark::DoNotOptimize(card.data());
  }
  gCounting = false;
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kChannels * kFrames * 4);
  // The object is left: its release would sleep on the machine clock.
}
BENCHMARK(BufferStep)->Arg(0)->Arg(1)->ArgName("packed");

// The anchor: the host-side bytes of both directions copied once.
void MemcpyAnchor(benchmark::State& state) {
  std::vector<int32_t> from(2ull * kChannels * kFrames, 1), to(2ull * kChannels * kFrames);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(int32_t));
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()) * 4);
}
BENCHMARK(MemcpyAnchor);

}  // namespace
