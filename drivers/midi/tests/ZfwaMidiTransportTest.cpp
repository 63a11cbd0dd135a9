// The interface MIDI driver on the audio interfaces' own streams: a booted
// machine with a Tavrikmk3 on FireWire, one with a first-generation USB
// interface, and one with both at once (the USB unit's engine keeps the
// clock, the FireWire unit's follows it), each unit with its real model,
// audio device and stream engine. Through WINMM a 600-byte SysEx and
// random running-status traffic leave each unit's MIDI output whole and in
// order, as mido reads it, though the interface takes only what its
// packets in flight hold at each offer; bytes at each unit's MIDI input
// arrive as short messages and SysEx.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/midi/interface/InterfaceMidiAdapter.h"
#include "drivers/midi/tests/MidoStream.h"
#include "drivers/midi/tests/ZfwaMidiMachine.h"
#include "drivers/wave/client/KernelClient.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/Mido.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using zfwamiditest::Control;

// What a WINMM input callback was handed, in order: short messages as
// WINMM packs them, SysEx buffers as their bytes.
struct Received {
  std::mutex lock;
  std::vector<DWORD> shorts;
  std::vector<Bytes> longs;
  std::vector<MIDIHDR*> returned;
};

void OnInput(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  auto* r = reinterpret_cast<Received*>(instance);
  std::lock_guard<std::mutex> hold(r->lock);
  if (message == MIM_DATA) r->shorts.push_back(static_cast<DWORD>(p1));
  if (message == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MIDIHDR*>(p1);
    r->longs.emplace_back(reinterpret_cast<uint8_t*>(header->lpData),
                          reinterpret_cast<uint8_t*>(header->lpData) + header->dwBytesRecorded);
    r->returned.push_back(header);
  }
}

// One unit of a machine: its description line and the name its port gets
// (the interface's device name).
struct UnitLine {
  const char* line;
  const char16_t* port;
};
// The units of one booted machine.
struct Case {
  const char* what;
  std::vector<UnitLine> units;
};

