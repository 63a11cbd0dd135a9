// zarn-wave: boots the simulated machine with the interface driver, a
// loopback test interface (each output's samples come back on the input of
// the same number one period later) and the interface wave driver, then
// lists the wave endpoints or plays a .wav file into an output endpoint
// while it records an input endpoint into a .wav file, through waveOut and
// waveIn. The machine's clock is driven here, period by period.
//
//   zarn-wave [options] list
//   zarn-wave [options] play <in.wav> <out.wav>
//   zarn-wave [options] bench <batches> <periods>
// Options: --wave-flags N (default 2: stereo pairs; 4 adds WaveRT, 8 mono,
// 0 whole groups), --output N and --input N (device numbers, default 0),
// --channels N (inputs and outputs of the interface, default 8).
// --machine FILE boots the machine the description names instead: its PCI
// video cards with their driver, loaded by Plug and Play (--capture FILE
// then writes what the first card's outputs 1-2 played as a 24-bit WAV);
// or its audio interfaces with the interface driver's model classes and
// stream engines and its PCI audio card with the card driver, each wave
// driver loaded by Plug and Play on the wave child of its parent
// (--card-wave-flags N sets the card's wave driver's WAVE_FLAGS, 1 for
// WaveRT; without it the card driver's default stands). --raw writes the
// whole recording instead of cutting it to the file from its first sound.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "hardware/pcie/PcieUnit.h"
#include "drivers/wave/card/AudioBoss.h"
#include "hardware/effectsmixer/MixerCarrier.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/bus/Buses.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/hal.h"
#include "platform/ks/portcls.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/registry.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/settle.h"
#include "platform/winmm/wave.h"
#include "tools/zarn-wave/WaveFile.h"

namespace {

using interface_testing::TestAudioUnit;

constexpr uint32_t kUnset = UINT32_MAX;

struct Options {
  uint32_t waveFlags = 2;
  uint32_t output = 0;
  uint32_t input = 0;
  uint32_t channels = 8;
  uint32_t cardWaveFlags = kUnset;
  // The whole recording, not cut to the file from its first sound.
  bool raw = false;
  std::string machine;
  std::string capture;
  std::vector<std::string> rest;
};

// How the clock moves: the interface machine settles its kernel; a machine
// with PCI cards lets the cards follow each millisecond.
std::function<void(platform::Ticks)> gAdvance = [](platform::Ticks t) { platform::wdm::AdvanceAndSettle(t); };
// On a machine whose streams start when their engine has locked, the
// recording is waited for while the clock moves, not period by period.
bool gPollServed = false;

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-wave [--wave-flags N] [--channels N] [--output N] [--input N] list\n"
               "       zarn-wave [options] play <in.wav> <out.wav>\n"
               "       zarn-wave [options] bench <batches> <periods>\n"
               "       zarn-wave --machine FILE [--capture FILE] [--wave-flags N] [--card-wave-flags N] [--raw]\n"
               "                 [--output N] [--input N] list|play ...\n");
  return 2;
}

bool Number(const char* text, uint32_t* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno || !end || *end || end == text || v > 0xFFFF) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

using zarnwave::ReadWave;
using zarnwave::Wave;
using zarnwave::WriteWave;

constexpr size_t kNoSound = SIZE_MAX;

// The first frame with a sample the interface carries that is not zero.
size_t FirstSoundFrame(const std::vector<uint8_t>& data, const WAVEFORMATEX& format) {
  const size_t bytes = format.wBitsPerSample / 8;
  const size_t skipped = bytes == 4 ? 1 : 0;  // the byte below 24 bits
  for (size_t at = 0; at + bytes <= data.size(); at += bytes)
    for (size_t b = skipped; b < bytes; ++b)
      if (data[at + b]) return at / format.nBlockAlign;
  return kNoSound;
}

