// ZARN Video, the video console, on the simulated machine. It attaches to
// the machine that serves the machine root (zarn-machine serve), whose
// package holds the console's skin and the firmware images, or installs
// the package and boots a machine of its own with the FireWire and PCI
// video drivers and the units of the machine description (a FireWire video
// unit with software ID 36 and a Sarvex card by default), and runs the
// console's entry point with the show value. The installed
// "C:\Program Files (x86)\ZARN\Video\ZARN Video.exe" is this program: the
// programs that start the console start it so.
//
//   zarn-video [--machine <file>] [--capture <folder>] [--quit-after <seconds>]
//              [--update-firmware <seconds>] [<show value>]
//
// The program says which windows the console shows (their size, and the
// page a card's window is on) whenever that changes. --capture (or
// ZARN_SCREENSHOT) writes a picture of every open window a second after the
// start, or just before --quit-after ends the program as a user closing its
// windows would. --update-firmware does what a user does with a card that
// runs its firmware updater: after that many seconds it clicks Update in
// the card's window, answers the confirmation with OK, watches the window
// (its message, progress and Close command) until the update ends, and
// then closes the windows. Without a display the console runs on the
// offscreen window system and says so.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "framework/app/Application.h"
#include "framework/app/Timer.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window_system.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "tools/package/Package.h"
#include "videoconsole/app/ConsoleApplication.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/app/FirmwareUpdateWindow.h"
#include "videoconsole/app/PCIConsole.h"
#include "videoconsole/services/LibraryVideoServices.h"

namespace {

const char* const kDefaultMachine =
    "firewire Video product=36 video=1 unique=0x5A524E0000240001\n"
    "pcie Sarvex product=pcivideo model=1 unique=0x5A56000000000001\n";

struct Options {
  std::string machine;
  std::string capture;
  double quitAfter = 0;
  double updateAfter = 0;
  std::u16string showValue;
};

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-video [--machine <file>] [--capture <folder>] [--quit-after <seconds>]\n"
               "                  [--update-firmware <seconds>] [<show value>]\n");
  return 2;
}

// Set while the user confirms a firmware update: the confirmation's box
// is answered OK.
std::atomic<bool> gConfirming{false};