class ZfwaMidiTransportTest : public ::testing::TestWithParam<Case> {
 protected:
  // One millisecond of the machine: the clock, both buses' streams, the
  // kernel's work (the adapter's timer and the offers it queues).
  void Tick() {
    platform::Clock::AdvanceMs(1);
    // The unit's effects mixer reports its link (which its model waits
    // for) and its status as the clock moves.
    if (fMixer) fMixer->ServiceTo(platform::Clock::Now());
    if (fBuses) {
      fBuses->Settle1394();
      // The FireWire engine's completions run on its callback queue: they
      // are done before the clock moves on, as the unit's next packets
      // need them. (Only while no call may start or replace the engine.)
      if (fEngineSteady) WaitForFireWireCompletions();
      fBuses->SettleUsb();
    }
    platform::wdm::SettleKernel();
  }
  // The host's worker may stop and restart the streams at any time (an
  // engine reset when the clock device locks): that runs under the host's
  // API mutex, so the engine is looked up and waited for only while this
  // thread holds it. The worker may itself wait for the clock to move, so
  // this thread never blocks on the mutex: a short hold (a list rebuilt, a
  // call of a program) is waited out, and while a hold outlasts that (the
  // worker waiting for the clock), the tick moves on without the wait.
  // Answers what `use` found of the FireWire engine, false when there is
  // none or the mutex stays held.
  template <typename Use>
  bool WhileEngineSteady(Use use) {
    DriverHoster* host = DriverHoster::Existing();
    if (!host) return false;
    LARGE_INTEGER now{};
    bool held = false;
    for (int look = 0; look < 200 && !held; ++look) {
      held = KeWaitForSingleObject(host->ApiMutex(), Executive, KernelMode, FALSE, &now) == STATUS_SUCCESS;
      if (!held) std::this_thread::yield();
    }
    if (!held) return false;
    IOManagerFireWire* engine = FireWireEngine();
    const bool result = engine && use(*engine);
    KeReleaseMutex(host->ApiMutex(), FALSE);
    return result;
  }
  void WaitForFireWireCompletions() {
    WhileEngineSteady([](IOManagerFireWire& engine) {
      engine.Queue()->WaitIdle();
      return true;
    });
  }
  IOManagerFireWire* FireWireEngine() {
    PDEVICE_OBJECT pdo = !fFireWire || !fBuses ? nullptr : fBuses->ChildOf(fFireWireSlot);
    if (!pdo || !pdo->AttachedDevice) return nullptr;
    auto* fd = static_cast<FunctionalDevice*>(FunctionalDeviceBase::Of(pdo->AttachedDevice));
    Driver* model = fd ? fd->Model() : nullptr;
    TransportProvider* provider = model ? model->GetProvider() : nullptr;
    return provider ? dynamic_cast<IOManagerFireWire*>(provider->GetEngine()) : nullptr;
  }
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) Tick();
  }
  template <typename F>
  auto WhileClockMoves(F call) {
    return zfwamiditest::WhileClockMoves(call, [this] { Tick(); });
  }
  void SetUp() override {
    fMachine = std::make_unique<platform::wdm::Machine>();
    ASSERT_TRUE(InstallInterfaceDriver(*fMachine));
    ASSERT_EQ(fMachine->LoadDriver(kInterfaceDriverServiceName), STATUS_SUCCESS);
    fLoaded = true;
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    for (const UnitLine& u : GetParam().units) {
      hardware::MachineDescription d;
      std::string error;
      ASSERT_TRUE(hardware::MachineDescription::Parse(u.line, &d, &error)) << error;
      const uint32_t slot = fHardware.Plug(hardware::MakeUnit(d.units[0]));
      fSlots.push_back(slot);
      zfwamiditest::SettleDevices();
      if (auto fw = std::dynamic_pointer_cast<hardware::FireWireUnit>(fHardware.Find(slot))) {
        fFireWire = fw;
        fFireWireSlot = slot;
      }
      if (auto usb = std::dynamic_pointer_cast<hardware::FirstGenerationUsbUnit>(fHardware.Find(slot))) fUsb = usb;
    }
    ASSERT_TRUE(fFireWire || fUsb);
    // The Tavrikmk3's effects mixer reports the link its model waits for.
    fMixer = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(fFireWire);
    if (fFireWire) {
      ASSERT_TRUE(fMixer) << "the Tavrikmk3 has its effects mixer";
    }
    const size_t units = GetParam().units.size();
    for (int i = 0; i < 100 && (!Control() || Control()->RegisteredDevices() < units); ++i) Step(20);
    ASSERT_NE(Control(), nullptr);
    ASSERT_EQ(Control()->RegisteredDevices(), units) << "the units are the interface driver's";

    InstallZfwaMidiDriver(*fMachine);
    ASSERT_EQ(AddSoftwareBus(*fMachine, &fBusPdo), STATUS_SUCCESS);
    zfwamiditest::SettleBus();
    Step(2000);
    zfwamiditest::SettleBus();
    ASSERT_TRUE(Control()->BusConnected());
    ASSERT_NE(Control()->ChildId(2), 0u) << "the interface driver added no MIDI child";
    platform::winmm::UseDriverMidiDevices();
  }
  void TearDown() override {
    platform::winmm::SetDriverMidiDevices(nullptr);
    // An effects mixer stops writing to the host before its unit goes.
    if (fMixer) fMixer->StopClock();
    if (fMachine) {
      for (uint32_t slot : fSlots) {
        fHardware.Pull(slot);
        zfwamiditest::SettleDevices();
      }
      if (fBusPdo) WhileClockMoves([&] {
        fMachine->RemoveDevice(fBusPdo);
        return 0;
      });
      zfwamiditest::SettleBus();
      if (fLoaded) WhileClockMoves([&] { return static_cast<int>(fMachine->UnloadDriver(kInterfaceDriverServiceName)); });
    }
    fBuses.reset();
    ZFWAKernelDestroyClient();
    ZFWAKernelSetEnabled(true);
    WhileClockMoves([] {
      DriverHoster::DestroyInstance();
      return 0;
    });
    fMachine.reset();
  }
  // The WINMM device named `part`.
  static UINT OutputNamed(const std::u16string& part) {
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
      MIDIOUTCAPSW caps{};
      if (midiOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
          std::u16string(caps.szPname) == part)
        return i;
    }
    return ~0u;
  }
  static UINT InputNamed(const std::u16string& part) {
    for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
      MIDIINCAPSW caps{};
      if (midiInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
          std::u16string(caps.szPname) == part)
        return i;
    }
    return ~0u;
  }
  static std::vector<std::u16string> OutputNames() {
    std::vector<std::u16string> names;
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
      MIDIOUTCAPSW caps{};
      if (midiOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR) names.push_back(caps.szPname);
    }
    return names;
  }
  Bytes FireWireHeard() const {
    Bytes bytes;
    for (const auto& b : fFireWire->HeardMidi()) bytes.push_back(b.byte);
    return bytes;
  }

  platform::testing::ScopedManualClock fClock;
  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  uint32_t fFireWireSlot = 0;
  bool fLoaded = false;
  PDEVICE_OBJECT fBusPdo = nullptr;
  std::shared_ptr<hardware::FireWireUnit> fFireWire;
  std::shared_ptr<hardware::FirstGenerationUsbUnit> fUsb;
  std::shared_ptr<hardware::EffectsMixerUnit> fMixer;
  bool fEngineSteady = false;
};

