// The FireWire video session's notification path against one device
// request, each as a share of one Nop request through the I/O manager to
// the FireWire video driver ("per_request": the path's time divided by the
// request's, both measured in this run):
//   BM_NopRequest        the anchor: CallFWVideoApi(kFWVideoApiNop)
//   BM_DirectDelivery    one callback record delivered in place to a
//                        registered client, no reply wanted
//   BM_RingDelivery      one ring entry read in place by the session's
//                        thread and handed to a registered client
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "hardware/Hardware.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/ke.h"
#include "platform/win32/sync.h"
#include "video/lib/DriverClient.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoDriverClient.h"

namespace {

uint64_t Word(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

class CountingClient : public VideoDriverClient {
 public:
  CountingClient() : VideoDriverClientBase(typeid(CountingClient)) { Register(); }
  ~CountingClient() override { Unregister(); }
  void HandleNotification(uint32_t, uint32_t, uint32_t, uint32_t) override {
    fHeard.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<uint64_t> fHeard{0};
};

// A machine with the FireWire video driver loaded and the session open.
struct Machine {
  Machine() : buses(machine, hardware) {
    ok = NT_SUCCESS(AddSoftwareBus(machine)) && InstallFWVideoDriver(machine) &&
         NT_SUCCESS(machine.LoadDriver(kFWVideoServiceName)) && NT_SUCCESS(buses.Start());
    platform::wdm::SettleKernel();
  }
  ~Machine() {
    DestroyFWVideoSession();
    std::string left;
    buses.Stop(&left);
    machine.UnloadDriver(kFWVideoServiceName);
  }
  platform::wdm::Machine machine;
  hardware::Hardware hardware;
  platform::bus::Buses buses;
  bool ok = false;
};

// The anchor's time per request, from this run.
double gNopSeconds = 0;

void SetShare(benchmark::State& state, double seconds) {
  if (gNopSeconds > 0 && state.iterations() > 0)
    state.counters["per_request"] = seconds / static_cast<double>(state.iterations()) / gNopSeconds;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_NopRequest(benchmark::State& state) {
  Machine m;
  if (!m.ok) {
    state.SkipWithError("the machine did not boot");
    return;
  }
  FWVideoApiStatus status{};
  FWVideoIdBlock block{Word(&status), 0};
  CallFWVideoApi(kFWVideoApiNop, &block);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(CallFWVideoApi(kFWVideoApiNop, &block));
  gNopSeconds = Seconds(start) / static_cast<double>(state.iterations());
  state.counters["per_request"] = 1.0;
}

void BM_DirectDelivery(benchmark::State& state) {
  Machine m;
  CountingClient client;
  Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
  if (!m.ok || !client.GetIsValidClient() || !session) {
    state.SkipWithError("no registered client");
    return;
  }
  FWVideoCallbackPayload payload{Word(reinterpret_cast<const void*>(&DriverClient::DispatchNotification)),
                                 Word(&DriverClient::Instance()), 0, 1, 2, 3, 4};
  alignas(8) uint8_t record[32] = {};
  const uint64_t header = Word(session->Header()), at = Word(&payload);
  std::memcpy(record, &header, 8);
  std::memcpy(record + 8, &at, 8);
  const uint32_t type = kFWVideoNotifyCallback;
  std::memcpy(record + 24, &type, 4);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(VideoClientModeApiSession::DirectCallback(record));
  SetShare(state, Seconds(start));
  if (client.fHeard.load() != static_cast<uint64_t>(state.iterations())) state.SkipWithError("a delivery was lost");
}

// Bursts of entries written as the driver writes them, then the event:
// the session's thread drains them.
void BM_RingDelivery(benchmark::State& state) {
  Machine m;
  CountingClient client;
  Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
  uint8_t* ring = session ? session->Ring() : nullptr;
  if (!m.ok || !client.GetIsValidClient() || !ring) {
    state.SkipWithError("no ring");
    return;
  }
  uint64_t eventWord = 0;
  std::memcpy(&eventWord, session->Header() + 32, 8);
  const HANDLE event = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(eventWord));
  auto* producer = reinterpret_cast<volatile LONG*>(ring + 301064);
  auto* consumer = reinterpret_cast<volatile LONG*>(ring + 301068);
  const FWVideoCallbackPayload payload{Word(reinterpret_cast<const void*>(&DriverClient::DispatchNotification)),
                                       Word(&DriverClient::Instance()), 0, 1, 2, 3, 4};
  constexpr LONG kBurst = 512;
  uint64_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LONG write = InterlockedCompareExchange(producer, 0, 0);
    for (LONG i = 0; i < kBurst; ++i) {
      uint8_t* entry = ring + static_cast<size_t>(write) * 294;
      const uint32_t type = kFWVideoNotifyCallback;
      std::memcpy(entry + 32, &type, 4);
      std::memcpy(entry + 38, &payload, sizeof payload);
      write = write + 1 == 1024 ? 0 : write + 1;
    }
    InterlockedExchange(producer, write);
    SetEvent(event);
    written += kBurst;
    while (InterlockedCompareExchange(consumer, 0, 0) != write) std::this_thread::yield();
  }
  SetShare(state, Seconds(start) / kBurst);
  state.SetItemsProcessed(static_cast<int64_t>(written));
  if (client.fHeard.load() != written) state.SkipWithError("an entry was lost");
}

}  // namespace

BENCHMARK(BM_NopRequest);
BENCHMARK(BM_DirectDelivery);
BENCHMARK(BM_RingDelivery);
