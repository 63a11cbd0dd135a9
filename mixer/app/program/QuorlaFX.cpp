// Quorla FX, the mixer console, on the simulated machine. It boots the
// machine in its own process (the software bus, the interface driver on
// Plug and Play, the units of the machine description; by default one
// FireWire Tavrikmk3 running its effects mixer, with sine inputs, and a PCI
// card behind its bridge, started by the card driver, whose model and rate
// it prints), runs the console's WinMain, and then pulls the units and
// shuts the machine down. Where a machine serves the machine root already
// (zarn-machine serve), the console attaches to it instead and only runs
// its WinMain. A machine of its own gets the package first, as its setup
// installs it (the console's resources, its control-surface plug-in and
// the stream drivers among them); a served machine has it already. The
// installed "C:\Program Files (x86)\ZARN\Audio\Quorla FX.exe" is this
// program: the USB family's stream driver starts the console so, with
// its own command line.
//
//   quorla-fx [--machine <file>] [--capture <folder>] [--quit-after <seconds>]
//             [--raise-fader <seconds>] [console arguments]
//
// --capture writes a screenshot of the active window once a second while
// the console runs and each unit's output capture (WAV) at the end;
// --quit-after chooses File > Quit after that many seconds, as a user
// would; --raise-fader drags, that many seconds after the start, the first
// input strip's fader of the console in front up with the mouse, as a user
// would (the older consoles: a unit's mixer holds its faders at -inf until
// someone raises them), and says where that strip's meter is in the window.
// Without a display the console runs on the offscreen window system
// and says so.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/fw/ReadyUnits.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "framework/app/ChainOfCommand.h"
#include "framework/app/Timer.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/surfaces/MackieSurface.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaApp.h"
#include "mixer/console/ConsoleUILegacy.h"
#include "mixer/console/InputsUILegacy.h"
#include "mixer/console/MixUILegacy.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/app/Main.h"
#include "mixer/app/program/ControlSurfaceSetup.h"
#include "platform/bus/Buses.h"
#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "tools/package/Package.h"

