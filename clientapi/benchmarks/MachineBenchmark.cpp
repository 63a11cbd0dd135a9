// The numbered call across processes: operation 0 (the API version check)
// from this program to the interface driver of a machine served by another
// process, against a Unix-socket ping-pong of the same bytes between the
// same two processes, in one run; against the same ping-pong whose ends
// look at the socket for the next turn before they sleep; and against the
// floor, BM_SharedPagePingPong: two counts in a shared page, each end
// looking at the other's for a moment, then sleeping on it (a futex), as
// the turn page does with no message at all. The call passes through its
// connection's turn page (each side looks at the page's count for a moment
// before it sleeps on it). The serving process is this program run with
// --serve; it boots the machine and answers the ping-pongs beside it.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

extern char** environ;

namespace {

namespace m = platform::machine;

// The request and reply of one numbered call on the machine's socket: the
// request carries the program's request and result buffers as they stand.
m::Control NumberedCall() {
  m::Control call;
  call.tail.resize(sizeof(MethodRequest) + sizeof(uint32_t));
  return call;
}
const size_t kRequestBytes = m::Encode(NumberedCall()).size();
const size_t kReplyBytes = m::Encode(m::ControlReply{}).size();

// The floor's shared page: each end moves its count and wakes the other
// when it sleeps; a waiting end looks for kLookoutUs, then sleeps.
struct PingPage {
  std::atomic<uint32_t> count[2];  // 0: the program's turns, 1: the answers
  std::atomic<uint32_t> sleeping[2];
  std::atomic<uint32_t> stop;
};
constexpr int kLookoutUs = 30;

void Futex(std::atomic<uint32_t>& word, int op, uint32_t value) {
  timespec timeout{0, 20'000'000};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, op == FUTEX_WAIT ? &timeout : nullptr, nullptr,
          0);
}

void PutPing(PingPage& page, int side) {
  page.count[side].fetch_add(1, std::memory_order_seq_cst);
  if (page.sleeping[side].load(std::memory_order_seq_cst)) Futex(page.count[side], FUTEX_WAKE, INT_MAX);
}

// False when the page was stopped.
bool TakePing(PingPage& page, int side, uint32_t* seen) {
  const uint32_t was = *seen;
  auto moved = [&] { return page.count[side].load(std::memory_order_acquire) != was; };
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLookoutUs);
  for (int i = 0; !moved(); ++i) {
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) break;
    __builtin_ia32_pause();
  }
  while (!moved() && !page.stop.load()) {
    page.sleeping[side].store(1, std::memory_order_seq_cst);
    if (page.count[side].load(std::memory_order_seq_cst) == was) Futex(page.count[side], FUTEX_WAIT, was);
    page.sleeping[side].store(0, std::memory_order_relaxed);
  }
  *seen = was + 1;
  return !page.stop.load();
}

PingPage* MapPingPage(int fd) {
  void* at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? nullptr : static_cast<PingPage*>(at);
}

std::string PingPath(bool lookout) { return platform::MachineRoot() + (lookout ? "/ping-lookout.sock" : "/ping.sock"); }

int Serve(int pingFile) {
  PingPage* ping = MapPingPage(pingFile);
  if (!ping) return 1;
  std::thread floor([ping] {
    uint32_t seen = 0;
    while (TakePing(*ping, 0, &seen)) PutPing(*ping, 1);
  });
  interface_test::DriverMachine machine;
  platform::wdm::MachineServer server;
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "machine benchmark: %s\n", error.c_str());
    return 1;
  }
  // The ping-pongs: each request's bytes answered with a reply's; one
  // sleeps on every read, one looks first as the machine and its programs do.
  struct Pong {
    int listener = -1;
    std::thread thread;
  } pongs[2];
  for (int lookout = 0; lookout < 2; ++lookout) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = PingPath(lookout != 0);
    std::memcpy(address.sun_path, path.data(), path.size());
    unlink(path.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) return 1;
    pongs[lookout].listener = listener;
    pongs[lookout].thread = std::thread([listener, lookout] {
      for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        std::string request(kRequestBytes, '\0'), reply(kReplyBytes, '\0');
        for (;;) {
          size_t got = 0;
          if (lookout) m::LookForTurn(fd, m::kRequestLookoutUs);
          while (got < request.size()) {
            const ssize_t n = recv(fd, request.data() + got, request.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
          }
          if (got < request.size() || send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
            break;
        }
        close(fd);
      }
    });
  }
  std::printf("ready\n");
  std::fflush(stdout);
  server.WaitForStopRequest();
  server.Stop();
  ping->stop.store(1);
  PutPing(*ping, 0);
  floor.join();
  for (Pong& pong : pongs) {
    shutdown(pong.listener, SHUT_RDWR);
    close(pong.listener);
    pong.thread.join();
  }
  return 0;
}

