// The control path's costs: posts through a user session's notification
// ring while a client thread drains it, and one ApiCall round trip through
// DeviceIoControl.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

namespace {

using namespace interface_test;

// The benchmarks run on a machine of their own, never on the user's.
struct TemporaryMachineRoot {
  TemporaryMachineRoot() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-bench-XXXXXX";
    if (mkdtemp(pattern.data())) {
      fPath = pattern;
      platform::SetMachineRoot(fPath);
    }
  }
  ~TemporaryMachineRoot() {
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  std::string fPath;
} gRoot;

void BM_RingPostsWithReader(benchmark::State& state) {
  DriverMachine machine;
  UserClient client;
  if (client.Attach() != 1) {
    state.SkipWithError("attach failed");
    return;
  }
  const ClientTarget target = {1, 2, client.Block().driverSession};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> read{0};
  std::thread reader([&] {
    while (!stop) {
      WaitForSingleObject(client.Event(), 10);
      read += client.Drain(0).size();
    }
  });
  uint64_t delivered = 0;
  for (auto _ : state) {
    if (NotifySink::PostEvent(target, 1, 2, 3)) ++delivered;
  }
  stop = true;
  SetEvent(client.Event());
  reader.join();
  state.counters["posts/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
  state.counters["dropped"] = static_cast<double>(state.iterations() - delivered);
}
BENCHMARK(BM_RingPostsWithReader)->UseRealTime();

void BM_ApiCallRoundTrip(benchmark::State& state) {
  DriverMachine machine;
  UserClient client;
  if (client.Attach() != 1) {
    state.SkipWithError("attach failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(client.Send(3, 0, kDriverApiVersion));
}
BENCHMARK(BM_ApiCallRoundTrip);

}  // namespace