namespace {

// The PCI card and its bridge are not the interface driver's units.
bool IsPciCardOrBridge(const hardware::Unit& unit) {
  return dynamic_cast<const hardware::PciKqrCard*>(&unit) || unit.Name() == hardware::kPciBridgeUnitName;
}

// The card driver's card, through the card's client library: its model
// name and sample rate, or why there is none.
void PrintCard() {
  StatusBlock status{};
  WCHAR model[32] = {};
  zarn::GetCardModelName(&status, model, sizeof model);
  if (status.code != 0) {
    std::printf("quorla-fx: the PCI card does not answer (error %u)\n", status.code);
    return;
  }
  std::string name;
  for (const WCHAR* c = model; *c && c < model + 32; ++c) name += *c < 0x80 ? static_cast<char>(*c) : '?';
  StatusBlock rateStatus{};
  const uint32_t rate = zarn::GetSampleRate(&rateStatus);
  std::printf("quorla-fx: PCI card %s, rate %u Hz\n", name.c_str(), rateStatus.code == 0 ? rate : 0);
}

struct Options {
  hardware::MachineDescription description = hardware::MachineDescription::MainJob();
  std::string capture;
  double quitAfter = 0;
  double raiseFader = 0;
  bool defaultMachine = true;
  // The console's own command line, as a launcher gives it.
  std::u16string commandLine;
};

int Usage() {
  std::fprintf(stderr,
               "usage: quorla-fx [--machine <file>] [--capture <folder>] [--quit-after <seconds>] [--raise-fader <seconds>] "
               "[console arguments]\n");
  return 2;
}

// File > Quit after a time, through the chain of command as the menu sends it.
class QuitTimer : public Orvanta::Timer {
 public:
  void TimerFired() override {
    std::printf("quorla-fx: choosing File > Quit\n");
    std::fflush(stdout);
    if (!Orvanta::ChainOfCommand::Instance().HandleCommand(Orvanta::CommandRecord{kMenuFile, 11}))
      PostQuitMessage(0);
  }
};

// Screenshots taken so far (--capture).
int gScreenshots = 0;

// The mouse on the console in front: the first input strip's fader of mix 1
// dragged up from its cap, as a user drags it, once the console has run
// `after` seconds (counted from its first tick in the message loop, not from
// the start, which waits for the units).
class RaiseFaderTimer : public Orvanta::Timer {
 public:
  explicit RaiseFaderTimer(double after) : fAfter(after) {}
  void TimerFired() override {
    auto* app = dynamic_cast<QuorlaApp*>(Orvanta::Application::GetApplication());
    DeviceController* controller = app && app->GetDeviceList() ? app->GetDeviceList()->GetActive() : nullptr;
    auto* console = controller ? dynamic_cast<ConsoleUILegacy*>(controller->GetConsoleUI()) : nullptr;
    auto* manager = controller ? dynamic_cast<WindowManagerWithAnalysisWindows*>(controller->GetWindowManager()) : nullptr;
    // The time runs from the first tick that finds the console's window up.
    const auto now = std::chrono::steady_clock::now();
    if (!fRunning) {
      if (controller && !console) ++fOtherTicks;
      if (!console && fOtherTicks < 50) return;
      fRunning = true;
      fStart = now;
    }
    if (now - fStart < std::chrono::duration<double>(fAfter)) return;
    Stop();
    if (!console || !console->Inputs() || !manager || !manager->ConsoleFrame()) {
      std::printf("quorla-fx: no strip fader to raise on the console in front\n");
      std::fflush(stdout);
      return;
    }
    MixUILegacy& column = console->Inputs()->MixColumn(0);
    FaderView& fader = *column.fFader;
    const Orvanta::Point o = fader.ConvertToWindow(Orvanta::Point{0, 0});
    const int x = static_cast<int>(o.x) + static_cast<int>(fader.GetFrame().width / 2);
    const int y = static_cast<int>(o.y) + FaderCapTop(fader.GetPosition()) + 6;
    // The drag pumps messages, so a screenshot may come in the middle of it:
    // those before it are the fader's down position.
    const int shotsBefore = gScreenshots;
    platform::ui::testing::WindowInput input(manager->ConsoleFrame()->GetNativeWindow());
    input.Drag(x, y, x, y - 150, 10);
    const Orvanta::Point m = column.fMeter->ConvertToWindow(Orvanta::Point{0, 0});
    const Orvanta::Rect r = column.fMeter->GetFrame();
    std::printf("quorla-fx: dragged the first strip's fader up from %d,%d (now %.2f) after %d screenshot(s); its meter is at "
                "%d,%d size %dx%d\n",
                x, y, fader.GetPosition(), shotsBefore, static_cast<int>(m.x), static_cast<int>(m.y), static_cast<int>(r.width),
                static_cast<int>(r.height));
    std::fflush(stdout);
  }

 private:
  double fAfter;
  bool fRunning = false;
  int fOtherTicks = 0;
  std::chrono::steady_clock::time_point fStart;
};

// A screenshot of the active window once a second.
class CaptureTimer : public Orvanta::Timer {
 public:
  explicit CaptureTimer(std::string folder) : fFolder(std::move(folder)) {}
  void TimerFired() override {
    HWND window = GetActiveWindow();
    if (!window) window = GetForegroundWindow();
    if (!window) return;
    char name[64];
    std::snprintf(name, sizeof name, "/console-%03d.png", fCount);
    if (!platform::ui::SaveWindowScreenshot(window, (fFolder + name).c_str())) return;
    // The title, which the offscreen screenshots do not show, whenever
    // another window is the active one (the units' windows open in the
    // order their units became ready).
    WCHAR title[256] = {};
    GetWindowTextW(window, title, 256);
    std::string text;
    for (const WCHAR* p = title; *p; ++p) text += *p < 0x80 ? static_cast<char>(*p) : '?';
    if (fCount == 0 || text != fTitle) {
      std::printf("quorla-fx: screenshots of the window \"%s\" in %s\n", text.c_str(), fFolder.c_str());
      std::fflush(stdout);
      fTitle = text;
    }
    ++fCount;
    gScreenshots = fCount;
  }

