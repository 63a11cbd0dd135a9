// ZFWAKeys, the foot-pedal keystroke service, on the simulated machine.
// Where a machine serves the machine root (zarn-machine serve) the service
// attaches to it; otherwise it boots a machine of its own with the
// interface driver and the description's units (by default one Tavrikmk3).
// It runs until its session ends: SIGTERM or SIGINT end it as the end of a
// user's session does, and so does --quit-after.
//
//   ZFWAKeys [--machine <file>] [--quit-after <seconds>]
//
// Under an X server (DISPLAY) the pedal's keys are typed into the X client
// that has the focus; without one into the focus window of this program.
// Every key it typed is listed when it ends.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "consoles/pedal-service/ZFWAKeys.h"
#include "consoles/pedal-service/ZFWAKeysApp.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "tools/package/Package.h"
#include "platform/win32/sync.h"

namespace {

struct Options {
  hardware::MachineDescription description = hardware::MachineDescription::Default(true);
  double quitAfter = 0;
};

int Usage() {
  std::fprintf(stderr, "usage: ZFWAKeys [--machine <file>] [--quit-after <seconds>]\n");
  return 2;
}

const char* KeyName(WORD vk) {
  switch (vk) {
    case 16: return "SHIFT";
    case 17: return "CTRL";
    case 18: return "ALT";
    default: return nullptr;
  }
}

// The end of the session: the hidden window is closed, which ends the loop.
void EndSession() {
  if (HWND window = FindWindowW(nullptr, pedalservice::ZFWAKeys::kTitle)) PostMessageW(window, WM_CLOSE, 0, 0);
}

void CALLBACK QuitTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  std::printf("ZFWAKeys: the session ends\n");
  std::fflush(stdout);
  EndSession();
}

int RunService(const Options& options) {
  // SIGTERM and SIGINT are taken by a thread of their own, which ends the
  // session on the UI thread's queue.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    timespec wait{0, 100'000'000};
    while (!done) {
      if (sigtimedwait(&signals, nullptr, &wait) > 0) {
        std::printf("ZFWAKeys: the session ends (signal)\n");
        std::fflush(stdout);
        EndSession();
      }
    }
  });
  if (options.quitAfter > 0) SetTimer(nullptr, 0, static_cast<UINT>(options.quitAfter * 1000), &QuitTimer);
  pedalservice::ZFWAKeysApp app;
  const int code = AfxWinMain(app);
  done = true;
  watcher.join();
  const std::vector<KEYBDINPUT> typed = platform::ui::SentKeyboardInput();
  std::string list;
  for (const KEYBDINPUT& k : typed) {
    char one[32];
    if (const char* name = KeyName(k.wVk))
      std::snprintf(one, sizeof one, "%s %s", name, k.dwFlags & KEYEVENTF_KEYUP ? "up" : "down");
    else
      std::snprintf(one, sizeof one, "0x%02X %s", k.wVk, k.dwFlags & KEYEVENTF_KEYUP ? "up" : "down");
    list += (list.empty() ? "" : ", ") + std::string(one);
  }
  std::printf("ZFWAKeys: typed %zu key event(s)%s%s\n", typed.size(), typed.empty() ? "" : ": ", list.c_str());
  std::fflush(stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so only the watcher takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      std::string error;
      if (!hardware::MachineDescription::Load(argv[++i], &options.description, &error)) {
        std::fprintf(stderr, "ZFWAKeys: %s\n", error.c_str());
        return 2;
      }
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
    std::printf("ZFWAKeys: attached to the machine serving %s\n", platform::MachineRoot().c_str());
    std::fflush(stdout);
    const int code = RunService(options);
    zarnfw::DestroyApiSession();
    if (platform::machine::MachineLost()) {
      std::printf("ZFWAKeys: the machine stopped\n");
      return 1;
    }
    return code;
  }

  // A second service on this machine root ends before it boots anything.
  HANDLE probe = CreateMutexW(nullptr, FALSE, pedalservice::ZFWAKeysApp::kMutexName);
  const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
  if (probe) CloseHandle(probe);
  if (another) {
    std::printf("ZFWAKeys: another ZFWAKeys runs on this machine root; typed 0 key events\n");
    return 0;
  }
  std::printf("ZFWAKeys: machine root %s, %zu unit(s)\n", platform::MachineRoot().c_str(),
              options.description.units.size());
  std::fflush(stdout);
  // The package on the machine, as its setup leaves it.
  zarn_package::InstallOnOwnMachine("ZFWAKeys");
  int failures = 0;
  int code = 0;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    if (!NT_SUCCESS(AddSoftwareBus(machine, &softwareBus))) ++failures;
    const bool installed = InstallInterfaceDriver(machine);
    const NTSTATUS loaded = installed ? machine.LoadDriver(kInterfaceDriverServiceName) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(loaded)) {
      std::fprintf(stderr, "ZFWAKeys: the interface driver did not load (0x%08X)\n", static_cast<unsigned>(loaded));
      ++failures;
    }
    buses.Start();
    platform::wdm::SettleKernel();
    const std::vector<uint32_t> plugged = hardware.Apply(options.description);
    platform::wdm::SettleKernel();
    code = RunService(options);
    zarnfw::DestroyApiSession();
    for (uint32_t slot : plugged) hardware.Pull(slot);
    platform::wdm::SettleKernel();
    if (softwareBus) {
      machine.RemoveDevice(softwareBus);
      platform::wdm::SettleKernel();
    }
    if (NT_SUCCESS(loaded)) machine.UnloadDriver(kInterfaceDriverServiceName, nullptr);
    buses.Stop(nullptr);
    if (machine.Driver(u"ZarnBus")) machine.UnloadDriver(u"ZarnBus", nullptr);
  }
  return failures ? 1 : code;
}
