// One period of the USB interface family's stream driver as its buffer
// thread delivers it: the connection check, the driver lock, the sample
// position and period time, the time record and the host's switch, for a
// driver streaming on a booted interface (the clock stands still, so no
// real period competes). The anchor is the host's switch called directly.
// The period must not allocate: a counting malloc reports what the timed
// loop allocated.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include "asio/pennaplex/PennaplexASIO.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "platform/win32/clock.h"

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

std::atomic<int64_t> gSwitches{0};

void Switch(int32_t, ASIOBool) { gSwitches.fetch_add(1, std::memory_order_relaxed); }
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t selector, int32_t, void*, double*) { return selector == kAsioSupportsTimeInfo ? 1 : 0; }
ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  Switch(index, direct);
  return time;
}

void DirectSwitch(benchmark::State& state) {
  ASIOTime time{};
  int32_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SwitchTimeInfo(&time, index, ASIOFalse));
    index ^= 1;
  }
}
BENCHMARK(DirectSwitch);

void DriverPeriod(benchmark::State& state) {
  hardware::PennaplexServiceHostBench bench;
  if (!bench.Booted() || !bench.Plug(50, 0x5050)) {
    state.SkipWithError("the interface did not come up");
    return;
  }
  platform::Clock::SetManual(true);
  IUnknown* unknown = zarnasio::PennaplexASIO::Create(nullptr);
  void* object = nullptr;
  unknown->AddRef();
  unknown->QueryInterface(zarnasio::kPennaplexClassID, &object);
  unknown->Release();
  auto* driver = static_cast<zarnasio::PennaplexASIO*>(static_cast<IASIO*>(object));
  static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
  ASIOBufferInfo infos[6] = {{ASIOTrue, 0, {}},  {ASIOTrue, 1, {}},  {ASIOTrue, 2, {}},
                             {ASIOTrue, 3, {}},  {ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
  if (driver->init(nullptr) != ASIOTrue || driver->createBuffers(infos, 6, 192, &callbacks) != ASE_OK ||
      driver->start() != ASE_OK) {
    state.SkipWithError("the driver did not start");
  } else {
    PennaplexAudioUserClient* connection = driver->Connection();
    uint32_t index = 0;
    gSwitches = 0;
    gAllocations = 0;
    gCounting = true;
    for (auto _ : state) {
      zarnasio::PennaplexASIO::OnBuffer(connection, driver, index);
      index ^= 1;
    }
    gCounting = false;
    state.counters["allocations"] = static_cast<double>(gAllocations.load());
    state.counters["switches"] = static_cast<double>(gSwitches.load());
  }
  driver->Release();
  platform::Clock::SetManual(false);
}
BENCHMARK(DriverPeriod);

}  // namespace
