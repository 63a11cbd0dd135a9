// QuorlaMackieConfig: the surface configuration program on the machine's
// registry (its root from ZARN_ROOT). On a serving machine (as the surface
// plug-in starts it, or scripts/run QuorlaMackieConfig) it attaches and
// lists the machine's MIDI ports; it says at start which ports it finds.
// Options for trying it without hardware: --port <name> plugs a simulated
// MIDI interface of that name (an input and an output port; repeatable);
// --quit-after <seconds> closes the dialog as Cancel would. With no
// display it runs offscreen; ZARN_SCREENSHOT keeps pictures of its dialogs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "platform/winmm/virtual_ports.h"
#include "surface/SurfaceList.h"
#include "surface/config/ConfigApp.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: QuorlaMackieConfig [--port <name>]... [--quit-after <seconds>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<platform::winmm::VirtualPortPair>> ports;
  double quitAfter = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      ports.push_back(std::make_unique<platform::winmm::VirtualPortPair>(argv[++i]));
    } else if (arg == "--quit-after" && i + 1 < argc) {
      char* end = nullptr;
      quitAfter = std::strtod(argv[++i], &end);
      if (!end || *end || quitAfter <= 0) return Usage();
    } else {
      return Usage();
    }
  }
  std::printf("QuorlaMackieConfig: machine root %s, %zu MIDI interface(s)\n", platform::MachineRoot().c_str(),
              ports.size());
  if (platform::machine::MidiPortsAreTheMachines())
    std::printf("QuorlaMackieConfig: attached to the machine serving %s\n", platform::MachineRoot().c_str());
  // The ports as the dialog lists them.
  char name[256];
  for (uint32_t i = 0; SurfaceList::MidiInName(i, name, sizeof name); ++i)
    std::printf("QuorlaMackieConfig: MIDI input \"%s\"\n", name);
  for (uint32_t i = 0; SurfaceList::MidiOutName(i, name, sizeof name); ++i)
    std::printf("QuorlaMackieConfig: MIDI output \"%s\"\n", name);
  std::fflush(stdout);
  platform::ui::EnsureQtWindowSystem();
  ConfigApp app;
  std::atomic<bool> ended{false};
  std::thread closer;
  if (quitAfter > 0) {
    closer = std::thread([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(quitAfter);
      while (!ended.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The dialog on top: the settings, or the new-surface choice over them.
      if (!ended.load())
        if (HWND top = GetTopWindow(nullptr)) PostMessageW(top, WM_CLOSE, 0, 0);
    });
  }
  const int code = AfxWinMain(app);
  ended = true;
  if (closer.joinable()) closer.join();
  return code;
}