// The serving process for the whole run.
struct ServingMachine {
  pid_t process = -1;
  int pingFile = -1;
  PingPage* ping = nullptr;
  ServingMachine() {
    const std::string root = std::filesystem::temp_directory_path().string() + "/zarn-machine-bench-XXXXXX";
    std::string pattern = root;
    if (!mkdtemp(pattern.data())) return;
    setenv("ZARN_ROOT", pattern.c_str(), 1);
    platform::SetMachineRoot(pattern);
    int fds[2];
    if (pipe(fds) != 0) return;
    // The floor's page, inherited by the serving process.
    pingFile = memfd_create("zarn-ping", 0);
    if (pingFile < 0 || ftruncate(pingFile, 4096) != 0 || !(ping = MapPingPage(pingFile))) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string self = "/proc/self/exe", flag = "--serve", file = std::to_string(pingFile);
    char* argv[] = {self.data(), flag.data(), file.data(), nullptr};
    posix_spawn(&process, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char line[16] = {};
    FILE* out = fdopen(fds[0], "r");
    if (!std::fgets(line, sizeof line, out)) process = -1;
    std::fclose(out);
  }
  ~ServingMachine() {
    std::string error;
    m::RequestMachineStop(&error);
    if (process > 0) waitpid(process, nullptr, 0);
  }
};

// Each call timed on its own: the median of a run is the call's time with
// the preemptions of a loaded machine left out (the mean keeps them).
class CallTimes {
 public:
  CallTimes() { fNs.reserve(1 << 20); }
  void Start() { fStart = std::chrono::steady_clock::now(); }
  void Stop() {
    if (fNs.size() < fNs.capacity())
      fNs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - fStart).count());
  }
  void Report(benchmark::State& state) {
    if (fNs.empty()) return;
    std::nth_element(fNs.begin(), fNs.begin() + fNs.size() / 2, fNs.end());
    state.counters["median_us"] = fNs[fNs.size() / 2] / 1000.0;
  }

 private:
  std::vector<double> fNs;
  std::chrono::steady_clock::time_point fStart;
};

ServingMachine& Machine() {
  static ServingMachine machine;
  return machine;
}

void BM_CrossProcessOperationZero(benchmark::State& state) {
  if (Machine().process <= 0) return state.SkipWithError("no serving machine");
  HANDLE device = CreateFileW(u"\\\\.\\ZarnFWA", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return state.SkipWithError("the control device did not open");
  // The block lives on the heap: the machine shares its pages with this
  // program while the session lasts.
  auto* block = new ClientBlock;
  InitClientBlock(*block);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  block->eventHandle = reinterpret_cast<uint64_t>(event);
  auto send = [&](uint32_t code, uint32_t selector, uint64_t argument, uint32_t* result) {
    MethodRequest request{};
    request.clientBlock = reinterpret_cast<uint64_t>(block);
    request.argument = argument;
    request.selector = selector;
    DWORD bytes = 0;
    return DeviceIoControl(device, code, &request, sizeof request, result, sizeof *result, &bytes, nullptr) != 0;
  };
  uint32_t result = 0;
  if (!send(kIoctlApiAttach, 0, kUserAttachValue, &result) || result != 1) {
    CloseHandle(device);
    return state.SkipWithError("the session did not attach");
  }
  CallTimes times;
  for (auto _ : state) {
    times.Start();
    send(kIoctlApiCall, 0, kDriverApiVersion, &result);
    times.Stop();
    benchmark::DoNotOptimize(result);
  }
  times.Report(state);
  send(kIoctlApiDetach, 0, 0, &result);
  CloseHandle(device);
  CloseHandle(event);
  delete block;
}
BENCHMARK(BM_CrossProcessOperationZero);

// The anchor: the same bytes each way between the same two processes; with
// `lookout`, both ends look for the next turn before sleeping, as the
// machine's connections do.
void PingPong(benchmark::State& state, bool lookout) {
  if (Machine().process <= 0) return state.SkipWithError("no serving machine");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = PingPath(lookout);
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return state.SkipWithError("no ping-pong");
  }
  std::string request(kRequestBytes, 'r'), reply(kReplyBytes, '\0');
  for (auto _ : state) {
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    size_t got = 0;
    if (lookout) m::LookForTurn(fd, m::kAnswerLookoutUs);
    while (got < reply.size()) {
      const ssize_t n = recv(fd, reply.data() + got, reply.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(reply);
  }
  close(fd);
}
void BM_SharedPagePingPong(benchmark::State& state) {
  if (Machine().process <= 0) return state.SkipWithError("no serving machine");
  PingPage& page = *Machine().ping;
  uint32_t seen = page.count[1].load();
  CallTimes times;
  for (auto _ : state) {
    times.Start();
    PutPing(page, 0);
    TakePing(page, 1, &seen);
    times.Stop();
  }
  times.Report(state);
}
BENCHMARK(BM_SharedPagePingPong);

void BM_SocketPingPong(benchmark::State& state) { PingPong(state, false); }
BENCHMARK(BM_SocketPingPong);
void BM_SocketPingPongLookingOut(benchmark::State& state) { PingPong(state, true); }
BENCHMARK(BM_SocketPingPongLookingOut);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--serve") == 0) return Serve(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  Machine();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
