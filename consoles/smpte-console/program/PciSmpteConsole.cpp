// ZARN PCI SMPTE Console on the simulated machine. Where a machine serves
// the machine root already (zarn-machine serve), the console attaches to it
// and runs; otherwise it boots a machine of its own (the card driver, the
// PCI card behind its bridge with its breakout boxes: by default a Pyrrin
// and a Trosk), waits for the boxes to attach and runs.
//
//   zarn-pci-smpte-console [--machine <file>] [--capture <png>] [--quit-after <seconds>]
//
// --quit-after closes the console after that many seconds, as a user would;
// --capture saves a picture of the console window just before.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "consoles/smpte-console/console/SMPTEApp.h"
#include "consoles/smpte-console/console/SMPTEApplet.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"

namespace {

constexpr const char* kName = "zarn-pci-smpte-console";
constexpr const char* kDefaultMachine =
    "pcie PCIBridge unique=0x104C000000008231\n"
    "pcie PCI-KQR device=4 unique=0x524E000000000004 boxes=Pyrrin,Trosk\n";

struct Options {
  hardware::MachineDescription description;
  std::string capture;
  double quitAfter = 0;
};

int Usage() {
  std::fprintf(stderr, "usage: %s [--machine <file>] [--capture <png>] [--quit-after <seconds>]\n", kName);
  return 2;
}

size_t ExpectedBoxes(const hardware::MachineDescription& description) {
  size_t boxes = 0;
  for (const auto& unit : description.units)
    for (const std::string& box : unit.boxes) boxes += box != "-" && !box.empty();
  return boxes;
}

size_t AttachedBoxes() {
  StatusBlock status{};
  const uint32_t slots = zarn::GetInterfaceCount(&status);
  if (status.code != 0) return 0;
  size_t attached = 0;
  for (uint32_t slot = 0; slot < slots; ++slot) {
    StatusBlock present{};
    const uint32_t p = zarn::IsInterfacePresent(&present, slot);
    attached += p != 0 && present.code == 0;
  }
  return attached;
}

// The boxes attach over their links once a client has loaded the card: the
// console starts when all have, or after five seconds, as a user who starts
// it a moment after switching the boxes on.
void WaitForBoxes(size_t expected) {
  StatusBlock status{};
  const uint32_t client = zarn::RegisterClient(&status, 1, ClientTarget{});
  if (client == 0) {
    std::printf("%s: the card driver does not answer: %.80s (%u)\n", kName, status.text, status.code);
    return;
  }
  const ULONGLONG end = GetTickCount64() + 5000;
  size_t attached = AttachedBoxes();
  while (attached < expected && GetTickCount64() < end) {
    Sleep(50);
    attached = AttachedBoxes();
  }
  StatusBlock done{};
  zarn::UnregisterClient(&done, client);
  std::printf("%s: %zu of %zu breakout box(es) attached\n", kName, attached, expected);
}

// Closes the console after --quit-after, with a picture of the window first.
Options* gOptions = nullptr;
void CALLBACK QuitTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND console = FindWindowW(nullptr, smpte_console::SMPTEApplet::kTitle);
  if (!console) return;
  RECT r{}, client{};
  GetWindowRect(console, &r);
  GetClientRect(console, &client);
  std::printf("%s: the console's window \"ZARN PCI SMPTE Console\" is %dx%d at %d,%d\n", kName,
              static_cast<int>(client.right), static_cast<int>(client.bottom), static_cast<int>(r.left),
              static_cast<int>(r.top));
  if (!gOptions->capture.empty()) {
    if (platform::ui::SaveWindowScreenshot(console, gOptions->capture.c_str()))
      std::printf("%s: the console's picture is in %s\n", kName, gOptions->capture.c_str());
    else
      std::fprintf(stderr, "%s: no picture of the console in %s\n", kName, gOptions->capture.c_str());
  }
  std::printf("%s: closing the console\n", kName);
  std::fflush(stdout);
  PostMessageW(console, WM_CLOSE, 0, 0);
}

int RunConsole(Options& options) {
  gOptions = &options;
  if (options.quitAfter > 0) SetTimer(nullptr, 0, static_cast<UINT>(options.quitAfter * 1000), &QuitTimer);
  smpte_console::SMPTEApp app;
  app.InitInstance();
  using Outcome = smpte_console::SMPTEApp::Outcome;
  switch (app.LastOutcome()) {
    case Outcome::kRan: std::printf("%s: the console closed\n", kName); return 0;
    case Outcome::kBroughtForward: std::printf("%s: brought the running console forward\n", kName); return 0;
    case Outcome::kNoTimecodeCard: std::printf("%s: the card has no timecode\n", kName); return 1;
    default: std::printf("%s: the console could not run\n", kName); return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  hardware::MachineDescription::Parse(kDefaultMachine, &options.description, &error);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      if (!hardware::MachineDescription::Load(argv[++i], &options.description, &error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 2;
      }
    } else if (arg == "--capture" && i + 1 < argc) {
      options.capture = argv[++i];
    } else if (arg == "--quit-after" && i + 1 < argc) {
      char* end = nullptr;
      options.quitAfter = std::strtod(argv[++i], &end);
      if (!end || *end || options.quitAfter <= 0) return Usage();
    } else {
      return Usage();
    }
  }
  platform::ui::EnsureQtWindowSystem();

  if (platform::machine::AttachToServingMachine()) {
    std::printf("%s: attached to the machine serving %s\n", kName, platform::MachineRoot().c_str());
    std::fflush(stdout);
    const int result = RunConsole(options);
    zarn::DestroyApiSession();
    if (platform::machine::MachineLost()) {
      std::printf("%s: the machine stopped\n", kName);
      return 1;
    }
    return result;
  }

  std::printf("%s: machine root %s, %zu unit(s)\n", kName, platform::MachineRoot().c_str(),
              options.description.units.size());
  int result = 0;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    if (!sl::InstallSLDriver(machine)) {
      std::fprintf(stderr, "%s: the card driver did not install\n", kName);
      return 1;
    }
    const std::vector<uint32_t> slots = hardware.Apply(options.description);
    if (!NT_SUCCESS(buses.Start())) {
      std::fprintf(stderr, "%s: the buses did not start\n", kName);
      return 1;
    }
    platform::wdm::SettleKernel();
    WaitForBoxes(ExpectedBoxes(options.description));
    std::fflush(stdout);
    result = RunConsole(options);
    zarn::DestroyApiSession();
    for (uint32_t slot : slots) hardware.Pull(slot);
    platform::wdm::SettleKernel();
    if (machine.Driver(sl::kServiceName)) machine.UnloadDriver(sl::kServiceName);
    std::string left;
    buses.Stop(&left);
  }
  return result;
}
