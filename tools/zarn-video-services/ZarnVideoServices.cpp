// zarn-video-services: the video library on the simulated machine. "list"
// boots the machine with both video drivers and the description's units, loads the
// ZARNVideo module (the program links it as every video client does) and
// prints one line per video service its complete factory finds:
// name | short name | software ID | family. The first line names the
// language the module chose when it was loaded. Without --machine, a
// machine that serves the machine root is used instead of a new one: the
// program attaches to it and lists what the library finds there. Its own
// machine runs on a clock of its own, so a busy computer never makes a
// device's answer late.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/settle.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/VideoServiceImpl.h"
#include "framework/items/ResourceAccess.h"
#include "tools/zarn-video-services/StillClock.h"

namespace {

constexpr char kDefaultMachine[] =
    "pcie Sarvex product=pcivideo model=1 unique=0x5A56000000000001\n"
    "firewire Video product=20 video=1 unique=0x5A524E0000200001\n";

std::string Narrow(const UString& text) {
  std::string out;
  for (const char16_t* at = text.c_str(); *at; ++at) out += *at < 0x80 ? static_cast<char>(*at) : '?';
  return out;
}

// The program's own machine runs on a clock of its own, moved on to each
// piece of work as it comes due, as the machine's tests run it: no answer
// of a device is late however busy the computer is.
struct OwnMachine {
  platform::bus::Buses& buses;
  bool pci = false;
  bool fireWire = false;

  void Settle() {
    platform::wdm::SettleThroughDeadlines(
        3000 * platform::kTicksPerMillisecond, 400,
        [this] {
          buses.Settle1394();
          // The PCI Express bus settles in full only without FireWire
          // units, whose timers keep the kernel busy; with them, the
          // cards' own work.
          if (pci && !fireWire) buses.SettlePci();
          if (pci && fireWire) buses.SettlePciWork();
          if (pci) platform::wdm::SettleInterrupts(20);
        },
        [] { return SoftwareBusWorkerIdle(); });
  }

  // The work here, with the clock standing still (StillClock.h).
  void RunStill(const std::function<void()>& work) { RunWithClockStill(work); }

  // The work on a thread of its own while the machine settles and its
  // clock moves on.
  void RunWhile(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
      Settle();
      if (!done) platform::Clock::AdvanceMs(5);
    }
    worker.join();
  }
};

// Every device of the machine and its children, in the order known.
std::vector<platform::wdm::Machine::DeviceInfo> AllDevices(const platform::wdm::Machine& machine) {
  std::vector<platform::wdm::Machine::DeviceInfo> all;
  std::vector<PDEVICE_OBJECT> pending = machine.Devices();
  for (size_t i = 0; i < pending.size(); ++i) {
    platform::wdm::Machine::DeviceInfo info;
    if (!machine.Describe(pending[i], &info)) continue;
    all.push_back(info);
    for (PDEVICE_OBJECT child : machine.Children(pending[i])) pending.push_back(child);
  }
  return all;
}

// No device with a driver is still on its way to started.
bool StartsSettled(const platform::wdm::Machine& machine) {
  for (const auto& info : AllDevices(machine))
    if (!info.service.empty() && !info.started && !info.failed && !info.disabled) return false;
  return true;
}

void ReportDevicesNotStarted(const platform::wdm::Machine& machine) {
  for (const auto& info : AllDevices(machine)) {
    if (info.service.empty() || info.started) continue;
    std::string path(info.instancePath.begin(), info.instancePath.end());
    std::fprintf(stderr, "zarn-video-services: %s did not start (status 0x%08X)\n", path.c_str(),
                 static_cast<unsigned>(info.startStatus));
  }
}