// One unit as the test meets it: its port's name, what its MIDI output
// played, its MIDI input, and whether its stream runs (the FireWire
// engine's locked, as only a locked engine places MIDI).
struct UnitCase {
  const char* what;
  std::u16string port;
  std::function<Bytes()> played;
  std::function<void(const Bytes&)> input;
  std::function<bool()> streaming;
};

class ZfwaMidiOnTheTransports : public ZfwaMidiTransportTest {
 protected:
  std::vector<UnitCase> Units() {
    std::vector<UnitCase> units;
    for (const UnitLine& u : GetParam().units) {
      if (std::string(u.line).rfind("firewire", 0) == 0)
        units.push_back({"FireWire", u.port, [this] { return FireWireHeard(); },
                         [this](const Bytes& b) { fFireWire->QueueMidiIn(b); },
                         [this] {
                           return !fFireWire->HeardPackets().empty() && WhileEngineSteady([](IOManagerFireWire& engine) {
                             return engine.IsLocked();
                           });
                         }});
      else
        units.push_back({"first-generation USB", u.port, [this] { return fUsb->HeardMidi(); },
                         [this](const Bytes& b) { fUsb->QueueMidiIn(b); }, [this] { return fUsb->OutPackets() > 0; }});
    }
    return units;
  }
  // Moves the machine until every unit streams, and half a second more for
  // the engines to settle.
  ::testing::AssertionResult UntilStreaming(const std::vector<UnitCase>& units) {
    fEngineSteady = true;
    auto all = [&] {
      return std::all_of(units.begin(), units.end(), [](const UnitCase& u) { return u.streaming(); });
    };
    for (int ms = 0; ms < 8000 && !all(); ++ms) Tick();
    for (const UnitCase& u : units)
      if (!u.streaming()) return ::testing::AssertionFailure() << "the " << u.what << " unit's stream did not run";
    Step(500);
    return ::testing::AssertionSuccess();
  }
};

