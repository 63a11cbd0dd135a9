// Programs attached to a served machine against their anchors, in one run.
// The machine is zarn-machine serve with its default description (a
// FireWire Tavrikmk3 with its effects mixer, the PCI card, a Mackie Control
// on the machine's own ports), on a machine root of this run's own.
//
// MIDI: a short message and a 1 KB SysEx from this program to the
// Tavrikmk3's port (zfwamidi on the interface driver), each call done when
// the machine's driver took the bytes, against the same to the machine's
// virtual port "Mackie Control" (the anchor). The unit's line then plays a
// byte every 320 us; what is measured is the path from the program to the
// driver, not the wire.
//
// Wave: one 512-frame stereo period handed to the interface wave driver's
// first output from this program on the served machine, against the same
// in one process: zarn-wave booting its own machine and writing the same
// periods (its batch times are read from its output, as manual times).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/wave.h"

extern char** environ;

namespace {

std::string TempRoot(const char* stem) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/" + stem + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

pid_t Spawn(const std::vector<std::string>& words, const std::string& root, int* output) {
  std::vector<std::string> strings = words;
  std::vector<char*> argv;
  for (std::string& w : strings) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"ZARN_ROOT=" + root};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZARN_ROOT=", 10) != 0) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  *output = fds[0];
  return child;
}

// The served machine for the whole run; this program attaches to it.
struct ServedMachine {
  pid_t process = -1;
  bool ready = false;
  std::string root;
  ServedMachine() {
    root = TempRoot("zarn-served-bench");
    if (root.empty()) return;
    setenv("ZARN_ROOT", root.c_str(), 1);
    platform::SetMachineRoot(root);
    int out = -1;
    process = Spawn({ZARN_MACHINE_PROGRAM, "serve"}, root, &out);
    if (process <= 0) return;
    FILE* lines = fdopen(out, "r");
    char line[512];
    while (std::fgets(line, sizeof line, lines))
      if (std::strncmp(line, "zarn-machine: serving", 21) == 0) {
        ready = true;
        break;
      }
    // The rest of what it says is not read: it goes nowhere.
    std::thread([lines] {
      char rest[512];
      while (std::fgets(rest, sizeof rest, lines)) {
      }
      std::fclose(lines);
    }).detach();
    // The interface's children come a moment after it serves.
    for (int i = 0; ready && i < 200 && (FindOutput("Tavrikmk3") == ~0u || waveOutGetNumDevs() == 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~ServedMachine() {
    std::string error;
    platform::machine::RequestMachineStop(&error);
    if (process > 0) waitpid(process, nullptr, 0);
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  static UINT FindOutput(const char* name) {
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
      MIDIOUTCAPSA caps{};
      if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, name) == 0)
        return i;
    }
    return ~0u;
  }
};

ServedMachine& Machine() {
  static ServedMachine machine;
  return machine;
}

// midiOutShortMsg (note on, velocity changing) or midiOutLongMsg of a
// 1 KB SysEx to the named port of the served machine.
void MidiToPort(benchmark::State& state, const char* port, bool sysex) {
  if (!Machine().ready) return state.SkipWithError("no served machine");
  const UINT id = ServedMachine::FindOutput(port);
  if (id == ~0u) return state.SkipWithError("the port is not listed");
  HMIDIOUT out = nullptr;
  if (midiOutOpen(&out, id, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return state.SkipWithError("no open");
  std::vector<char> bytes(1024);
  for (size_t k = 1; k + 1 < bytes.size(); ++k) bytes[k] = static_cast<char>(k % 128);
  bytes.front() = static_cast<char>(0xF0);
  bytes.back() = static_cast<char>(0xF7);
  MIDIHDR header{};
  header.lpData = bytes.data();
  header.dwBufferLength = static_cast<DWORD>(bytes.size());
  midiOutPrepareHeader(out, &header, sizeof header);
  uint32_t velocity = 0;
  for (auto _ : state) {
    const MMRESULT r = sysex ? midiOutLongMsg(out, &header, sizeof header)
                             : midiOutShortMsg(out, 0x90 | 0x3C << 8 | (1 + velocity++ % 127) << 16);
    if (r != MMSYSERR_NOERROR) {
      state.SkipWithError("a write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (sysex ? 1024 : 3));
  midiOutUnprepareHeader(out, &header, sizeof header);
  midiOutClose(out);
}

void BM_MidiShortMessageToVirtualPort(benchmark::State& state) { MidiToPort(state, "Mackie Control", false); }
void BM_MidiShortMessageToDriverPort(benchmark::State& state) { MidiToPort(state, "Tavrikmk3", false); }
void BM_MidiSysEx1KToVirtualPort(benchmark::State& state) { MidiToPort(state, "Mackie Control", true); }
void BM_MidiSysEx1KToDriverPort(benchmark::State& state) { MidiToPort(state, "Tavrikmk3", true); }
// The driver's pin queues what the line has not played yet (64 KB; a write
// beyond waits for the line, 320 us a byte): each run stays inside it, so
// what is measured is the path to the driver. Each run opens the port
// afresh, and a close lets go of what was queued.
BENCHMARK(BM_MidiShortMessageToVirtualPort)->Iterations(10000);
BENCHMARK(BM_MidiShortMessageToDriverPort)->Iterations(10000);
BENCHMARK(BM_MidiSysEx1KToVirtualPort)->Iterations(48);
BENCHMARK(BM_MidiSysEx1KToDriverPort)->Iterations(48);

constexpr int kPeriodsPerBatch = 64;

// One batch of periods per iteration, on the served machine's output 0.
void BM_WavePeriodsAttached(benchmark::State& state) {
  if (!Machine().ready) return state.SkipWithError("no served machine");
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  HWAVEOUT out = nullptr;
  MMRESULT r = MMSYSERR_ERROR;
  for (DWORD rate : {48000u, 44100u}) {
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    if ((r = waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL)) == MMSYSERR_NOERROR) break;
  }
  if (r != MMSYSERR_NOERROR) return state.SkipWithError("output 0 refuses 16-bit stereo");
  std::vector<uint8_t> period(512 * format.nBlockAlign, 0x11);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(period.data());
  header.dwBufferLength = static_cast<DWORD>(period.size());
  waveOutPrepareHeader(out, &header, sizeof header);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < kPeriodsPerBatch; ++p) waveOutWrite(out, &header, sizeof header);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    waveOutReset(out);
  }
  state.counters["periods"] = kPeriodsPerBatch;
  waveOutUnprepareHeader(out, &header, sizeof header);
  waveOutClose(out);
}
BENCHMARK(BM_WavePeriodsAttached)->UseManualTime()->Iterations(50);

// The anchor: zarn-wave on a machine of its own, its batch times read back.
void BM_WavePeriodsInOneProcess(benchmark::State& state) {
  const std::string root = TempRoot("zarn-wave-bench");
  int out = -1;
  const pid_t child = Spawn({ZARN_WAVE_PROGRAM, "bench", std::to_string(state.max_iterations),
                             std::to_string(kPeriodsPerBatch)},
                            root, &out);
  if (child <= 0) return state.SkipWithError("zarn-wave did not start");
  FILE* lines = fdopen(out, "r");
  for (auto _ : state) {
    char line[128];
    long long ns = 0;
    if (!std::fgets(line, sizeof line, lines) || std::sscanf(line, "ns %lld", &ns) != 1) {
      state.SkipWithError("zarn-wave gave no batch time");
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
  }
  state.counters["periods"] = kPeriodsPerBatch;
  std::fclose(lines);
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_WavePeriodsInOneProcess)->UseManualTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Machine();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