// The interface driver as the machine loads it, with one FireWire
// interface as its functional device (its audio device the looping test
// unit); once the software bus arrives the interface driver adds its wave
// child, and Plug and Play loads ZFWAWave64 on it.
class SimulatedMachine {
 public:
  bool Boot(const Options& options, std::string* error) {
    platform::Clock::SetManual(true);
    TestAudioUnit::Options unit;
    unit.inputs = unit.outputs = options.channels;
    unit.inputGroups = unit.outputGroups = {{options.channels, u"Analog"}};
    unit.loopback = true;
    unit.periodRate = 48000;
    TestAudioUnit::sNextOptions = unit;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<platform::wdm::Machine>();
    if (!InstallInterfaceDriver(*fMachine) || !NT_SUCCESS(fMachine->LoadDriver(kInterfaceDriverServiceName)))
      return *error = "the interface driver did not load", false;
    fLoaded = true;
    const DWORD flags = options.waveFlags;
    platform::RegistryCreateKey(DriverHoster::kWaveServiceKey);
    platform::RegistrySetValue(DriverHoster::kWaveServiceKey, u"WAVE_FLAGS", REG_DWORD, &flags, sizeof(flags));
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    if (!NT_SUCCESS(fBuses->Start())) return *error = "the buses did not start", false;
    hardware::MachineDescription description;
    if (!hardware::MachineDescription::Parse("firewire Tavrikmk3 product=21 unique=0x5A524E0000000001", &description,
                                             error))
      return false;
    fSlot = fHardware.Plug(hardware::MakeUnit(description.units[0]));
    SettleDevices();
    StatusBlock status{};
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestAudioUnit::Live().empty() || !TestAudioUnit::Live()[0]->IsConnected()) {
      if (std::chrono::steady_clock::now() > until) return *error = "the test interface did not connect", false;
      platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
      std::this_thread::yield();
    }
    // The interface at 48 kHz, saved as its preference: the driver loads
    // its stored preferences again when arrivals settle, and one that
    // settles between the set and the save brings the stored rate back.
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      DriverHoster::Instance(&status)->SetSampleRate(&status, 48000);
      DriverHoster::Instance(&status)->SaveDriverPrefs(&status);
      platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
      held = DriverHoster::Instance(&status)->GetSampleRate(&status) == 48000;
    }
    if (!held) return *error = "the interface did not take 48000 Hz", false;
    fMachine->RegisterDriver(u"ZFWAWave64", &wave::ZFWAWaveDriverEntry);
    if (!NT_SUCCESS(AddSoftwareBus(*fMachine, &fBusPdo))) return *error = "the software bus did not start", false;
    // The bus reports its new children in a batch after 2 s.
    for (int step = 0; step < 25 && platform::ks::Subdevices().empty(); ++step) {
      platform::wdm::AdvanceAndSettle(100 * platform::kTicksPerMillisecond);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      platform::wdm::SettleKernel();
    }
    if (platform::ks::Subdevices().empty()) return *error = "the wave driver did not start on the wave child", false;
    return true;
  }
  ~SimulatedMachine() {
    if (fMachine) {
      if (fSlot) {
        fHardware.Pull(fSlot);
        SettleDevices();
      }
      if (fBusPdo) fMachine->RemoveDevice(fBusPdo);
      SettleDevices();
      if (fLoaded) fMachine->UnloadDriver(kInterfaceDriverServiceName);
    }
    DriverHoster::DestroyInstance();
    fBuses.reset();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

 private:
  // The waits the interface driver makes on the machine clock while its
  // device comes and goes pass here: whenever the kernel's work stands
  // still, the clock moves to the next deadline, up to three seconds ahead.
  static void SettleDevices() {
    platform::wdm::SettleThroughDeadlines(3000 * platform::kTicksPerMillisecond, 200);
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  uint32_t fSlot = 0;
  bool fLoaded = false;
  PDEVICE_OBJECT fBusPdo = nullptr;
};

// A machine from a description: its PCI video cards on the PCI Express bus
// with the video driver, which Plug and Play loads for them.
class DescribedMachine {
 public:
  bool Boot(const std::string& path, std::string* error) {
    hardware::MachineDescription description;
    if (!hardware::MachineDescription::Load(path, &description, error)) return false;
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    pcivideo::InstallPCIVideoDriver(*fMachine);
    if (!NT_SUCCESS(fBuses->Start())) return *error = "the buses did not start", false;
    for (uint32_t slot : fHardware.Apply(description))
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot)); card && !fCard)
        fCard = card;
    Step(50 * platform::kTicksPerMillisecond);
    if (!fCard) return *error = path + " names no pcivideo card", false;
    if (pcivideo::StartedCards().empty()) return *error = "ZARNPCIVideo did not start the card", false;
    gAdvance = [this](platform::Ticks t) { Step(t); };
    // The card answers the driver's commands at the machine's now: while
    // the program waits in a wave call, the card is let follow.
    fSettler = std::thread([this] {
      while (!fStop) {
        {
          std::lock_guard<std::mutex> hold(fLock);
          fBuses->SettlePci();
          platform::wdm::SettleInterrupts();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    return true;
  }
  void Step(platform::Ticks ticks) {
    for (platform::Ticks done = 0; done < ticks; done += platform::kTicksPerMillisecond) {
      std::lock_guard<std::mutex> hold(fLock);
      platform::Clock::AdvanceMs(1);
      fBuses->SettlePci();
      platform::wdm::SettleKernel();
    }
  }
  bool WriteCapture(const std::string& path) const { return fCard && fCard->WriteOutputWav(path, 0, 1); }
  ~DescribedMachine() {
    fStop = true;
    if (fSettler.joinable()) fSettler.join();
    gAdvance = [](platform::Ticks t) { platform::wdm::AdvanceAndSettle(t); };
    fBuses.reset();
    fMachine.reset();
  }

 private:
  hardware::Hardware fHardware;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::mutex fLock;
  std::atomic<bool> fStop{false};
  std::thread fSettler;
};

// A machine from a description whose units are audio interfaces (FireWire
// units with their real model classes and stream engine) or the PCI audio
// card, each wave driver loaded by Plug and Play on the child its parent
// enumerates: ZFWAWave64 on the interface driver's wave child once the
// interfaces run at 48000 Hz, ZSLWave64 on the card driver's (the card
// keeps its own rate).
class AudioMachine {
 public:
  bool Boot(const hardware::MachineDescription& description, const Options& options, std::string* error) {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    bool interfaces = false, card = false;
    for (const auto& unit : description.units) {
      if (unit.family == hardware::BusFamily::kFireWire) interfaces = true;
      if (unit.name == hardware::kPciCardUnitName) card = true;
    }
    if (!interfaces && !card) return *error = "the description names no audio interface and no PCI card", false;
    if (!InstallInterfaceDriver(*fMachine) || !NT_SUCCESS(fMachine->LoadDriver(kInterfaceDriverServiceName)))
      return *error = "the interface driver did not load", false;
    fLoaded = true;
    const DWORD flags = options.waveFlags;
    platform::RegistryCreateKey(DriverHoster::kWaveServiceKey);
    platform::RegistrySetValue(DriverHoster::kWaveServiceKey, u"WAVE_FLAGS", REG_DWORD, &flags, sizeof(flags));
    if (card) {
      if (!sl::InstallSLDriver(*fMachine)) return *error = "the card driver did not install", false;
      // Without --card-wave-flags the card driver's own default stands.
      if (options.cardWaveFlags != kUnset) {
        const DWORD cardFlags = options.cardWaveFlags;
        const char16_t* key = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZSLWave64";
        platform::RegistryCreateKey(key);
        platform::RegistrySetValue(key, u"WAVE_FLAGS", REG_DWORD, &cardFlags, sizeof(cardFlags));
      }
      fMachine->RegisterDriver(u"ZSLWave64", &wave::sl::ZSLWaveDriverEntry);
      fMachine->SetHardwareIdService(u"ZarnSL64\\zslwave64", u"ZSLWave64");
    }
    if (!NT_SUCCESS(fBuses->Start())) return *error = "the buses did not start", false;
    fSlots = fHardware.Apply(description);
    SettleDevices();
    if (interfaces && !BootInterfaces(error)) return false;
    if (card && !BootCard(error)) return false;
    if (platform::ks::Subdevices().empty()) return *error = "no wave driver started on a wave child", false;
    gAdvance = [this](platform::Ticks t) {
      for (platform::Ticks done = 0; done < t; done += platform::kTicksPerMillisecond) Step();
    };
    gPollServed = true;
    return true;
  }
  // One millisecond: the units, the buses, the engines' callbacks and the
  // kernel's work follow it.
  void Step() {
    platform::Clock::AdvanceMs(1);
    for (uint32_t slot : fSlots) {
      const auto unit = fHardware.Find(slot);
      if (auto* mixer = dynamic_cast<hardware::MixerCarrier*>(unit.get())) mixer->ServiceTo(platform::Clock::Now());
      if (auto* quiven = dynamic_cast<hardware::QuivenUnit*>(unit.get())) quiven->ServiceTo(platform::Clock::Now());
    }
    fBuses->Settle1394();
    fBuses->SettlePci();
    for (uint32_t slot : fSlots)
      if (IOManagerFireWire* engine = EngineOf(slot)) engine->Queue()->WaitIdle();
    platform::wdm::SettleKernel();
  }
  ~AudioMachine() {
    if (!fMachine) return;
    zarn::DestroyApiSession();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    SettleDevices();
    if (fBusPdo) fMachine->RemoveDevice(fBusPdo);
    SettleDevices();
    // The host's worker may wait on the machine clock while the driver
    // goes: the clock moves until the unload is done.
    std::atomic<bool> unloaded{false};
    std::thread clock([&] {
      while (!unloaded) {
        platform::Clock::AdvanceMs(1);
        std::this_thread::yield();
      }
    });
    if (fLoaded) fMachine->UnloadDriver(kInterfaceDriverServiceName);
    unloaded = true;
    clock.join();
    DriverHoster::DestroyInstance();
    fBuses.reset();
    fMachine.reset();
    gAdvance = [](platform::Ticks t) { platform::wdm::AdvanceAndSettle(t); };
  }

 private:
  static constexpr int kStepBudget = 20000;

  // The FireWire engine of an interface's slot (none for the card, whose
  // device is the card driver's).
  IOManagerFireWire* EngineOf(uint32_t slot) {
    const auto unit = fHardware.Find(slot);
    if (!unit || unit->Family() != hardware::BusFamily::kFireWire) return nullptr;
    PDEVICE_OBJECT pdo = fBuses->ChildOf(slot);
    if (!pdo || !pdo->AttachedDevice) return nullptr;
    FunctionalDeviceBase* base = FunctionalDeviceBase::Of(pdo->AttachedDevice);
    if (!base) return nullptr;
    Driver* model = static_cast<FunctionalDevice*>(base)->Model();
    if (!model || !model->GetProvider()) return nullptr;
    return dynamic_cast<IOManagerFireWire*>(model->GetProvider()->GetEngine());
  }
  // Runs a host call that may sleep on the machine clock on a thread of
  // its own while the clock moves.
  bool WhileClockMoves(const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread caller([&] {
      call();
      done = true;
    });
    // The call gets a few real milliseconds to reach each sleep before the
    // clock moves on without it.
    int steps = 0;
    for (; !done; ++steps) {
      for (int wait = 0; wait < 5 && !done && platform::Clock::NextDeadline() == platform::kNever; ++wait)
        platform::Clock::WaitForBlockedThreads(platform::Clock::BlockedThreads() + 1, 1);
      Step();
    }
    caller.join();
    return steps <= kStepBudget;
  }
  bool StepUntil(const std::function<bool()>& condition, int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }
  // The interfaces come up with their model classes, run at 48000 Hz
  // (saved as their preference, which the host loads again when arrivals
  // settle), and the software bus arrives with the wave child.
  bool BootInterfaces(std::string* error) {
    fMachine->RegisterDriver(u"ZFWAWave64", &wave::ZFWAWaveDriverEntry);
    StatusBlock status{};
    auto host = [] { return DriverHoster::Existing(); };
    if (!StepUntil([&] { return host() && host()->DeviceCount() > 0 && host()->InputChannelTotal() > 0; }, 10000))
      return *error = "no interface came up with its channels", false;
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      if (!WhileClockMoves([&] {
            StatusBlock s{};
            host()->SetSampleRate(&s, 48000);
            host()->SaveDriverPrefs(&s);
          }))
        return *error = "the rate change did not end", false;
      StepUntil([] { return false; }, DriverHoster::kSettleMs * 2);
      WhileClockMoves([&] { held = host()->GetSampleRate(&status) == 48000; });
    }
    if (!held) return *error = "the interfaces did not take 48000 Hz", false;
    if (!NT_SUCCESS(AddSoftwareBus(*fMachine, &fBusPdo))) return *error = "the software bus did not start", false;
    // The bus reports its new children in a batch after 2 s.
    const size_t before = platform::ks::Subdevices().size();
    for (int step = 0; step < 40 && platform::ks::Subdevices().size() == before; ++step) {
      StepUntil([] { return false; }, 100);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      platform::wdm::SettleKernel();
    }
    if (!StepUntil([&] { return ChildStarted(fBusPdo, u"ZFWAWave64"); }, 2000) ||
        platform::ks::Subdevices().size() == before)
      return *error = "the wave driver did not start on the interface driver's wave child", false;
    return true;
  }
  // The card boots and finds its boxes; the wave child the card driver
  // made at its start saw none of their channels, so the wave devices are
  // handed back once, which re-creates the child.
  bool BootCard(std::string* error) {
    // A card of a device the card driver does not serve has no driver of
    // its own to ask for a client.
    for (uint32_t slot : fSlots) {
      const auto unit = fHardware.Find(slot);
      if (!unit || unit->Name() != hardware::kPciCardUnitName) continue;
      const uint16_t device = static_cast<const hardware::PcieUnit&>(*unit).GetIdentity().deviceId;
      if (device < 3 || device > 5)
        return *error = "the PCI card's device " + std::to_string(device) +
                        " is none the card driver serves (3, 4 or 5)",
               false;
    }
    StepUntil([] { return false; }, 600);
    const size_t before = platform::ks::Subdevices().size();
    StatusBlock s{};
    const uint32_t client = zarn::RegisterClient(&s, 1, ClientTarget{});
    if (s.code || !client) return *error = "the card driver took no client", false;
    zarn::SetWaveDevicesEnabled(&s, 0, client);
    zarn::SetWaveDevicesEnabled(&s, 1, client);
    zarn::UnregisterClient(&s, client);
    zarn::DestroyApiSession();
    if (s.code) return *error = "the card refused its wave devices: " + std::string(s.text), false;
    // The adapter registers its endpoints one by one while the child
    // starts: all are there once the start is done.
    PDEVICE_OBJECT card = nullptr;
    for (uint32_t slot : fSlots)
      if (const auto unit = fHardware.Find(slot); unit && unit->Name() == hardware::kPciCardUnitName)
        card = fBuses->ChildOf(slot);
    // The card driver makes its child again on the Plug and Play manager's
    // thread, which a busy computer may keep waiting: the clock moves at
    // least six seconds, and real time at least twenty.
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool started = false;
    for (int ms = 0; card && !started; ++ms) {
      // The child that stands may be the one on its way out: the new one
      // has started once its endpoints are there.
      started = ChildStarted(card, u"ZSLWave64") && platform::ks::Subdevices().size() > before;
      if (started || (ms >= 6000 && std::chrono::steady_clock::now() >= realEnd)) break;
      Step();
      if (ms >= 6000) std::this_thread::yield();
    }
    if (!started ||
        platform::ks::Subdevices().size() <= before)
      return *error = "the wave driver did not start on the card driver's wave child", false;
    return true;
  }
  // A child of `parent` that Plug and Play started with `service`.
  bool ChildStarted(PDEVICE_OBJECT parent, const char16_t* service) {
    if (!parent) return false;
    for (PDEVICE_OBJECT child : fMachine->Children(parent)) {
      platform::wdm::Machine::DeviceInfo info;
      if (fMachine->Describe(child, &info) && info.service == service && info.started) return true;
    }
    return false;
  }
  // The waits the drivers make on the machine clock while devices come
  // and go pass here, as on the test-interface machine: the clock moves to
  // the next deadline once the kernel has settled. A start that waits on
  // the clock for a unit that never answers (a PCI card of a device no
  // driver knows, which the interface driver takes for one of its units)
  // keeps the kernel from settling; after a few rounds without progress
  // the clock moves on all the same, as time does on a computer, and that
  // wait ends with its timeout.
  void SettleDevices() {
    const platform::Ticks limit = platform::Clock::Now() + 3000 * platform::kTicksPerMillisecond;
    int unsettled = 0;
    for (int round = 0; round < 200; ++round) {
      fBuses->Settle1394();
      fBuses->SettlePciWork();
      const bool settled = platform::wdm::SettleInterrupts(20) && platform::wdm::SettleKernel(true, 20);
      unsettled = settled ? 0 : unsettled + 1;
      if (!settled && unsettled < 10) continue;
      const platform::Ticks next = std::min(platform::Clock::NextDeadline(), platform::wdm::NextTimerDue());
      if (next == platform::kNever || (settled && next > limit)) {
        if (settled) return;
        continue;
      }
      if (next > platform::Clock::Now()) platform::Clock::Advance(next - platform::Clock::Now());
    }
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  bool fLoaded = false;
  PDEVICE_OBJECT fBusPdo = nullptr;
};

// The kind of each endpoint of a direction, in the order the wave devices
// list them (the subdevices with an interface of the direction's category).
std::vector<const char*> Kinds(bool capture) {
  const std::u16string category = capture ? u"{65e8773d-8f56-11d0-a3b9-00a0c9223196}"
                                          : u"{65e8773e-8f56-11d0-a3b9-00a0c9223196}";
  std::vector<const char*> kinds;
  for (const auto& s : platform::ks::Subdevices()) {
    for (std::u16string link : s.interfaceLinks) {
      for (char16_t& c : link)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (link.find(category) == std::u16string::npos) continue;
      PVOID port = nullptr;
      const bool rt = s.port && NT_SUCCESS(s.port->QueryInterface(IID_IPortWaveRT, &port)) && port;
      if (port) static_cast<PUNKNOWN>(port)->Release();
      kinds.push_back(rt ? "WaveRT" : "WaveCyclic");
      break;
    }
  }
  return kinds;
}

int List() {
  const UINT outputs = waveOutGetNumDevs(), inputs = waveInGetNumDevs();
  const std::vector<const char*> outKinds = Kinds(false), inKinds = Kinds(true);
  for (UINT n = 0; n < outputs; ++n) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(n, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
      std::printf("output %u: %s (%s)\n", n, Narrow(caps.szPname).c_str(), n < outKinds.size() ? outKinds[n] : "on the served machine");
  }
  for (UINT n = 0; n < inputs; ++n) {
    WAVEINCAPSW caps{};
    if (waveInGetDevCapsW(n, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
      std::printf("input %u: %s (%s)\n", n, Narrow(caps.szPname).c_str(), n < inKinds.size() ? inKinds[n] : "on the served machine");
  }
  return 0;
}

// What an endpoint takes, for the message when it refuses a file: the
// channel counts and rates it accepts as 16-bit PCM (32 bits go as well).
std::string Takes(bool capture, UINT device) {
  std::string takes;
  for (DWORD rate : {44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
    std::string counts;
    for (WORD channels = 1; channels <= 64; ++channels) {
      WAVEFORMATEX f{};
      f.wFormatTag = WAVE_FORMAT_PCM;
      f.nChannels = channels;
      f.nSamplesPerSec = rate;
      f.wBitsPerSample = 16;
      f.nBlockAlign = static_cast<WORD>(channels * 2);
      f.nAvgBytesPerSec = rate * f.nBlockAlign;
      const MMRESULT r = capture ? waveInOpen(nullptr, device, &f, 0, 0, WAVE_FORMAT_QUERY)
                                 : waveOutOpen(nullptr, device, &f, 0, 0, WAVE_FORMAT_QUERY);
      if (r == MMSYSERR_NOERROR) counts += (counts.empty() ? "" : " or ") + std::to_string(channels);
    }
    if (!counts.empty()) takes += (takes.empty() ? "" : ", ") + counts + " at " + std::to_string(rate) + " Hz";
  }
  if (takes.empty()) return "it is not there (see zarn-wave list)";
  return "it takes 16- or 32-bit PCM of " + takes + " channel(s)";
}

int Play(const Options& options, const std::string& from, const std::string& to) {
  Wave in;
  std::string error;
  if (!ReadWave(from, &in, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  HWAVEOUT out = nullptr;
  HWAVEIN rec = nullptr;
  MMRESULT r = waveOutOpen(&out, options.output, &in.format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR)
    return std::fprintf(stderr, "zarn-wave: output %u refuses %s (%u channels, %u bits, %u Hz): %s\n", options.output,
                        from.c_str(), in.format.nChannels, in.format.wBitsPerSample,
                        static_cast<unsigned>(in.format.nSamplesPerSec), Takes(false, options.output).c_str()),
           1;
  r = waveInOpen(&rec, options.input, &in.format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    waveOutClose(out);
    return std::fprintf(stderr, "zarn-wave: input %u refuses the file's format: %s\n", options.input,
                        Takes(true, options.input).c_str()),
           1;
  }
  const uint32_t periodFrames = 512, block = in.format.nBlockAlign;
  const uint32_t frames = static_cast<uint32_t>(in.data.size() / block);
  // The recording is as long as the file plus the loop's delay.
  const uint32_t periods = (frames + periodFrames - 1) / periodFrames + (gPollServed ? 24 : 4);
  std::vector<uint8_t> recording(static_cast<size_t>(periods) * periodFrames * block);
  std::vector<WAVEHDR> inHeaders(periods);
  for (uint32_t n = 0; n < periods; ++n) {
    inHeaders[n].lpData = reinterpret_cast<LPSTR>(recording.data()) + static_cast<size_t>(n) * periodFrames * block;
    inHeaders[n].dwBufferLength = periodFrames * block;
    waveInPrepareHeader(rec, &inHeaders[n], sizeof(WAVEHDR));
    waveInAddBuffer(rec, &inHeaders[n], sizeof(WAVEHDR));
  }
  WAVEHDR outHeader{};
  outHeader.lpData = reinterpret_cast<LPSTR>(in.data.data());
  outHeader.dwBufferLength = frames * block;
  waveOutPrepareHeader(out, &outHeader, sizeof(WAVEHDR));
  waveInStart(rec);
  waveOutWrite(out, &outHeader, sizeof(WAVEHDR));
  const platform::Ticks step = periodFrames * platform::kTicksPerSecond / 48000 + 1;
  bool ok = true;
  if (gPollServed) {
    // Until the first period comes the engine is still locking: the clock
    // moves a millisecond at a time. From then on the parent's periods
    // (one or more of the program's) keep coming; one that is three
    // periods late is waited for before the clock moves on.
    const platform::Ticks periodTicks = step;
    const platform::Ticks giveUp = platform::Clock::Now() + 10 * platform::kTicksPerSecond + periods * periodTicks * 2;
    platform::Ticks since = 0;
    for (uint64_t want = 1; want <= periods && ok;) {
      gAdvance(platform::kTicksPerMillisecond);
      since += platform::kTicksPerMillisecond;
      // Each step waits for the layer to reach both pins' positions, so a
      // loaded machine's late thread cannot let the device record over a
      // period not yet taken, or play one not yet written.
      if (!platform::winmm::WaveWaitCaughtUp(rec, 10000) || !platform::winmm::WaveWaitCaughtUp(out, 10000)) {
        ok = false;
        std::fprintf(stderr, "zarn-wave: the wave layer fell behind the device at period %llu\n",
                     static_cast<unsigned long long>(want));
        break;
      }
      const bool late = want > 1 && since > 3 * periodTicks;
      if (platform::winmm::WaveWaitServed(rec, want, late ? 10000 : 0)) {
        platform::winmm::WaveWaitServed(out, want - 1, 10000);
        ++want;
        since = 0;
      } else if (late || platform::Clock::Now() > giveUp) {
        ok = false;
        std::fprintf(stderr, "zarn-wave: period %llu of the recording did not come\n",
                     static_cast<unsigned long long>(want));
      }
    }
  } else {
    for (uint32_t p = 1; p <= periods && ok; ++p) {
      gAdvance(step);
      ok = platform::winmm::WaveWaitServed(rec, p - 1, 10000);
      platform::winmm::WaveWaitServed(out, p - 1, 10000);
    }
  }
  waveInStop(rec);
  waveInReset(rec);
  waveOutReset(out);
  waveInClose(rec);
  waveOutClose(out);
  if (!ok) return std::fprintf(stderr, "zarn-wave: the recording stalled\n"), 1;
  // The loop's delay: how much later the recording's first sound comes than
  // the file's (the interface carries 24 bits, so a 32-bit sample counts by
  // its upper three bytes). A silent file has no delay to find.
  const size_t played = FirstSoundFrame(in.data, in.format);
  const size_t heard = FirstSoundFrame(recording, in.format);
  size_t start = 0;
  if (!options.raw && played != kNoSound && heard != kNoSound && heard > played) start = (heard - played) * block;
  const size_t length = options.raw ? recording.size() : std::min<size_t>(in.data.size(), recording.size() - start);
  std::vector<uint8_t> data(recording.begin() + static_cast<long>(start),
                            recording.begin() + static_cast<long>(start + length));
  if (!WriteWave(to, in.format, data, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  const size_t delay = played != kNoSound && heard != kNoSound && heard > played ? heard - played : 0;
  std::printf("played %u frames into output %u, recorded input %u into %s (delay %zu frames)\n", frames,
              options.output, options.input, to.c_str(), delay);
  return 0;
}

// 24-bit files travel in 32-bit containers, as the endpoints take them
// (the sample in the upper three bytes).
std::vector<uint8_t> Widen24(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(data.size() / 3 * 4);
  for (size_t i = 0, o = 0; i + 3 <= data.size(); i += 3, o += 4) {
    out[o] = 0;
    out[o + 1] = data[i];
    out[o + 2] = data[i + 1];
    out[o + 3] = data[i + 2];
  }
  return out;
}

std::vector<uint8_t> Narrow32(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(data.size() / 4 * 3);
  for (size_t i = 0, o = 0; i + 4 <= data.size(); i += 4, o += 3) {
    out[o] = data[i + 1];
    out[o + 1] = data[i + 2];
    out[o + 2] = data[i + 3];
  }
  return out;
}

// On the machine that serves the root: the endpoints are its wave
// drivers', the clock is its own and runs in real time. The file is
// played whole while the input records it and two seconds more.
int PlayOnServedMachine(const Options& options, const std::string& from, const std::string& to) {
  Wave in;
  std::string error;
  if (!ReadWave(from, &in, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  const bool packed24 = in.format.wBitsPerSample == 24;
  WAVEFORMATEX format = in.format;
  std::vector<uint8_t> samples = in.data;
  if (packed24) {
    format.wBitsPerSample = 32;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * 4);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    samples = Widen24(in.data);
  }
  HWAVEOUT out = nullptr;
  HWAVEIN rec = nullptr;
  MMRESULT r = waveOutOpen(&out, options.output, &format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR)
    return std::fprintf(stderr, "zarn-wave: output %u of the served machine refuses %s (%u channels, %u bits, %u Hz): %s\n",
                        options.output, from.c_str(), in.format.nChannels, in.format.wBitsPerSample,
                        static_cast<unsigned>(in.format.nSamplesPerSec), Takes(false, options.output).c_str()),
           1;
  r = waveInOpen(&rec, options.input, &format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    waveOutClose(out);
    return std::fprintf(stderr, "zarn-wave: input %u of the served machine refuses the file's format: %s\n",
                        options.input, Takes(true, options.input).c_str()),
           1;
  }
  const uint32_t periodFrames = 512, block = format.nBlockAlign;
  const uint32_t frames = static_cast<uint32_t>(samples.size() / block);
  const uint32_t periods = (frames + 2 * format.nSamplesPerSec + periodFrames - 1) / periodFrames;
  std::vector<uint8_t> recording(static_cast<size_t>(periods) * periodFrames * block);
  std::vector<WAVEHDR> inHeaders(periods);
  for (uint32_t n = 0; n < periods; ++n) {
    inHeaders[n].lpData = reinterpret_cast<LPSTR>(recording.data()) + static_cast<size_t>(n) * periodFrames * block;
    inHeaders[n].dwBufferLength = periodFrames * block;
    waveInPrepareHeader(rec, &inHeaders[n], sizeof(WAVEHDR));
    waveInAddBuffer(rec, &inHeaders[n], sizeof(WAVEHDR));
  }
  WAVEHDR outHeader{};
  outHeader.lpData = reinterpret_cast<LPSTR>(samples.data());
  outHeader.dwBufferLength = frames * block;
  waveOutPrepareHeader(out, &outHeader, sizeof(WAVEHDR));
  waveInStart(rec);
  waveOutWrite(out, &outHeader, sizeof(WAVEHDR));
  // The recording's last buffer is done once the machine's clock has run
  // past the file and the two seconds after it; a loaded machine is given
  // time.
  const uint64_t seconds = periods * uint64_t{periodFrames} / format.nSamplesPerSec + 30;
  const uint64_t giveUp = GetTickCount64() + seconds * 1000;
  bool ok = true;
  while (!(inHeaders.back().dwFlags & WHDR_DONE)) {
    if (GetTickCount64() > giveUp) {
      ok = false;
      break;
    }
    Sleep(20);
  }
  waveInStop(rec);
  waveInReset(rec);
  waveOutReset(out);
  waveInClose(rec);
  waveOutClose(out);
  if (!ok) return std::fprintf(stderr, "zarn-wave: the recording stalled on the served machine\n"), 1;
  const size_t played = FirstSoundFrame(samples, format);
  const size_t heard = FirstSoundFrame(recording, format);
  size_t start = 0;
  if (!options.raw && played != kNoSound && heard != kNoSound && heard > played) start = (heard - played) * block;
  const size_t length = options.raw ? recording.size() : std::min<size_t>(samples.size(), recording.size() - start);
  std::vector<uint8_t> data(recording.begin() + static_cast<long>(start),
                            recording.begin() + static_cast<long>(start + length));
  if (!WriteWave(to, in.format, packed24 ? Narrow32(data) : data, &error))
    return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  const size_t delay = played != kNoSound && heard != kNoSound && heard > played ? heard - played : 0;
  std::printf("played %u frames into output %u of the served machine, recorded input %u into %s (delay %zu frames)\n",
              frames, options.output, options.input, to.c_str(), delay);
  return 0;
}

// The cost of one period handed to the output: `batches` lines, each the
// nanoseconds that `periods` writes of a 512-frame stereo 16-bit period
// took on output 0 (each header done when the pin took its bytes); the
// queue is emptied between batches, untimed.
int Bench(uint32_t batches, uint32_t periods) {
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
  if (r != MMSYSERR_NOERROR) return std::fprintf(stderr, "zarn-wave: output 0 refuses 16-bit stereo\n"), 1;
  std::vector<uint8_t> period(512 * format.nBlockAlign, 0x11);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(period.data());
  header.dwBufferLength = static_cast<DWORD>(period.size());
  waveOutPrepareHeader(out, &header, sizeof header);
  for (uint32_t b = 0; b < batches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t p = 0; p < periods; ++p)
      if (waveOutWrite(out, &header, sizeof header) != MMSYSERR_NOERROR) {
        waveOutClose(out);
        return std::fprintf(stderr, "zarn-wave: a period was refused\n"), 1;
      }
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("ns %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
    std::fflush(stdout);
    waveOutReset(out);
  }
  waveOutUnprepareHeader(out, &header, sizeof header);
  waveOutClose(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    uint32_t* target = a == "--wave-flags"        ? &options.waveFlags
                       : a == "--card-wave-flags" ? &options.cardWaveFlags
                       : a == "--output"   ? &options.output
                       : a == "--input"    ? &options.input
                       : a == "--channels" ? &options.channels
                                           : nullptr;
    if (a == "--raw") {
      options.raw = true;
    } else if (a == "--machine" || a == "--capture") {
      if (i + 1 >= argc) return Usage();
      (a == "--machine" ? options.machine : options.capture) = argv[++i];
    } else if (target) {
      if (i + 1 >= argc || !Number(argv[++i], target)) return Usage();
    } else {
      options.rest.push_back(a);
    }
  }
  if (options.rest.empty() || options.channels == 0 || options.channels > 64) return Usage();
  // Without a description of its own the tool is one more program of the
  // machine that serves the root, when one does.
  if (options.machine.empty() && platform::machine::AttachToServingMachine()) {
    std::printf("zarn-wave: on the machine serving %s\n", platform::MachineRoot().c_str());
    if (options.rest[0] == "list" && options.rest.size() == 1) return List();
    if (options.rest[0] == "play" && options.rest.size() == 3)
      return PlayOnServedMachine(options, options.rest[1], options.rest[2]);
    uint32_t batches = 0, periods = 0;
    if (options.rest[0] == "bench" && options.rest.size() == 3 && Number(options.rest[1].c_str(), &batches) &&
        Number(options.rest[2].c_str(), &periods))
      return Bench(batches, periods);
    return Usage();
  }
  if (!options.machine.empty()) {
    hardware::MachineDescription description;
    std::string error;
    if (!hardware::MachineDescription::Load(options.machine, &description, &error))
      return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
    bool video = false;
    for (const auto& unit : description.units) video = video || unit.pciVideo;
    if (!video) {
      AudioMachine machine;
      if (!machine.Boot(description, options, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
      if (options.rest[0] == "list" && options.rest.size() == 1) return List();
      if (options.rest[0] == "play" && options.rest.size() == 3) return Play(options, options.rest[1], options.rest[2]);
      return Usage();
    }
    DescribedMachine described;
    if (!described.Boot(options.machine, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
    int result;
    if (options.rest[0] == "list" && options.rest.size() == 1) result = List();
    else if (options.rest[0] == "play" && options.rest.size() == 3) result = Play(options, options.rest[1], options.rest[2]);
    else return Usage();
    if (result == 0 && !options.capture.empty() && !described.WriteCapture(options.capture))
      return std::fprintf(stderr, "zarn-wave: cannot write %s\n", options.capture.c_str()), 1;
    return result;
  }
  SimulatedMachine machine;
  std::string error;
  if (!machine.Boot(options, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  if (options.rest[0] == "list" && options.rest.size() == 1) return List();
  uint32_t batches = 0, periods = 0;
  if (options.rest[0] == "bench" && options.rest.size() == 3 && Number(options.rest[1].c_str(), &batches) &&
      Number(options.rest[2].c_str(), &periods))
    return Bench(batches, periods);
  if (options.rest[0] == "play" && options.rest.size() == 3) return Play(options, options.rest[1], options.rest[2]);
  return Usage();
}
