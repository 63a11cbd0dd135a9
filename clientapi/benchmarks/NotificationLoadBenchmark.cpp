// Thirty-two programs attached to one machine, each with a session of its
// own, take the notifications of 30 s at the 30 Hz tick rate: every event
// reaches every program in order (each program checks its own sequence and
// exits 0 only when it got all of them). The anchor is the tick period: a
// round of posts to all 32 programs is reported as its share of one tick.
//
//   clientapi_notification_benchmarks [--seconds N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/machine_root.h"

extern char** environ;

namespace {

constexpr int kPrograms = 32;
constexpr int kTickHz = 30;
int gSeconds = 30;

struct Program {
  pid_t pid = -1;
  FILE* output = nullptr;
};

Program Start(int events) {
  Program program;
  int fds[2];
  if (pipe(fds) != 0) return program;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string path = ZARN_ATTACHED_CLIENT_PROGRAM, scenario = "keep", count = std::to_string(events);
  char* argv[] = {path.data(), scenario.data(), count.data(), nullptr};
  if (posix_spawn(&program.pid, path.c_str(), &actions, nullptr, argv, environ) != 0) program.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  program.output = fdopen(fds[0], "r");
  return program;
}

// The machine of the run: the interface driver's control device with a
// recording switch behind it, served to the programs.
struct ServedMachine {
  interface_test::DriverMachine machine;
  clientapi_testing::RecordingMethodSwitch host;
  platform::wdm::MachineServer server;
  bool serving = false;
  ServedMachine() {
    ApiSession::SetMethodHost(&host);
    std::string error;
    serving = server.Start(&error);
    if (!serving) std::fprintf(stderr, "notification benchmark: %s\n", error.c_str());
  }
  ~ServedMachine() {
    server.Stop();
    ApiSession::SetMethodHost(nullptr);
  }
};

ServedMachine& Served() {
  static ServedMachine* served = [] {
    std::string root = std::filesystem::temp_directory_path().string() + "/zarn-notify-bench-XXXXXX";
    if (mkdtemp(root.data())) {
      setenv("ZARN_ROOT", root.c_str(), 1);
      platform::SetMachineRoot(root);
    }
    return new ServedMachine;
  }();
  return *served;
}

void BM_ThirtyTwoProgramsAtTheTickRate(benchmark::State& state) {
  ServedMachine& served = Served();
  if (!served.serving) return state.SkipWithError("the machine does not serve");
  const int rounds = gSeconds * kTickHz;
  for (auto _ : state) {
    std::vector<Program> programs;
    const size_t before = served.host.Targets().size();
    for (int i = 0; i < kPrograms; ++i) {
      Program program = Start(rounds);
      char line[64] = {};
      if (program.pid <= 0 || !program.output || !std::fgets(line, sizeof line, program.output))
        return state.SkipWithError("a program did not register");
      programs.push_back(program);
    }
    std::vector<ClientTarget> targets = served.host.Targets();
    targets.erase(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(before));
    if (targets.size() != kPrograms) return state.SkipWithError("not every program registered one client");
    // The ticks, on the wall clock: a round of one event per program.
    std::vector<double> roundMicros;
    roundMicros.reserve(static_cast<size_t>(rounds));
    int refused = 0;
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 1; n <= static_cast<uint32_t>(rounds); ++n) {
      next += std::chrono::microseconds(1000000 / kTickHz);
      std::this_thread::sleep_until(next);
      const auto start = std::chrono::steady_clock::now();
      for (const ClientTarget& target : targets) refused += NotifySink::PostEvent(target, n, 2 * n, 3 * n) ? 0 : 1;
      roundMicros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    int kept = 0;
    for (Program& program : programs) {
      int status = 0;
      waitpid(program.pid, &status, 0);
      kept += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
      std::fclose(program.output);
    }
    std::sort(roundMicros.begin(), roundMicros.end());
    double sum = 0;
    for (double us : roundMicros) sum += us;
    state.counters["programs"] = kPrograms;
    state.counters["programs_with_every_event"] = kept;
    state.counters["events_per_program"] = rounds;
    state.counters["posts_refused"] = refused;
    state.counters["round_us_mean"] = sum / static_cast<double>(roundMicros.size());
    state.counters["round_us_p99"] = roundMicros[roundMicros.size() * 99 / 100];
    state.counters["round_us_max"] = roundMicros.back();
    state.counters["round_share_of_tick_p99"] = roundMicros[roundMicros.size() * 99 / 100] * kTickHz / 1e6;
    if (kept != kPrograms || refused != 0) state.SkipWithError("events were lost");
  }
}
BENCHMARK(BM_ThirtyTwoProgramsAtTheTickRate)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) {
      gSeconds = std::max(1, std::atoi(argv[i + 1]));
      for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
