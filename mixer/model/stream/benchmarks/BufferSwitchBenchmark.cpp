// The stream listener's buffer switch, as the driver's thread calls it:
// two sources of 1024 samples copied into the rings, against a plain
// memcpy of the same bytes (the anchor). The switch must not allocate: a
// counting malloc reports the allocations made inside the timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "platform/asio/asio.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/clock.h"

extern "C" void* __libc_malloc(size_t size);

namespace {
// Only this thread's allocations: other threads of the program (the
// driver's, the framework's) are not the path measured.
thread_local bool gCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace

// Every allocation of the program passes here; counted while the check runs.
extern "C" void* malloc(size_t size) {
  if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

constexpr long kFrames = 1024;

void BM_MemcpyTwoChannels(benchmark::State& state) {
  std::vector<int32_t> source(kFrames), left(kFrames), right(kFrames);
  for (auto _ : state) {
    std::memcpy(left.data(), source.data(), kFrames * sizeof(int32_t));
    std::memcpy(right.data(), source.data(), kFrames * sizeof(int32_t));
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * kFrames * static_cast<int64_t>(sizeof(int32_t)));
}
BENCHMARK(BM_MemcpyTwoChannels);

void BM_BufferSwitchTimeInfo(benchmark::State& state) {
  // The driver's own thread stays asleep on the stopped manual clock; the
  // loop plays its part.
  platform::Clock::SetManual(true);
  if (!platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE)) {
    state.SkipWithError("the simulated driver did not install");
    return;
  }
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath));
  auto configure = reinterpret_cast<simasio::ConfigureFunction>(GetProcAddress(module, "ZarnSimAsioConfigure"));
  auto lastCallbacks =
      reinterpret_cast<simasio::LastCallbacksFunction>(GetProcAddress(module, "ZarnSimAsioLastCallbacks"));
  simasio::Config config;
  config.minimumSize = kFrames;
  config.preferredSize = kFrames;
  config.outputReadySupported = false;
  configure(&config);
  model_test::TestDevice device(12, 8, 4, 8);
  StreamListener listener(&device);
  DeviceInfo driver;
  driver.fName = UString(u"ZARN Audio ASIO");
  if (!listener.Open(driver) || listener.BufferSize() != kFrames) {
    state.SkipWithError("the stream did not open");
    return;
  }
  ASIOCallbacks* callbacks = lastCallbacks();
  ASIOTime time{};
  int32_t half = 0;
  // Outside the timed loop, whose framework may allocate for itself: the
  // allocations of a thousand switches.
  gAllocations = 0;
  gCounting = true;
  for (int i = 0; i < 1000; ++i) callbacks->bufferSwitchTimeInfo(&time, i & 1, ASIOTrue);
  gCounting = false;
  state.counters["allocations_per_1000"] = static_cast<double>(gAllocations.load());
  for (auto _ : state) {
    callbacks->bufferSwitchTimeInfo(&time, half, ASIOTrue);
    // Unread, the rings wrap as they would with the timer stopped.
    half ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * 2 * kFrames * static_cast<int64_t>(sizeof(int32_t)));
  listener.Close();
  FreeLibrary(module);
  platform::Clock::SetManual(false);
}
BENCHMARK(BM_BufferSwitchTimeInfo);

}  // namespace