 private:
  std::string fFolder;
  std::string fTitle;
  int fCount = 0;
};

// The console's WinMain, with File > Quit chosen after --quit-after and a
// screenshot a second into --capture.
void RunConsole(double quitAfter, double raiseFader, const std::string& capture, const std::u16string& commandLine) {
  QuitTimer quit;
  CaptureTimer shots(capture);
  RaiseFaderTimer raise(raiseFader);
  if (raiseFader > 0) {
    raise.SetInterval(0.1);
    raise.Start(false);
  }
  if (quitAfter > 0) {
    quit.SetInterval(quitAfter);
    quit.Start(true);
  }
  if (!capture.empty()) {
    shots.SetInterval(1.0);
    shots.Start(false);
  }
  if (!commandLine.empty()) {
    std::string said;
    for (char16_t c : commandLine) said += c < 0x80 ? static_cast<char>(c) : '?';
    std::printf("quorla-fx: started with \"%s\"\n", said.c_str());
    std::fflush(stdout);
  }
  WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}

// The units start on their own after they are plugged (a bus reset, the
// first exchange with the unit): the console starts once every plugged unit
// the interface driver serves is ready, or after three seconds, as a user
// who starts the console a moment after plugging in.
void WaitForUnits(size_t plugged) {
  if (plugged == 0) return;
  const size_t ready = zarnfw::WaitForReadyUnits(plugged, 3000);
  if (ready < plugged) std::printf("quorla-fx: %zu of %zu unit(s) ready\n", ready, plugged);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      std::string error;
      if (!hardware::MachineDescription::Load(argv[++i], &options.description, &error)) {
        std::fprintf(stderr, "quorla-fx: %s\n", error.c_str());
        return 2;
      }
      options.defaultMachine = false;
    } else if (arg == "--capture" && i + 1 < argc) {
      options.capture = argv[++i];
    } else if (arg == "--quit-after" && i + 1 < argc) {
      char* end = nullptr;
      options.quitAfter = std::strtod(argv[++i], &end);
      if (!end || *end || options.quitAfter <= 0) return Usage();
    } else if (arg == "--raise-fader" && i + 1 < argc) {
      char* end = nullptr;
      options.raiseFader = std::strtod(argv[++i], &end);
      if (!end || *end || options.raiseFader <= 0) return Usage();
    } else if (arg.empty() || arg[0] != '-') {
      // The rest is the console's own command line, quoted as it came.
      for (; i < argc; ++i) {
        if (!options.commandLine.empty()) options.commandLine += u' ';
        const bool spaced = std::strchr(argv[i], ' ') != nullptr || !*argv[i];
        if (spaced) options.commandLine += u'"';
        for (const char* c = argv[i]; *c; ++c) options.commandLine += static_cast<char16_t>(static_cast<unsigned char>(*c));
        if (spaced) options.commandLine += u'"';
      }
    } else {
      return Usage();
    }
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platformName = std::getenv("QT_QPA_PLATFORM");
  if ((!display || !*display) && (!wayland || !*wayland) && !platformName)
    std::printf("quorla-fx: no display: the console runs offscreen%s\n",
                options.capture.empty() ? " (--capture <folder> keeps screenshots)" : "");
  std::printf("quorla-fx: machine root %s, %zu unit(s)\n", platform::MachineRoot().c_str(),
              options.description.units.size());
  if (!options.capture.empty()) std::filesystem::create_directories(options.capture);

