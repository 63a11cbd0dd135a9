// zarn-video-services update --device <short name> [--machine <file>]:
// updates a PCI video card's firmware as the console's update window does.
// It installs the firmware image the build wrote into the video library's
// resources folder (as a setup would), boots a machine with the PCI video
// driver and the description's cards (or attaches to the machine serving
// the machine root when no --machine is given), finds the named card in
// firmware-update mode and runs the updater on a worker thread while this
// thread polls it, printing every state it passes through. A second
// updater then runs on the updated card, which finds nothing to write.
//
//   run 1: states 1 2 3 4 5
//   run 2: states 1 6
//
// Exit status 0 when the first run ended in 5 (or 6, a card that was
// current already) and the second in 6.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "framework/items/ResourceAccess.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/settle.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/shell.h"
#include "tools/package/Package.h"
#include "tools/zarn-video-services/StillClock.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoServiceFactory.h"

namespace {

constexpr char kImageName[] = "Sarvex_FullImageRun.bin";

std::string Narrow(const UString& text) {
  std::string out;
  for (const char16_t* at = text.c_str(); *at; ++at) out += *at < 0x80 ? static_cast<char>(*at) : '?';
  return out;
}

// One run of an updater of the card: the states it passed through, the
// last one the outcome. `wait` runs the update while the machine moves on.
std::vector<uint32_t> RunUpdater(const VideoService& service, const std::function<void(std::function<void()>)>& wait) {
  std::unique_ptr<FirmwareUpdater> updater = service.CreateFirmwareUpdater();
  std::vector<uint32_t> states;
  if (!updater) return states;
  std::atomic<bool> done{false};
  std::thread poller([&] {
    uint32_t last = 0;
    for (;;) {
      const bool finished = done.load();
      const uint32_t state = updater->GetState();
      if (state != last) states.push_back(last = state);
      if (finished) break;
      std::this_thread::yield();
    }
  });
  wait([&] { updater->Update(); });
  done = true;
  poller.join();
  return states;
}

int Update(const std::string& device, const std::function<void(std::function<void()>)>& wait) {
  PCIVideoServiceFactory factory;
  for (unsigned long i = 0; i < factory.GetNumServices(); ++i) {
    const VideoService service = factory.GetNthService(i);
    if (Narrow(service.GetShortName()) != device) continue;
    if (!service.InFirmwareUpdateMode()) {
      std::fprintf(stderr, "zarn-video-services: %s is not in firmware-update mode\n", device.c_str());
      return 1;
    }
    int outcome[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
      const std::vector<uint32_t> states = RunUpdater(service, wait);
      std::printf("run %d: states", run + 1);
      for (uint32_t s : states) std::printf(" %u", s);
      std::printf("\n");
      outcome[run] = states.empty() ? 0 : static_cast<int>(states.back());
    }
    std::fflush(stdout);
    return (outcome[0] == 5 || outcome[0] == 6) && outcome[1] == 6 ? 0 : 1;
  }
  std::fprintf(stderr, "zarn-video-services: no PCI video device %s\n", device.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr, "usage: zarn-video-services update --device <name> [--machine <description file>]\n");
  return 2;
}

}  // namespace

int RunUpdateCommand(int argc, char** argv) {
  std::string device;
  hardware::MachineDescription description;
  bool machineGiven = false;
  std::string error;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      device = argv[++i];
    } else if (std::strcmp(argv[i], "--machine") == 0 && i + 1 < argc) {
      machineGiven = true;
      if (!hardware::MachineDescription::Load(argv[++i], &description, &error)) {
        std::fprintf(stderr, "zarn-video-services: %s\n", error.c_str());
        return 1;
      }
    } else {
      return Usage();
    }
  }
  if (device.empty()) return Usage();
  // A served machine has the package, the card's firmware image in the
  // library's resources folder among it; a machine of this program's own
  // gets it first.
  if (!machineGiven && platform::machine::AttachToServingMachine()) {
    const int status = Update(device, [](const std::function<void()>& work) { work(); });
    PCIVideoUserServiceHost::Instance().Close();
    return platform::machine::MachineLost() ? 1 : status;
  }
  if (!machineGiven) {
    std::fprintf(stderr, "zarn-video-services: no machine serves this root; give --machine\n");
    return 1;
  }
  zarn_package::InstallOnOwnMachine("zarn-video-services");
  int status = 1;
  platform::Clock::SetManual(true);
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    // The cards' work settles with the clock standing still; the clock
    // moves on only past the waits of work that is not done yet.
    auto settle = [&] {
      platform::wdm::SettleThroughDeadlines(
          3000 * platform::kTicksPerMillisecond, 400,
          [&] {
            buses.SettlePci();
            platform::wdm::SettleInterrupts(20);
          },
          [] { return SoftwareBusWorkerIdle(); });
    };
    // The update with the clock standing still while the card answers.
    auto wait = [](const std::function<void()>& work) { RunWithClockStill(work); };
    if (!NT_SUCCESS(AddSoftwareBus(machine))) {
      std::fprintf(stderr, "zarn-video-services: the software bus did not start\n");
      return 1;
    }
    pcivideo::InstallPCIVideoDriver(machine);
    if (!NT_SUCCESS(buses.Start())) {
      std::fprintf(stderr, "zarn-video-services: the buses did not start\n");
      return 1;
    }
    settle();
    const std::vector<uint32_t> slots = hardware.Apply(description);
    for (int round = 0; round < 20; ++round) settle();
    status = Update(device, wait);
    PCIVideoUserServiceHost::Instance().Close();
    for (uint32_t slot : slots) hardware.Pull(slot);
    settle();
    std::string left;
    wait([&] { buses.Stop(&left); });
  }
  platform::Clock::SetManual(false);
  return status;
}