// One line per service of the complete factory; answers the count.
int PrintServices() {
  int services = 0;
  CompleteVideoServiceFactory factory;
  const unsigned long count = factory.GetNumServices();
  for (unsigned long i = 0; i < count; ++i) {
    const VideoService service = factory.GetNthService(i);
    const bool pci = dynamic_cast<const PCIVideoServiceImpl*>(service.GetImpl()) != nullptr;
    std::printf("%s | %s | %u | %s\n", Narrow(service.GetName()).c_str(), Narrow(service.GetShortName()).c_str(),
                service.GetSoftwareID(), pci ? "pci" : "firewire");
    ++services;
  }
  return services;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-video-services list [--machine <description file>]\n"
               "       zarn-video-services play --device <name> [--rate <fps>] <file.dv>   (on a served machine)\n"
               "       zarn-video-services capture|update ...\n");
  return 2;
}

}  // namespace

int RunUpdateCommand(int argc, char** argv);
int RunCaptureCommand(int argc, char** argv);
int RunPlayCommand(int argc, char** argv);

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "update") == 0) return RunUpdateCommand(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "capture") == 0) return RunCaptureCommand(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "play") == 0) return RunPlayCommand(argc, argv);
  if (argc < 2 || std::strcmp(argv[1], "list") != 0) return Usage();
  hardware::MachineDescription description;
  std::string error;
  if (!hardware::MachineDescription::Parse(kDefaultMachine, &description, &error)) {
    std::fprintf(stderr, "zarn-video-services: the built-in machine: %s\n", error.c_str());
    return 1;
  }
  bool machineGiven = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--machine") == 0 && i + 1 < argc) {
      machineGiven = true;
      if (!hardware::MachineDescription::Load(argv[++i], &description, &error)) {
        std::fprintf(stderr, "zarn-video-services: %s\n", error.c_str());
        return 1;
      }
    } else {
      return Usage();
    }
  }

  const Orvanta::LanguageCode language = zarnvideo::LoadedLanguageCode();
  std::string code;
  for (char c : language.fCode) code += c ? c : '-';
  std::printf("language %s\n", code.c_str());
  int services = 0;
  if (!machineGiven && platform::machine::AttachToServingMachine()) {
    // The services of the machine that serves this machine root.
    services = PrintServices();
    PCIVideoUserServiceHost::Instance().Close();
    DestroyFWVideoSession();
    std::printf("%d video service(s) on the machine serving %s\n", services, platform::MachineRoot().c_str());
    return platform::machine::MachineLost() ? 1 : 0;
  }
  platform::Clock::SetManual(true);
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    OwnMachine own{buses};
    for (const auto& unit : description.units) {
      own.pci = own.pci || unit.family == hardware::BusFamily::kPcie;
      own.fireWire = own.fireWire || unit.family == hardware::BusFamily::kFireWire;
    }
    if (!NT_SUCCESS(AddSoftwareBus(machine)) || !InstallFWVideoDriver(machine) ||
        !NT_SUCCESS(machine.LoadDriver(kFWVideoServiceName))) {
      std::fprintf(stderr, "zarn-video-services: the FireWire video driver did not load\n");
      return 1;
    }
    pcivideo::InstallPCIVideoDriver(machine);
    if (!NT_SUCCESS(buses.Start())) {
      std::fprintf(stderr, "zarn-video-services: the buses did not start\n");
      return 1;
    }
    own.Settle();
    const std::vector<uint32_t> slots = hardware.Apply(description);
    own.Settle();
    // A card's start runs on its driver's threads, which a busy computer
    // may keep waiting past one settling: settle until every device with a
    // driver has started or failed.
    for (int round = 0; round < 50 && !StartsSettled(machine); ++round) own.Settle();
    own.RunStill([&] { services = PrintServices(); });
    ReportDevicesNotStarted(machine);
    // The library's connections go before the devices do.
    PCIVideoUserServiceHost::Instance().Close();
    own.RunWhile([] { DestroyFWVideoSession(); });
    for (uint32_t slot : slots) hardware.Pull(slot);
    own.Settle();
    std::string left;
    own.RunWhile([&] { buses.Stop(&left); });
  }
  platform::Clock::SetManual(false);
  std::printf("%d video service(s)\n", services);
  return 0;
}