  // A machine that serves the machine root (zarn-machine serve, as
  // scripts/run starts it) is the console's: it attaches and boots none.
  if (platform::machine::AttachToServingMachine()) {
    std::printf("quorla-fx: attached to the machine serving %s\n", platform::MachineRoot().c_str());
    PrintCard();
    // The control-surface plug-in is installed beside the console; a
    // Mackie Control of the machine (the served default machine has one)
    // follows the console.
    if (control_surface_setup::ConfigureDefaultSurface()) {
      control_surface_setup::EnableForUnits();
      std::printf("quorla-fx: the machine's Mackie Control on MIDI port \"%s\"\n",
                  control_surface_setup::kDefaultSurfacePort);
    }
    // The units are the machine's: it writes their output captures.
    if (!options.capture.empty())
      std::printf("quorla-fx: the units' output captures are the machine's (zarn-machine serve --capture <folder> "
                  "writes them when it stops)\n");
    std::fflush(stdout);
    RunConsole(options.quitAfter, options.raiseFader, options.capture, options.commandLine);
    zarn::DestroyApiSession();
    if (platform::machine::MachineLost()) {
      std::printf("quorla-fx: the machine stopped\n");
      return 1;
    }
    return 0;
  }

  // The package on the machine, as its setup leaves it: the console's
  // pictures, texts and OSC layouts, its control-surface plug-in and the
  // configuration program beside it, the stream drivers, the programs it
  // starts.
  zarn_package::InstallOnOwnMachine("quorla-fx");

