// Thirty-two programs attached to one machine, each with a session of its
// own, take the notifications of 30 s at the 30 Hz tick rate while another
// program streams through the interface driver (its audio started and the
// buffers mapped into it, a test unit ending a period every buffer of 48
// kHz frames): every event reaches every program in order (each program
// checks its own sequence and exits 0 only when it got all of them), and
// the streaming program gets one buffer switch for every period the unit
// ended, each naming the other half. The anchor is the tick period: a round
// of posts to all 32 programs is reported as its share of one tick.
//
//   clientapi_notification_benchmarks [--seconds N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/ClientRecord.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/machine_root.h"

extern char** environ;

namespace {

constexpr int kPrograms = 32;
constexpr int kTickHz = 30;
int gSeconds = 30;

using interface_testing::TestAudioUnit;

struct Program {
  pid_t pid = -1;
  FILE* output = nullptr;
  int input = -1;  // the program's input, when it reads one
};

Program Start(const std::vector<std::string>& arguments, bool withInput = false) {
  Program program;
  int out[2], in[2] = {-1, -1};
  if (pipe(out) != 0) return program;
  if (withInput && pipe(in) != 0) return program;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (withInput) {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
  }
  std::string path = ZARN_ATTACHED_CLIENT_PROGRAM;
  std::vector<std::string> words = arguments;
  std::vector<char*> argv = {path.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (posix_spawn(&program.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) program.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (withInput) {
    close(in[0]);
    program.input = in[1];
  }
  program.output = fdopen(out[0], "r");
  return program;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The machine of the run: the interface driver with its own operation
// switch and one test unit, connected, served to the programs.
struct ServedMachine {
  SelectorSwitch methods;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> machine;
  platform::wdm::MachineServer server;
  TestAudioUnit* unit = nullptr;
  bool serving = false;
  char modelToken = 0;
  ServedMachine() {
    TestAudioUnit::Options options;
    options.periodRate = 48000;
    options.logPeriodCalls = false;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    machine = std::make_unique<interface_testing::InterfaceDriverMachine>(&methods);
    StatusBlock status{};
    DriverHoster* host = machine->Loaded() ? DriverHoster::Instance(&status) : nullptr;
    if (!host) {
      Say("the interface driver did not load");
      return;
    }
    host->AddDevice(reinterpret_cast<Driver*>(&modelToken), 0x10, 12);
    // The host settles the arrival on its worker, on the real clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestAudioUnit::Live().empty() || !TestAudioUnit::Live()[0]->IsConnected()) {
      if (std::chrono::steady_clock::now() > until) {
        Say("the unit did not connect");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unit = TestAudioUnit::Live()[0];
    std::string error;
    serving = server.Start(&error);
    if (!serving) Say(error.c_str());
  }
  void Say(const char* what) { std::fprintf(stderr, "notification benchmark: %s\n", what); }
  DriverHoster& Host() {
    StatusBlock status{};
    return *DriverHoster::Instance(&status);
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
    // The stream runs first: the engine's state event of its first period
    // is past before the event programs register, so theirs is the only
    // sequence they see.
    Program streamer = Start({"stream", "0"}, true);
    char line[64] = {};
    if (streamer.pid <= 0 || !streamer.output || !std::fgets(line, sizeof line, streamer.output) ||
        std::string(line) != "streaming\n" || std::fgetc(streamer.output) != '.')
      return state.SkipWithError("the stream did not start");
    std::vector<Program> programs;
    std::vector<ClientTarget> targets;
    for (int i = 0; i < kPrograms; ++i) {
      Program program = Start({"keep", std::to_string(rounds)});
      unsigned client = 0;
      if (program.pid <= 0 || !program.output || !std::fgets(line, sizeof line, program.output) ||
          std::sscanf(line, "registered %u", &client) != 1)
        return state.SkipWithError("a program did not register");
      DriverHoster::ClientHold record = served.Host().LookupClient(client);
      if (!record) return state.SkipWithError("a program's client is not the driver's");
      targets.push_back(record->eventTarget);
      programs.push_back(program);
    }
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
      kept += ExitCode(program.pid) == 0 ? 1 : 0;
      std::fclose(program.output);
    }
    // The stream ends once its input does; the program stops its audio and
    // says how many switches it took, the first one included.
    close(streamer.input);
    uint64_t dots = 1, switches = 0;
    for (int c; (c = std::fgetc(streamer.output)) == '.';) ++dots;
    const bool counted = std::fscanf(streamer.output, "switches %" SCNu64, &switches) == 1;
    const bool alternated = ExitCode(streamer.pid) == 0;
    std::fclose(streamer.output);
    const uint64_t periods = served.unit->PeriodsEnded();
    std::sort(roundMicros.begin(), roundMicros.end());
    double sum = 0;
    for (double us : roundMicros) sum += us;
    state.counters["programs"] = kPrograms;
    state.counters["programs_with_every_event"] = kept;
    state.counters["events_per_program"] = rounds;
    state.counters["posts_refused"] = refused;
    state.counters["stream_periods"] = static_cast<double>(periods);
    state.counters["stream_switches"] = static_cast<double>(switches);
    state.counters["round_us_mean"] = sum / static_cast<double>(roundMicros.size());
    state.counters["round_us_p99"] = roundMicros[roundMicros.size() * 99 / 100];
    state.counters["round_us_max"] = roundMicros.back();
    state.counters["round_share_of_tick_p99"] = roundMicros[roundMicros.size() * 99 / 100] * kTickHz / 1e6;
    if (kept != kPrograms || refused != 0) return state.SkipWithError("events were lost");
    if (!counted || !alternated || switches != periods || dots != periods)
      return state.SkipWithError("buffer switches were lost");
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
