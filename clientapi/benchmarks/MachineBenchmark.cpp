// The numbered call across processes: operation 0 (the API version check)
// from this program to the interface driver of a machine served by another
// process, against a Unix-socket ping-pong of the same bytes between the
// same two processes, in one run; and against the same ping-pong whose ends
// look at the socket for the next turn before they sleep. The call passes
// through its connection's turn page (each side looks at the page's count
// for a moment before it sleeps on it). The serving process is this
// program run with --serve; it boots the machine and answers the
// ping-pongs beside it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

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

std::string PingPath(bool lookout) { return platform::MachineRoot() + (lookout ? "/ping-lookout.sock" : "/ping.sock"); }

int Serve() {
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
  ServingMachine() {
    const std::string root = std::filesystem::temp_directory_path().string() + "/zarn-machine-bench-XXXXXX";
    std::string pattern = root;
    if (!mkdtemp(pattern.data())) return;
    setenv("ZARN_ROOT", pattern.c_str(), 1);
    platform::SetMachineRoot(pattern);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string self = "/proc/self/exe", flag = "--serve";
    char* argv[] = {self.data(), flag.data(), nullptr};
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
  for (auto _ : state) {
    send(kIoctlApiCall, 0, kDriverApiVersion, &result);
    benchmark::DoNotOptimize(result);
  }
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
void BM_SocketPingPong(benchmark::State& state) { PingPong(state, false); }
BENCHMARK(BM_SocketPingPong);
void BM_SocketPingPongLookingOut(benchmark::State& state) { PingPong(state, true); }
BENCHMARK(BM_SocketPingPongLookingOut);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return Serve();
  benchmark::Initialize(&argc, argv);
  Machine();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