  int failures = 0;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    if (!NT_SUCCESS(AddSoftwareBus(machine, &softwareBus))) {
      std::fprintf(stderr, "quorla-fx: the software bus did not load\n");
      ++failures;
    }
    const bool installed = InstallInterfaceDriver(machine);
    const NTSTATUS loaded = installed ? machine.LoadDriver(kInterfaceDriverServiceName) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(loaded)) {
      std::fprintf(stderr, "quorla-fx: the interface driver did not load (0x%08X)\n", static_cast<unsigned>(loaded));
      ++failures;
    }
    // The FireWire video driver serves the video interfaces' units.
    const NTSTATUS videoLoaded =
        InstallFWVideoDriver(machine) ? machine.LoadDriver(kFWVideoServiceName) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(videoLoaded)) {
      std::fprintf(stderr, "quorla-fx: the video driver did not load (0x%08X)\n", static_cast<unsigned>(videoLoaded));
      ++failures;
    }
    // The USB interfaces' service host, outside the package, serves the
    // family's units.
    hardware::PennaplexServiceHost::Install(machine, hardware, buses);
    const NTSTATUS serviceHostLoaded = machine.LoadDriver(hardware::PennaplexServiceHost::kServiceName);
    buses.Start();
    platform::wdm::SettleKernel();
    // The card driver loads when Plug and Play finds a card it serves.
    if (!sl::InstallSLDriver(machine)) {
      std::fprintf(stderr, "quorla-fx: the card driver did not install\n");
      ++failures;
    }
    const std::vector<uint32_t> slots = hardware.Apply(options.description);
    platform::wdm::SettleKernel();
    // Neither the PCI card and its bridge nor video units are the interface
    // driver's units: the console waits for the others.
    size_t interfaceUnits = 0, videoUnits = 0, videoServed = 0;
    bool card = false;
    for (uint32_t slot : slots) {
      auto unit = hardware.Find(slot);
      if (!unit) continue;
      card = card || dynamic_cast<const hardware::PciKqrCard*>(unit.get());
      if (IsPciCardOrBridge(*unit) || std::dynamic_pointer_cast<hardware::PennaplexUnit>(unit)) continue;
      if (!std::dynamic_pointer_cast<hardware::FwVideoUnit>(unit)) {
        ++interfaceUnits;
        continue;
      }
      ++videoUnits;
      platform::wdm::Machine::DeviceInfo info;
      PDEVICE_OBJECT pdo = buses.ChildOf(slot);
      if (pdo && machine.Describe(pdo, &info) && info.started && info.service == kFWVideoServiceName) ++videoServed;
    }
    if (videoUnits) std::printf("quorla-fx: ZARNFWVideo serves %zu of %zu video unit(s)\n", videoServed, videoUnits);
    WaitForUnits(interfaceUnits);
    if (card) PrintCard();

    // The control-surface plug-in is installed beside the console; the
    // default machine also has a Mackie Control that follows the console.
    std::unique_ptr<hardware::MackieSurface> surface;
    if (options.defaultMachine) {
      surface = control_surface_setup::AddDefaultSurface();
      control_surface_setup::EnableForUnits();
      std::printf("quorla-fx: a Mackie Control on MIDI port \"%s\"\n", control_surface_setup::kDefaultSurfacePort);
    }

    // A console that does not end within half a minute of its quit time is
    // stuck: it ends with status 3 instead of hanging whoever ran it.
    std::atomic<bool> ended{false};
    std::thread watchdog;
    if (options.quitAfter > 0) {
      watchdog = std::thread([&ended, limit = options.quitAfter + 30.0] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!ended.load() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ended.load()) return;
        std::fprintf(stderr, "quorla-fx: the console did not end within 30 s of --quit-after\n");
        std::_Exit(3);
      });
    }
    RunConsole(options.quitAfter, options.raiseFader, options.capture, options.commandLine);
    ended = true;
    if (watchdog.joinable()) watchdog.join();
    if (surface) {
      // What the surface showed while the console ran (it is blanked when
      // the console lets it go): its last display text and its fader moves.
      std::string shown;
      size_t faders = 0;
      for (const std::vector<uint8_t>& message : surface->Received()) {
        if (!message.empty() && (message[0] & 0xF0) == 0xE0) ++faders;
        if (message.size() < 9 || message[0] != 0xF0 || message[4] != 0x14 || message[5] != 0x12) continue;
        std::string text(message.begin() + 7, message.end() - 1);
        for (char& c : text)
          if (c < 0x20 || c > 0x7E) c = ' ';
        if (text.find_first_not_of(' ') != std::string::npos) shown = text;
      }
      std::printf("quorla-fx: the Mackie Control took %zu message(s), %zu fader move(s), last text \"%s\"\n",
                  surface->Received().size(), faders, shown.c_str());
    }

    if (!options.capture.empty()) {
      for (uint32_t slot : slots) {
        auto unit = hardware.Find(slot);
        if (!unit || unit->Family() != hardware::BusFamily::kFireWire) continue;
        const std::string path = options.capture + "/unit-" + std::to_string(slot) + "-outputs.wav";
        std::string error;
        if (static_cast<hardware::FireWireUnit&>(*unit).WriteCaptureWav(path, &error))
          std::printf("quorla-fx: wrote %s\n", path.c_str());
        else
          std::printf("quorla-fx: no capture of unit %u: %s\n", slot, error.c_str());
      }
    }
    zarn::DestroyApiSession();
    // The host client lets its device go before the machine does.
    PXUserServiceHost::Instance().Close();
    for (uint32_t slot : slots) hardware.Pull(slot);
    platform::wdm::SettleKernel();
    if (softwareBus) {
      machine.RemoveDevice(softwareBus);
      platform::wdm::SettleKernel();
    }
    if (NT_SUCCESS(videoLoaded)) machine.UnloadDriver(kFWVideoServiceName, nullptr);
    if (NT_SUCCESS(serviceHostLoaded)) machine.UnloadDriver(hardware::PennaplexServiceHost::kServiceName, nullptr);
    if (NT_SUCCESS(loaded)) machine.UnloadDriver(kInterfaceDriverServiceName, nullptr);
    if (machine.Driver(sl::kServiceName)) machine.UnloadDriver(sl::kServiceName, nullptr);
    buses.Stop(nullptr);
    if (machine.Driver(u"ZarnBus")) machine.UnloadDriver(u"ZarnBus", nullptr);
  }
  return failures ? 1 : 0;
}
