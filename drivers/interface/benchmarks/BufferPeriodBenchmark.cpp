// The buffer period with MIDI input: one engine tick through the host (the
// devices' period, the timecode positions handed to every device, a tick
// record to every client) plus three MIDI bytes posted to the receiver,
// with 1 to 8 devices and 1 to 16 clients, on the internal clock (the
// anchor) and on the first device's SMPTE clock, where the period also
// reads that device's reader state and format. The "period_share" counter is the time of one period as a share of a
// 32-frame period at 192 kHz (166.7 us); "allocations" counts heap
// allocations on the path (there should be none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_root.h"
#include "platform/wdm/pool.h"

namespace {

// Only the thread that runs the period counts.
thread_local bool gCounting = false;
std::atomic<uint64_t> gAllocations{0};

}  // namespace

// Heap allocations are counted while the path runs; pool allocations are
// counted through the pool's request hook.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
  if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr double kPeriodSeconds = 32.0 / 192000.0;
char gModelToken;

struct BenchRoot {
  BenchRoot() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-period-XXXXXX";
    if (mkdtemp(pattern.data())) {
      fPath = pattern;
      platform::SetMachineRoot(fPath);
    }
  }
  ~BenchRoot() {
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  std::string fPath;
};

void BM_BufferPeriodWithMidi(benchmark::State& state) {
  const uint32_t devices = static_cast<uint32_t>(state.range(0));
  const uint32_t clients = static_cast<uint32_t>(state.range(1));
  const bool smpteClock = state.range(2) != 0;
  BenchRoot root;
  // The settle timer and every other timeout stay put while the loop runs.
  platform::Clock::SetManual(true);
  DriverHoster::SetAudioDeviceCreator(interface_testing::TestAudioUnit::Create);
  interface_testing::TestAudioUnit::sNextOptions = interface_testing::TestAudioUnit::Options{};
  interface_testing::TestAudioUnit::sNextOptions.logPeriodCalls = false;
  {
    SelectorSwitch selectorSwitch;
    interface_testing::InterfaceDriverMachine machine(&selectorSwitch);
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    for (uint32_t d = 0; d < devices; ++d)
      host->AddDevice(reinterpret_cast<Driver*>(&gModelToken), 0x10 + d, 12 + (d % 3));
    std::vector<std::unique_ptr<interface_test::UserClient>> users;
    std::vector<uint32_t> ids;
    for (uint32_t c = 0; c < clients; ++c) {
      users.push_back(std::make_unique<interface_test::UserClient>());
      users.back()->Attach();
      const ClientTarget target{1, c, users.back()->Block().driverSession};
      const uint32_t id = host->RegisterClient(&status, 1, target);
      host->SetClientTickTarget(&status, id, target);
      ids.push_back(id);
    }
    host->SetMidiReceiver(&status, ids[0], ClientTarget{2, 0, users[0]->Block().driverSession});
    if (smpteClock) {
      // Source 6 of the first device; the engine reset the change asks for
      // runs before the start.
      auto* unit = static_cast<interface_testing::TestAudioUnit*>(host->FindDevice(0x110));
      host->SetClockSource(&status, 0x106);
      while (status.code == 0 && host->IsEngineResetOpen()) {
        const platform::Ticks next = platform::Clock::NextDeadline();
        const platform::Ticks now = platform::Clock::Now();
        if (next != platform::kNever && next > now) platform::Clock::Advance(next - now);
        else std::this_thread::yield();
      }
      if (unit) unit->SetReaderTransport(1);
    }
    // The start waits on the clock: it runs on a thread of its own while
    // this one moves the clock to each deadline.
    std::atomic<bool> started{false};
    std::thread starter([&] {
      host->StartClientAudio(&status, ids[0]);
      started = true;
    });
    while (!started) {
      const platform::Ticks next = platform::Clock::NextDeadline();
      const platform::Ticks now = platform::Clock::Now();
      if (next != platform::kNever && next > now) platform::Clock::Advance(next - now);
      else std::this_thread::yield();
    }
    starter.join();
    if (status.code != 0 || !host->AudioRunning() ||
        host->EffectiveClockSource() != (smpteClock ? 0x106u : DriverHoster::kDefaultClockSource)) {
      state.SkipWithError("audio did not start on the clock asked for");
    } else {
      const uint8_t midi[3] = {0x90, 0x3C, 0x64};
      uint32_t time = 0;
      uint64_t periods = 0;
      // The reader's first period changes the transport state, which every
      // device is told once: that period runs before the loop.
      if (smpteClock) host->OnStreamTick(1, time += 167);
      gAllocations = 0;
      platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T, ULONG) {
        if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
        return false;
      });
      for (auto _ : state) {
        gCounting = true;
        time = (time + 167) % DriverHoster::kTickTimeWrap;
        host->OnStreamTick(1, time);
        host->PostMidiBytes(0x110, midi, sizeof(midi));
        gCounting = false;
        // The rings hold about a thousand records: the clients read theirs
        // now and then, outside the timing.
        if (++periods % 256 == 0) {
          state.PauseTiming();
          for (auto& user : users) user->Drain(0);
          state.ResumeTiming();
        }
      }
      state.counters["period_share"] =
          benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      state.counters["allocations"] = static_cast<double>(gAllocations.load());
      platform::wdm::Pool::SetFailureHook(nullptr);
    }
    // The stop and the unload wait on the clock: it runs again first.
    platform::Clock::SetManual(false);
    host->StopClientAudio(&status, ids[0]);
    DriverHoster::DestroyInstance();
  }
  DriverHoster::SetAudioDeviceCreator(nullptr);
}

BENCHMARK(BM_BufferPeriodWithMidi)
    ->ArgsProduct({{1, 2, 4, 8}, {1, 4, 16}, {0, 1}})
    ->ArgNames({"devices", "clients", "smpte"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
