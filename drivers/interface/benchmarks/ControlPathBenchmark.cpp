// The control path's costs: posts through a user session's notification
// ring while a client thread drains it, and one ApiCall round trip through
// DeviceIoControl.
#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The anchor of the round trip: the cheapest system call there is.
void BM_NullSystemCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(syscall(SYS_getppid));
}
BENCHMARK(BM_NullSystemCall);

// Operation 0 round trips and null system calls, alternating in batches in
// one run; the medians' ratio is the counter that matters ("x null
// syscall"), the rest says how far it is from the machine's own floor.
void BM_ApiCallInNullSystemCalls(benchmark::State& state) {
  DriverMachine machine;
  UserClient client;
  if (client.Attach() != 1) {
    state.SkipWithError("attach failed");
    return;
  }
  constexpr int kBatch = 32;
  std::vector<double> calls, nulls;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(client.Send(3, 0, kDriverApiVersion));
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(syscall(SYS_getppid));
    auto end = std::chrono::steady_clock::now();
    calls.push_back(std::chrono::duration<double, std::micro>(middle - start).count() / kBatch);
    nulls.push_back(std::chrono::duration<double, std::micro>(end - middle).count() / kBatch);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double call = median(calls), null = median(nulls);
  state.counters["call_us"] = call;
  state.counters["null_syscall_us"] = null;
  state.counters["x null syscall"] = null > 0 ? call / null : 0;
}
BENCHMARK(BM_ApiCallInNullSystemCalls);

}  // namespace
