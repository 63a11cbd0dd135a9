// The interface MIDI driver on the interface driver's own MIDI child
// ("ZarnFWAudio64\ZFWAMidi" instance 0, added by its control device on the
// software bus once units are online), over two test units of which one
// has no MIDI: one port named exactly as the other's device name; writes
// the interface takes in part carried over to the next offer; a long SysEx
// taken a few bytes at a time arriving whole; input as MIM_DATA; after the
// device-list event no stream opens until the interface driver re-creates
// its child.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/DriverShell.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/midi/interface/InterfaceMidiAdapter.h"
#include "drivers/wave/client/KernelClient.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/ks/adapter.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/Machine.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

using interface_testing::TestAudioUnit;
using Bytes = std::vector<uint8_t>;

class ZfwaMidiTest : public ::testing::Test {
 protected:
  // Runs `call` on a thread of its own while the machine clock moves: the
  // interface driver starts and stops its audio on the clock.
  template <typename F>
  static auto WhileClockMoves(F call) {
    std::atomic<bool> done{false};
    decltype(call()) result{};
    std::thread worker([&] {
      result = call();
      done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until) {
      platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
      std::this_thread::yield();
    }
    worker.join();
    return result;
  }
  void SetUp() override {
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    // The interface driver as the machine installs and loads it: its
    // control device becomes the software bus's client once the bus
    // arrives and adds the children its units call for.
    // Two FireWire interfaces on the simulated bus are its functional
    // devices; their models' audio devices are the test units.
    fMachine = std::make_unique<platform::wdm::Machine>();
    ASSERT_TRUE(InstallInterfaceDriver(*fMachine));
    ASSERT_EQ(fMachine->LoadDriver(kInterfaceDriverServiceName), STATUS_SUCCESS);
    fLoaded = true;
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    for (const char* line : {"firewire Tavrikmk3 product=21 unique=0x5A524E0000000001",
                             "firewire Tavrikmk3 product=21 unique=0x5A524E0000000002"}) {
      hardware::MachineDescription d;
      std::string error;
      ASSERT_TRUE(hardware::MachineDescription::Parse(line, &d, &error)) << error;
      fSlots.push_back(fHardware.Plug(hardware::MakeUnit(d.units[0])));
      SettleDevices();
    }
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestAudioUnit::Live().size() < 2 || !TestAudioUnit::Live()[0]->IsConnected() ||
           !TestAudioUnit::Live()[1]->IsConnected()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the units did not connect";
      platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
      std::this_thread::yield();
    }
    ASSERT_EQ(Control()->RegisteredDevices(), 2u);
    fMidi = TestAudioUnit::Live()[0];
    TestAudioUnit::Live()[1]->midiPort = false;

    InstallZfwaMidiDriver(*fMachine);
    ASSERT_EQ(AddSoftwareBus(*fMachine, &fBusPdo), STATUS_SUCCESS);
    Settle();
    AdvanceMs(2000);
    ASSERT_NE(Control(), nullptr);
    ASSERT_TRUE(Control()->BusConnected());
    ASSERT_NE(Control()->ChildId(2), 0u) << "the interface driver added no MIDI child";
    platform::winmm::UseDriverMidiDevices();
  }
  void TearDown() override {
    platform::winmm::SetDriverMidiDevices(nullptr);
    // The interface driver may restart its audio on the clock meanwhile
    // (its settled arrivals load the preferences again), holding what
    // these calls wait for: the clock moves while they run.
    if (fMachine) {
      for (uint32_t slot : fSlots) {
        fHardware.Pull(slot);
        SettleDevices();
      }
      if (fBusPdo) WhileClockMoves([&] {
        fMachine->RemoveDevice(fBusPdo);
        return 0;
      });
      Settle();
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
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }
  static ControlDevice* Control() {
    DriverShell* shell = DriverShell::Instance();
    return shell ? shell->Control() : nullptr;
  }
  // The waits the interface driver makes on the machine clock while its
  // devices come and go (a bus reset's settling, the control device's last
  // second) pass here: whenever the kernel's work stands still, the clock
  // moves to the next deadline, up to three seconds ahead.
  static void SettleDevices() {
    using platform::Clock;
    const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
    for (int step = 0; step < 200; ++step) {
      const bool idle = platform::wdm::SettleKernel(true, 20);
      const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
      if (next == platform::kNever || next > limit) {
        if (idle) return;
        continue;
      }
      if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
    }
  }
  static void Settle() {
    for (int round = 0; round < 4; ++round) {
      platform::wdm::SettleKernel();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    platform::wdm::SettleKernel();
  }
  static void AdvanceMs(long long ms) {
    platform::wdm::AdvanceAndSettle(ms * platform::kTicksPerMillisecond);
    Settle();
  }
  std::u16string MidiUnitName() {
    char16_t name[64] = {};
    fMidi->GetDeviceName(name, 64);
    return name;
  }
  Bytes Sent() {
    Bytes all;
    for (const auto& piece : fMidi->midiSent) all.insert(all.end(), piece.begin(), piece.end());
    return all;
  }

  platform::testing::ScopedManualClock fClock;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  bool fLoaded = false;
  PDEVICE_OBJECT fBusPdo = nullptr;
  TestAudioUnit* fMidi = nullptr;
};

TEST_F(ZfwaMidiTest, OnePortNamedAsTheInterfaceWithMidi) {
  const auto subdevices = platform::ks::Subdevices();
  ASSERT_EQ(subdevices.size(), 1u);
  std::u16string expected = MidiUnitName();
  for (char16_t& c : expected)
    if (c == u' ') c = u'_';
  EXPECT_EQ(subdevices[0].name, expected + u"Port0");
  ASSERT_EQ(midiOutGetNumDevs(), 1u);
  MIDIOUTCAPSW caps{};
  ASSERT_EQ(midiOutGetDevCapsW(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), MidiUnitName());
  EXPECT_EQ(midiInGetNumDevs(), 1u);
}

TEST_F(ZfwaMidiTest, APartlyTakenWriteIsCarriedIntoTheNextOffer) {
  HMIDIOUT out = nullptr;
  ASSERT_EQ(WhileClockMoves([&] { return midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
  fMidi->midiSent.clear();
  fMidi->midiTake = 6;
  char bytes[10] = {'\xF0', 1, 2, 3, 4, 5, 6, 7, 8, '\xF7'};
  MIDIHDR header{};
  header.lpData = bytes;
  header.dwBufferLength = sizeof(bytes);
  ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(WhileClockMoves([&] { return midiOutLongMsg(out, &header, sizeof(header)); }), MMSYSERR_NOERROR);
  // 6 of 10 taken: 4 written, 2 carried; the offer of the other 6 sends
  // from its third byte.
  ASSERT_EQ(fMidi->midiSent.size(), 2u);
  EXPECT_EQ(fMidi->midiSent[0], (Bytes{0xF0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fMidi->midiSent[1], (Bytes{6, 7, 8, 0xF7}));

  // A 600-byte SysEx taken 7 bytes at a time arrives whole and in order.
  fMidi->midiSent.clear();
  fMidi->midiTake = 7;
  std::vector<char> sysex(600);
  for (size_t i = 0; i < sysex.size(); ++i) sysex[i] = static_cast<char>(i % 128);
  sysex.front() = '\xF0';
  sysex.back() = '\xF7';
  MIDIHDR longHeader{};
  longHeader.lpData = sysex.data();
  longHeader.dwBufferLength = static_cast<DWORD>(sysex.size());
  ASSERT_EQ(midiOutPrepareHeader(out, &longHeader, sizeof(longHeader)), MMSYSERR_NOERROR);
  ASSERT_EQ(WhileClockMoves([&] { return midiOutLongMsg(out, &longHeader, sizeof(longHeader)); }), MMSYSERR_NOERROR);
  EXPECT_EQ(Sent(), Bytes(sysex.begin(), sysex.end()));
  midiOutUnprepareHeader(out, &header, sizeof(header));
  midiOutUnprepareHeader(out, &longHeader, sizeof(longHeader));
  EXPECT_EQ(WhileClockMoves([&] { return midiOutClose(out); }), MMSYSERR_NOERROR);
}

struct Received {
  std::mutex lock;
  std::vector<DWORD> messages;
};

void Input(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  if (message != MIM_DATA) return;
  auto* r = reinterpret_cast<Received*>(instance);
  std::lock_guard<std::mutex> hold(r->lock);
  r->messages.push_back(static_cast<DWORD>(p1));
}

TEST_F(ZfwaMidiTest, InputArrivesAsShortMessages) {
  Received received;
  HMIDIIN in = nullptr;
  ASSERT_EQ(WhileClockMoves([&] {
              return midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(Input), reinterpret_cast<DWORD_PTR>(&received),
                                CALLBACK_FUNCTION);
            }),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  // The port's other stream closing leaves it enabled for this one.
  HMIDIOUT out = nullptr;
  ASSERT_EQ(WhileClockMoves([&] { return midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
  fMidi->ClearCalls();
  EXPECT_EQ(WhileClockMoves([&] { return midiOutClose(out); }), MMSYSERR_NOERROR);
  for (const std::string& call : fMidi->Calls()) EXPECT_EQ(call.find("EnableMidiPort"), std::string::npos) << call;
  fMidi->ReceiveMidi({0x90, 0x3C, 0x40, 0xB0, 0x07, 0x64});
  // WINMM's reader is a thread of its own: the wait is in real time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    AdvanceMs(1);
    platform::winmm::WaitForDelivery();
    std::lock_guard<std::mutex> hold(received.lock);
    if (received.messages.size() >= 2) break;
  }
  {
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.messages, (std::vector<DWORD>{0x403C90, 0x6407B0}));
  }
  fMidi->ClearCalls();
  EXPECT_EQ(WhileClockMoves([&] { return midiInClose(in); }), MMSYSERR_NOERROR);
  const auto calls = fMidi->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "EnableMidiPort 0"), calls.end());
}

TEST_F(ZfwaMidiTest, AfterTheDeviceListEventNoStreamOpens) {
  HMIDIOUT out = nullptr;
  ASSERT_EQ(WhileClockMoves([&] { return midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
  EXPECT_EQ(WhileClockMoves([&] { return midiOutClose(out); }), MMSYSERR_NOERROR);
  StatusBlock status{};
  WhileClockMoves([&] {
    DriverHoster::Instance(&status)->PostEvent(8, 0, 0);
    return 0;
  });
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       ZfwaMidiTransferEnabled() && std::chrono::steady_clock::now() < until;)
    AdvanceMs(1);
  EXPECT_FALSE(ZfwaMidiTransferEnabled());
  EXPECT_NE(WhileClockMoves([&] { return midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
}

TEST_F(ZfwaMidiTest, ABusyChildReattachedTakesStreamsAgain) {
  Received received;
  HMIDIIN in = nullptr;
  ASSERT_EQ(WhileClockMoves([&] {
              return midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(Input), reinterpret_cast<DWORD_PTR>(&received),
                                CALLBACK_FUNCTION);
            }),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  const ULONG child = Control()->ChildId(2);
  const uint32_t mask = Control()->CurrentMask();
  StatusBlock status{};
  WhileClockMoves([&] {
    DriverHoster::Instance(&status)->PostEvent(8, 0, 0);
    return 0;
  });
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       ZfwaMidiTransferEnabled() && std::chrono::steady_clock::now() < until;)
    AdvanceMs(1);
  ASSERT_FALSE(ZfwaMidiTransferEnabled());
  HMIDIOUT out = nullptr;
  EXPECT_NE(WhileClockMoves([&] { return midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
  // The interface driver removes its busy child and adds it again: the bus detaches
  // the driver and reattaches it in place, which finds the same interface.
  WhileClockMoves([&] {
    Control()->UpdateChildDevices(0);
    Control()->UpdateChildDevices(mask);
    return 0;
  });
  EXPECT_EQ(Control()->ChildId(2), child);
  // The reattach starts the interface's audio, which waits on the clock
  // inside the bus's pass: the clock moves without waiting for the bus.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !ZfwaMidiTransferEnabled() && std::chrono::steady_clock::now() < until;) {
    platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
    std::this_thread::yield();
  }
  ASSERT_TRUE(ZfwaMidiTransferEnabled());
  ASSERT_EQ(WhileClockMoves([&] { return midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL); }), MMSYSERR_NOERROR);
  EXPECT_EQ(WhileClockMoves([&] { return midiOutShortMsg(out, 0x403C90); }), MMSYSERR_NOERROR);
  EXPECT_EQ(Sent(), (Bytes{0x90, 0x3C, 0x40}));
  EXPECT_EQ(WhileClockMoves([&] { return midiOutClose(out); }), MMSYSERR_NOERROR);
  EXPECT_EQ(WhileClockMoves([&] { return midiInClose(in); }), MMSYSERR_NOERROR);
}

}  // namespace

namespace {

#pragma pack(push, 1)
struct RateBlock {
  uint64_t status;
  uint32_t rate;
  uint32_t flag;
};
#pragma pack(pop)

// A child driver's own call that has the interface driver make its children
// anew (a rate the MIDI unit cannot run takes it offline) returns: the masks
// are given after the call, on the host's worker, not inside it, where the
// MIDI child's removal would destroy the very kernel session the call still
// runs on and wait for itself.
TEST_F(ZfwaMidiTest, AChildsOwnCallThatMakesTheChildrenAnewReturns) {
  fMidi->supportedRateMults = 0x6;  // 1x and 2x: the MIDI unit cannot run at 192 kHz
  ASSERT_NE(Control()->ChildId(2), 0u);
  StatusBlock status{};
  RateBlock block{BlockAddress(&status), 192000, 0};
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    ZFWAKernelDispatch(28, &block, sizeof block);  // SetSampleRate, as a child driver calls it
    returned = true;
  });
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !returned && std::chrono::steady_clock::now() < until;) {
    platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
    std::this_thread::yield();
  }
  if (!returned) {
    // The caller can never be joined: the program ends here, as a failure.
    std::fprintf(stderr, "the child's call waited for itself\n");
    std::_Exit(1);
  }
  caller.join();
  EXPECT_EQ(status.code, 0u) << status.text;
  EXPECT_FALSE(fMidi->IsConnected()) << "the MIDI unit went offline at the rate it cannot run";
  // The worker gives the masks afterwards: the MIDI child goes and is added
  // again for the units still online.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       Control()->ChildId(2) == 0 && std::chrono::steady_clock::now() < until;)
    AdvanceMs(1);
  EXPECT_NE(Control()->ChildId(2), 0u);
}

}  // namespace