std::string Narrow(const UString& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

Orvanta::ConsoleApplication* App() {
  return dynamic_cast<Orvanta::ConsoleApplication*>(Orvanta::Application::GetApplication());
}

// The page a card's window shows, as the console's page names it.
const char* PageOf(Orvanta::ConsoleWindow& window) {
  auto* card = dynamic_cast<Orvanta::PCIConsole::PCIConsolePanel*>(window.GetPanel());
  if (!card) return nullptr;
  switch (card->GetTabs().GetSelectedTab()) {
    case Orvanta::PCIConsole::PCIConsolePanel::kSetupTab: return "Setup-Page";
    case Orvanta::PCIConsole::PCIConsolePanel::kPlaybackTab: return "Playback-Page";
    case Orvanta::PCIConsole::PCIConsolePanel::kPreviewTab: return "Preview-Page";
    case Orvanta::PCIConsole::PCIConsolePanel::kAudioTab: return "Audio-Page";
  }
  return nullptr;
}

// One line per window of the console: open (its size, place and page) or
// hidden.
std::vector<std::string> WindowLines() {
  std::vector<std::string> lines;
  Orvanta::ConsoleApplication* app = App();
  if (!app) return lines;
  for (size_t i = 0; i < app->GetWindowCount(); ++i) {
    Orvanta::ConsoleWindow& window = app->GetWindow(i);
    char line[512];
    if (window.IsVisible()) {
      RECT outer{}, client{};
      GetWindowRect(window.GetWindow()->GetNativeWindow(), &outer);
      GetClientRect(window.GetWindow()->GetNativeWindow(), &client);
      const char* page = PageOf(window);
      std::snprintf(line, sizeof line, "window \"%s\" %ldx%ld at %ld,%ld%s%s", Narrow(window.GetTitle()).c_str(),
                    static_cast<long>(client.right), static_cast<long>(client.bottom), static_cast<long>(outer.left),
                    static_cast<long>(outer.top), page ? " on the " : "", page ? page : "");
    } else {
      std::snprintf(line, sizeof line, "window \"%s\" hidden", Narrow(window.GetTitle()).c_str());
    }
    lines.push_back(line);
  }
  return lines;
}

// Says which windows the console has open and which are hidden.
void ReportWindows() {
  for (const std::string& line : WindowLines()) std::printf("zarn-video: %s\n", line.c_str());
  std::fflush(stdout);
}

// The windows half a second after the start, and again whenever what the
// console shows changed (another program asked it to show a window or a
// page, a unit came or went).
class WindowReport : public Orvanta::Timer {
 public:
  void TimerFired() override {
    std::vector<std::string> lines = WindowLines();
    if (lines == fLast) return;
    fLast = std::move(lines);
    ReportWindows();
  }

 private:
  std::vector<std::string> fLast;
};

// The firmware update window of the first card that runs its updater.
Orvanta::FirmwareUpdateWindow* FirmwareWindow(HWND* native) {
  Orvanta::ConsoleApplication* app = App();
  if (!app) return nullptr;
  for (size_t i = 0; i < app->GetWindowCount(); ++i)
    if (auto* panel = dynamic_cast<Orvanta::FirmwareUpdateWindow*>(app->GetWindow(i).GetPanel())) {
      if (native) *native = app->GetWindow(i).GetWindow()->GetNativeWindow();
      return panel;
    }
  return nullptr;
}

std::string OneLine(const UString& text) {
  std::string line = Narrow(text);
  for (size_t at; (at = line.find('\n')) != std::string::npos;) line.replace(at, 1, " / ");
  return line;
}

void CloseTheWindows() {
  Orvanta::ConsoleApplication* app = App();
  if (!app) return;
  for (size_t i = 0; i < app->GetWindowCount(); ++i)
    if (Orvanta::Window* w = app->GetWindow(i).GetWindow()) PostMessageW(w->GetNativeWindow(), WM_CLOSE, 0, 0);
}

// What a user does with a card in its firmware updater: clicks Update,
// confirms, and watches the window until the update ends.
class FirmwareUser : public Orvanta::Timer {
 public:
  void TimerFired() override {
    HWND native = nullptr;
    Orvanta::FirmwareUpdateWindow* panel = FirmwareWindow(&native);
    if (!panel) {
      if (!fClicked) {
        std::printf("zarn-video: no card runs its firmware updater\n");
        End();
      }
      return;
    }
    if (!fClicked) {
      fClicked = true;
      Orvanta::FirmwareUpdateWindow::FirmwareUpdateButton& button = panel->GetButton();
      std::printf("zarn-video: the firmware window says: %s\n", OneLine(panel->GetMessage()).c_str());
      if (!button.IsShown()) {
        std::printf("zarn-video: the firmware window offers no update\n");
        End();
        return;
      }
      std::printf("zarn-video: the firmware window offers Update; clicking it\n");
      std::fflush(stdout);
      const Orvanta::Size size = button.GetFrameSize();
      const Orvanta::Point centre = button.ConvertToWindow(Orvanta::Point{size.width / 2, size.height / 2});
      gConfirming = true;
      platform::ui::testing::WindowInput input(native);
      input.Click(static_cast<int>(centre.x), static_cast<int>(centre.y));
      gConfirming = false;
      // From now on the window is watched every tenth of a second.
      Stop();
      SetInterval(0.1);
      Start(false);
      return;
    }
    Watch(*panel, native);
  }

 private:
  void Watch(Orvanta::FirmwareUpdateWindow& panel, HWND native) {
    const std::string message = OneLine(panel.GetMessage());
    if (message != fMessage) std::printf("zarn-video: the firmware window says: %s\n", (fMessage = message).c_str());
    const bool greyed = (GetMenuState(GetSystemMenu(native, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
    if (greyed != fGreyed || !fSeen)
      std::printf("zarn-video: Close is %s\n", (fGreyed = greyed) ? "greyed" : "enabled");
    const int percent = static_cast<int>(std::lround(panel.GetProgressBar().fFraction * 100));
    if (panel.IsUpdating() && percent / 25 != fQuarter) {
      fQuarter = percent / 25;
      std::printf("zarn-video: progress %d%%\n", percent);
    }
    fSeen = true;
    fStarted = fStarted || panel.IsUpdating();
    std::fflush(stdout);
    if (fStarted && !panel.IsUpdating()) {
      std::printf("zarn-video: the firmware update ended\n");
      End();
    } else if (!fStarted && ++fIdleTicks > 20) {
      std::printf("zarn-video: the update did not start\n");
      End();
    }
  }
  void End() {
    std::fflush(stdout);
    Stop();
    CloseTheWindows();
  }

  bool fClicked = false, fSeen = false, fStarted = false, fGreyed = false;
  int fQuarter = -1, fIdleTicks = 0;
  std::string fMessage;
};

// The pictures, then (after --quit-after) the end a user gives the console
// by closing its windows.
class ProgramTimer : public Orvanta::Timer {
 public:
  ProgramTimer(std::string folder, bool quit) : fFolder(std::move(folder)), fQuit(quit) {}
  void TimerFired() override {
    Orvanta::ConsoleApplication* app = App();
    if (!app) return;
    if (!fFolder.empty()) {
      for (size_t i = 0; i < app->GetWindowCount(); ++i) {
        Orvanta::ConsoleWindow& window = app->GetWindow(i);
        if (!window.IsVisible()) continue;
        const std::string path = fFolder + "/zarn-video-" + std::to_string(i + 1) + ".png";
        if (platform::ui::SaveWindowScreenshot(window.GetWindow()->GetNativeWindow(), path.c_str()))
          std::printf("zarn-video: the picture of \"%s\" is in %s\n", Narrow(window.GetTitle()).c_str(), path.c_str());
      }
      std::fflush(stdout);
    }
    if (fQuit) {
      // What other programs opened meanwhile shows here too.
      ReportWindows();
      std::printf("zarn-video: closing the windows\n");
      std::fflush(stdout);
      CloseTheWindows();
    }
  }

 private:
  std::string fFolder;
  bool fQuit;
};

int RunConsole(const Options& options) {
  WindowReport report;
  report.SetInterval(0.5);
  report.Start(false);
  ProgramTimer timer(options.capture, options.quitAfter > 0);
  if (!options.capture.empty() || options.quitAfter > 0) {
    timer.SetInterval(options.quitAfter > 0 ? options.quitAfter : 1.0);
    timer.Start(true);
  }
  FirmwareUser user;
  if (options.updateAfter > 0) {
    user.SetInterval(options.updateAfter);
    user.Start(true);
  }
  return Orvanta::ZarnVideoMain(nullptr, nullptr, options.showValue.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      options.machine = argv[++i];
    } else if (arg == "--capture" && i + 1 < argc) {
      options.capture = argv[++i];
    } else if ((arg == "--quit-after" || arg == "--update-firmware") && i + 1 < argc) {
      char* end = nullptr;
      double& seconds = arg == "--quit-after" ? options.quitAfter : options.updateAfter;
      seconds = std::strtod(argv[++i], &end);
      if (!end || *end || seconds <= 0) return Usage();
    } else if (!arg.empty() && arg[0] != '-' && options.showValue.empty()) {
      for (char c : arg) options.showValue += static_cast<char16_t>(static_cast<unsigned char>(c));
    } else {
      return Usage();
    }
  }
  hardware::MachineDescription description;
  std::string error;
  const bool loaded = options.machine.empty()
                          ? hardware::MachineDescription::Parse(kDefaultMachine, &description, &error)
                          : hardware::MachineDescription::Load(options.machine, &description, &error);
  if (!loaded) {
    std::fprintf(stderr, "zarn-video: %s\n", error.c_str());
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
  if (noDisplay && !std::getenv("QT_QPA_PLATFORM"))
    std::printf("zarn-video: no display: the console runs offscreen%s\n",
                options.capture.empty() ? " (--capture <folder> keeps pictures of its windows)" : "");
  // Without a display nobody answers a box: it is written out, and one that
  // asks (Retry or Cancel, OK or Cancel) is answered Cancel, so an unwatched
  // console neither changes a device nor asks again and again. The
  // confirmation of a firmware update that --update-firmware asked for is
  // answered OK, on a display too.
  if (noDisplay || options.updateAfter > 0)
    platform::ui::SetMessageBoxHandler([](HWND, const char16_t* text, const char16_t* caption, UINT type) {
      const bool confirm = gConfirming.load() && (type & 0xF) == MB_OKCANCEL;
      std::printf("zarn-video: box \"%s\": %s%s\n", Narrow(UString(caption)).c_str(), Narrow(UString(text)).c_str(),
                  confirm ? " (answered OK)" : "");
      std::fflush(stdout);
      return confirm || (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    });
  if (options.capture.empty())
    if (const char* shots = std::getenv("ZARN_SCREENSHOT"); shots && *shots) options.capture = shots;
  if (!options.capture.empty()) std::filesystem::create_directories(options.capture);

  if (platform::machine::AttachToServingMachine()) {
    std::printf("zarn-video: attached to the machine serving %s\n", platform::MachineRoot().c_str());
    std::fflush(stdout);
    const int result = RunConsole(options);
    Orvanta::LibraryVideoServices::CloseDriverClients();
    std::printf("zarn-video: ended\n");
    return result;
  }

  std::printf("zarn-video: machine root %s, %zu unit(s)\n", platform::MachineRoot().c_str(), description.units.size());
  // The package on the machine, as its setup leaves it: the console's skin,
  // the cards' firmware images, the programs it starts.
  zarn_package::InstallOnOwnMachine("zarn-video");
  int result = 1;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    pcivideo::InstallPCIVideoDriver(machine);
    const bool booted = NT_SUCCESS(AddSoftwareBus(machine, &softwareBus)) && InstallFWVideoDriver(machine) &&
                        NT_SUCCESS(machine.LoadDriver(kFWVideoServiceName)) && NT_SUCCESS(buses.Start());
    platform::wdm::SettleKernel();
    if (!booted) {
      std::fprintf(stderr, "zarn-video: the machine did not boot\n");
      return 1;
    }
    const std::vector<uint32_t> slots = hardware.Apply(description);
    // The units' drivers start before the console looks for them, as on a
    // machine that has booted: the buses and the kernel work until every
    // video unit of the description has its service (two seconds at most).
    size_t expected = 0;
    for (const auto& unit : description.units) expected += (unit.video ? 1 : 0) + (unit.pciVideo ? 1 : 0);
    size_t found = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      buses.SettlePci();
      buses.Settle1394();
      platform::wdm::SettleKernel();
      Orvanta::LibraryVideoServices services;
      found = static_cast<size_t>(services.GetNumServices());
      if (found >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (found < expected)
      std::printf("zarn-video: %zu of the %zu video units started\n", found, expected);
    std::fflush(stdout);
    result = RunConsole(options);
    Orvanta::LibraryVideoServices::CloseDriverClients();
    for (uint32_t slot : slots) hardware.Pull(slot);
    platform::wdm::SettleKernel();
    std::string left;
    buses.Stop(&left);
  }
  std::printf("zarn-video: ended\n");
  return result;
}