TEST_P(ZfwaMidiOnTheTransports, ASysExAndRunningStatusTrafficLeaveTheUnitWholeAndInOrder) {
  const std::vector<UnitCase> units = Units();
  ASSERT_EQ(OutputNames().size(), units.size());
  std::vector<HMIDIOUT> outs;
  for (const UnitCase& unit : units) {
    const UINT device = OutputNamed(unit.port);
    ASSERT_NE(device, ~0u);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(WhileClockMoves([&] { return midiOutOpen(&out, device, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
    outs.push_back(out);
  }
  ASSERT_TRUE(UntilStreaming(units));
  uint32_t seed = 7;
  for (size_t u = 0; u < units.size(); ++u) {
    const UnitCase& unit = units[u];
    SCOPED_TRACE(unit.what);
    HMIDIOUT out = outs[u];
    const size_t before = unit.played().size();
    // A 600-byte SysEx in one buffer, then the traffic in buffers of 1 to
    // 64 bytes as a program hands them over.
    Bytes sysex(600);
    for (size_t k = 0; k < sysex.size(); ++k) sysex[k] = static_cast<uint8_t>(k % 128);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    const miditest::Traffic traffic = miditest::MakeTraffic(seed++, 40);
    std::vector<Bytes> buffers = {sysex};
    std::mt19937 rng(seed);
    for (size_t at = 0; at < traffic.stream.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 64, traffic.stream.size() - at);
      buffers.emplace_back(traffic.stream.begin() + at, traffic.stream.begin() + at + n);
      at += n;
    }
    Bytes written;
    for (Bytes& b : buffers) {
      MIDIHDR header{};
      header.lpData = reinterpret_cast<char*>(b.data());
      header.dwBufferLength = static_cast<DWORD>(b.size());
      ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
      ASSERT_EQ(WhileClockMoves([&] { return midiOutLongMsg(out, &header, sizeof header); }), MMSYSERR_NOERROR);
      ASSERT_EQ(midiOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
      written.insert(written.end(), b.begin(), b.end());
    }
    // The line plays a byte every 325 us: the whole takes under a second
    // of the machine's time after the last buffer.
    for (int ms = 0; ms < 3000 && unit.played().size() - before < written.size(); ++ms) Tick();
    const Bytes all = unit.played();
    const Bytes played(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(played.size(), written.size());
    EXPECT_TRUE(played == written) << "the unit played the bytes in another order";
    const auto lines = platform::testing::RunMido({played}, miditest::kMidoStream, "zfwamidi_out");
    ASSERT_EQ(lines.size(), 1u) << "mido could not read what the unit played";
    EXPECT_EQ(lines[0], miditest::Hex(sysex) + "|" + traffic.expected);
  }
  fEngineSteady = false;
  for (HMIDIOUT out : outs) EXPECT_EQ(WhileClockMoves([&] { return midiOutClose(out); }), MMSYSERR_NOERROR);
}

TEST_P(ZfwaMidiOnTheTransports, BytesAtTheUnitsInputArriveAsShortMessagesAndSysEx) {
  const std::vector<UnitCase> units = Units();
  struct Opened {
    HMIDIIN in = nullptr;
    std::unique_ptr<Received> received = std::make_unique<Received>();
    std::vector<std::vector<char>> data = std::vector<std::vector<char>>(4, std::vector<char>(256));
    std::vector<MIDIHDR> headers = std::vector<MIDIHDR>(4);
  };
  std::vector<Opened> opened(units.size());
  for (size_t u = 0; u < units.size(); ++u) {
    const UINT device = InputNamed(units[u].port);
    ASSERT_NE(device, ~0u);
    Opened& o = opened[u];
    ASSERT_EQ(WhileClockMoves([&] {
                return midiInOpen(&o.in, device, reinterpret_cast<DWORD_PTR>(OnInput),
                                  reinterpret_cast<DWORD_PTR>(o.received.get()), CALLBACK_FUNCTION);
              }),
              MMSYSERR_NOERROR);
    for (size_t k = 0; k < o.headers.size(); ++k) {
      o.headers[k].lpData = o.data[k].data();
      o.headers[k].dwBufferLength = static_cast<DWORD>(o.data[k].size());
      ASSERT_EQ(midiInPrepareHeader(o.in, &o.headers[k], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(midiInAddBuffer(o.in, &o.headers[k], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(midiInStart(o.in), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(UntilStreaming(units));
  Bytes sysex = {0xF0, 0x00, 0x00, 0x33};
  for (int k = 0; k < 60; ++k) sysex.push_back(static_cast<uint8_t>(k));
  sysex.push_back(0xF7);
  // A note, the SysEx, a controller and one more with running status, at
  // every unit's input at once.
  Bytes line = {0x90, 0x3C, 0x40};
  line.insert(line.end(), sysex.begin(), sysex.end());
  line.insert(line.end(), {0xB0, 0x07, 0x64, 0x07, 0x65});
  for (const UnitCase& unit : units) unit.input(line);
  auto complete = [](Received& r) {
    std::lock_guard<std::mutex> hold(r.lock);
    return r.shorts.size() >= 3 && !r.longs.empty();
  };
  // WINMM's reader is a thread of its own: the wait is in real time too.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int ms = 0; ms < 3000 && std::chrono::steady_clock::now() < until; ++ms) {
    Tick();
    platform::winmm::WaitForDelivery();
    if (std::all_of(opened.begin(), opened.end(), [&](Opened& o) { return complete(*o.received); })) break;
  }
  for (size_t u = 0; u < units.size(); ++u) {
    SCOPED_TRACE(units[u].what);
    Received& r = *opened[u].received;
    std::lock_guard<std::mutex> hold(r.lock);
    EXPECT_EQ(r.shorts, (std::vector<DWORD>{0x403C90, 0x6407B0, 0x6507B0}));
    ASSERT_EQ(r.longs.size(), 1u);
    EXPECT_EQ(r.longs[0], sysex);
  }
  fEngineSteady = false;
  for (Opened& o : opened) {
    midiInStop(o.in);
    midiInReset(o.in);
    for (MIDIHDR& h : o.headers) midiInUnprepareHeader(o.in, &h, sizeof(MIDIHDR));
    EXPECT_EQ(WhileClockMoves([&] { return midiInClose(o.in); }), MMSYSERR_NOERROR);
  }
}

// The same unit on a served machine: a program of its own attached to it
// (the small MIDI program of platform/winmm, multimedia calls alone) lists
// the unit's port by its device name, writes a 1 KB SysEx and a note to
// it, and echoes what the unit sends back to it; the unit's MIDI output
// holds all of it whole, as mido reads it.
class ZfwaMidiServed : public ZfwaMidiOnTheTransports {
 protected:
  // Runs the program while the machine's clock moves (its writes wait in
  // the driver for the unit's packets); its output and exit status.
  std::string Run(const std::vector<std::string>& arguments, int* status,
                  const std::function<void()>& whileRunning = nullptr) {
    std::vector<std::string> words = {ZARN_MIDI_MACHINE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipes[2] = {-1, -1};
    *status = -1;
    if (pipe(pipes) != 0) return {};
    fcntl(pipes[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    // The program finds the machine by the test's machine root.
    std::vector<std::string> environment = {"ZARN_ROOT=" + platform::MachineRoot()};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "ZARN_ROOT=", 10) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawn(&child, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool running = !failed; running && std::chrono::steady_clock::now() < until;) {
      Tick();
      if (whileRunning) whileRunning();
      char buffer[512];
      for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
      int raw = 0;
      if (waitpid(child, &raw, WNOHANG) == child) {
        running = false;
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
    }
    if (*status == -1 && !failed) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    char buffer[512];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    return text;
  }
  static std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);
    return out;
  }
};

TEST_P(ZfwaMidiServed, AnAttachedProgramsSysExAndEchoLeaveTheUnitWhole) {
  platform::wdm::MachineServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const UnitCase unit = Units().front();
  const std::string port = Narrow(unit.port);
  int status = -1;
  const std::string listed = Run({"list"}, &status);
  EXPECT_EQ(status, 0) << listed;
  EXPECT_NE(listed.find("in " + port + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("out " + port + "\n"), std::string::npos) << listed;

  // The program holds the output while the unit's stream begins, then
  // writes, and holds it until the unit has played it all.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"zarn midi ready");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"zarn midi go");
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"zarn midi done");
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(go, nullptr);
  ASSERT_NE(done, nullptr);
  Bytes sysex(1024);
  for (size_t k = 1; k + 1 < sysex.size(); ++k) sysex[k] = static_cast<uint8_t>((k - 1) % 128);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  Bytes written = sysex;
  written.insert(written.end(), {0x90, 0x3C, 0x7F});
  size_t before = 0;
  int phase = 0;
  bool streaming = false;
  Run({"send", port, "1024"}, &status, [&] {
    if (phase == 0 && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0) {
      streaming = UntilStreaming({unit});
      before = unit.played().size();
      ResetEvent(ready);
      SetEvent(go);
      phase = 1;
    } else if (phase == 1 && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0) {
      for (int ms = 0; ms < 3000 && unit.played().size() < before + written.size(); ++ms) Tick();
      // The close may stop the engine: its queue is no longer waited for.
      fEngineSteady = false;
      SetEvent(done);
      phase = 2;
    }
  });
  CloseHandle(go);
  EXPECT_TRUE(streaming) << "the unit's stream did not begin";
  EXPECT_EQ(phase, 2);
  EXPECT_EQ(status, 0);
  const Bytes all = unit.played();
  ASSERT_GE(all.size(), before);
  const Bytes played(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_TRUE(played == written) << "the unit played " << played.size() << " of " << written.size() << " bytes";
  const auto lines = platform::testing::RunMido({played}, miditest::kMidoStream, "zfwamidi_served");
  ASSERT_EQ(lines.size(), 1u) << "mido could not read what the unit played";
  EXPECT_EQ(lines[0], miditest::Hex(sysex) + "|" + miditest::Hex({0x90, 0x3C, 0x7F}));

  // What the unit sends reaches the program that holds its input (a
  // SysEx cut across the driver's reads arrives whole); the program
  // writes each message back.
  Bytes short1 = {0xF0, 0x00, 0x00, 0x33};
  for (int k = 0; k < 100; ++k) short1.push_back(static_cast<uint8_t>(k));
  short1.push_back(0xF7);
  Bytes line = {0x90, 0x3C, 0x40};
  line.insert(line.end(), short1.begin(), short1.end());
  line.insert(line.end(), {0xB0, 0x07, 0x64, 0x07, 0x65});
  Bytes echoed = {0x90, 0x3C, 0x40};
  echoed.insert(echoed.end(), short1.begin(), short1.end());
  echoed.insert(echoed.end(), {0xB0, 0x07, 0x64, 0xB0, 0x07, 0x65});
  // (A stream begun anew plays from an empty record.)
  size_t echoFrom = 0;
  int secondOpen = -1;
  phase = 0;
  streaming = false;
  ResetEvent(ready);
  ResetEvent(done);
  Run({"echo", port, "4"}, &status, [&] {
    if (phase == 0 && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0) {
      ResetEvent(ready);
      // The input has one reader on the whole machine.
      Run({"open-in", port}, &secondOpen);
      streaming = UntilStreaming({unit});
      echoFrom = unit.played().size();
      unit.input(line);
      phase = 1;
    } else if (phase == 1 && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0) {
      for (int ms = 0; ms < 3000 && unit.played().size() < echoFrom + echoed.size(); ++ms) Tick();
      fEngineSteady = false;
      SetEvent(done);
      phase = 2;
    }
  });
  CloseHandle(ready);
  CloseHandle(done);
  EXPECT_EQ(secondOpen, static_cast<int>(MMSYSERR_ALLOCATED)) << "a second program opened the input that the first holds";
  EXPECT_TRUE(streaming) << "the unit's stream did not begin again";
  EXPECT_EQ(phase, 2) << "the program never got ready or never wrote back";
  EXPECT_EQ(status, 0);
  const Bytes after = unit.played();
  ASSERT_GE(after.size(), echoFrom);
  EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(echoFrom), after.end()), echoed);
  const std::string status2 = server.StatusText();
  EXPECT_EQ(status2.find("midi "), std::string::npos) << "a port is still open: " << status2;
}

const UnitLine kFireWireUnit = {"firewire Tavrikmk3 product=21 mixer=1", u"Tavrikmk3"};
const UnitLine kUsbUnit = {"usb Tavrikmk3Hybrid product=53 release=53", u"Tavrikmk3 Hybrid"};

INSTANTIATE_TEST_SUITE_P(Units, ZfwaMidiServed,
                         ::testing::Values(Case{"FireWire", {kFireWireUnit}}, Case{"USB", {kUsbUnit}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(Units, ZfwaMidiOnTheTransports,
                         ::testing::Values(Case{"FireWire", {kFireWireUnit}}, Case{"USB", {kUsbUnit}},
                                           Case{"Both", {kFireWireUnit, kUsbUnit}},
                                           Case{"BothUsbFirst", {kUsbUnit, kFireWireUnit}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
