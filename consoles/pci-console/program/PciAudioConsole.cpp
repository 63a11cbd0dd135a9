// ZARN PCI Audio Console on the simulated machine. Where a machine serves
// the machine root already (zarn-machine serve), the console attaches to it
// and runs; otherwise it boots a machine of its own (the card driver, the
// PCI card behind its bridge with its breakout boxes: by default a Pyrrin
// and a Trosk), waits for the boxes to attach and runs. The launch
// arguments after the options are the console's own command line (message
// number, launcher's process id, owner window, title), as a launcher gives
// them.
//
//   zarn-pci-audio-console [--machine <file>] [--capture <png>]
//                          [--quit-after <seconds>] [console arguments]
//
// --quit-after presses Cancel after that many seconds, as a user would;
// --capture saves a picture of the console window just before. A console
// that a launcher starts takes no options: ZARN_PCI_CONSOLE_PRESS ("ok
// <seconds>" or "cancel <seconds>") presses the button for it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "consoles/pci-console/ConsoleShell.h"
#include "consoles/card-program/CardProgram.h"
#include "hardware/MachineDescription.h"
#include "platform/mfc/ansi.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace {

struct Options {
  hardware::MachineDescription description;
  std::string capture;
  double quitAfter = 0;
  int press = IDCANCEL;
  std::string commandLine;
};

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-pci-audio-console [--machine <file>] [--capture <png>] [--quit-after <seconds>] "
               "[console arguments]\n");
  return 2;
}

// Cancel after --quit-after, with a picture of the window first.
Options* gOptions = nullptr;
void CALLBACK QuitTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND console = FindWindowA(pci_console::kDialogClassName, nullptr);
  if (!console) return;
  RECT r{};
  GetWindowRect(console, &r);
  std::printf("zarn-pci-audio-console: the console's window is %dx%d at %d,%d\n", static_cast<int>(r.right - r.left),
              static_cast<int>(r.bottom - r.top), static_cast<int>(r.left), static_cast<int>(r.top));
  if (!gOptions->capture.empty()) {
    if (platform::ui::SaveWindowScreenshot(console, gOptions->capture.c_str()))
      std::printf("zarn-pci-audio-console: the console's picture is in %s\n", gOptions->capture.c_str());
    else
      std::fprintf(stderr, "zarn-pci-audio-console: no picture of the console in %s\n", gOptions->capture.c_str());
  }
  std::printf("zarn-pci-audio-console: pressing %s\n", gOptions->press == IDOK ? "OK" : "Cancel");
  std::fflush(stdout);
  PostMessageW(console, WM_COMMAND, static_cast<WPARAM>(gOptions->press), 0);
}

int RunConsole(Options& options) {
  gOptions = &options;
  if (options.quitAfter > 0)
    SetTimer(nullptr, 0, static_cast<UINT>(options.quitAfter * 1000), &QuitTimer);
  std::vector<char> line(options.commandLine.begin(), options.commandLine.end());
  line.push_back('\0');
  return pci_console::ConsoleWinMain(nullptr, nullptr, line.data(), SW_SHOW);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  hardware::MachineDescription::Parse(card_program::kDefaultMachine, &options.description, &error);
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      if (!hardware::MachineDescription::Load(argv[++i], &options.description, &error)) {
        std::fprintf(stderr, "zarn-pci-audio-console: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--capture" && i + 1 < argc) {
      options.capture = argv[++i];
    } else if (arg == "--quit-after" && i + 1 < argc) {
      char* end = nullptr;
      options.quitAfter = std::strtod(argv[++i], &end);
      if (!end || *end || options.quitAfter <= 0) return Usage();
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      break;
    }
  }
  if (const char* press = std::getenv("ZARN_PCI_CONSOLE_PRESS")) {
    char button[16] = {};
    double after = 0;
    if (std::sscanf(press, "%15s %lf", button, &after) == 2 && after > 0 &&
        (std::strcmp(button, "ok") == 0 || std::strcmp(button, "cancel") == 0)) {
      options.press = std::strcmp(button, "ok") == 0 ? IDOK : IDCANCEL;
      options.quitAfter = after;
    } else {
      std::fprintf(stderr, "zarn-pci-audio-console: ZARN_PCI_CONSOLE_PRESS is \"ok <seconds>\" or \"cancel <seconds>\"\n");
      return 2;
    }
  }
  // The rest is the console's own command line, quoted as it came.
  for (; i < argc; ++i) {
    if (!options.commandLine.empty()) options.commandLine += ' ';
    const bool spaced = std::strchr(argv[i], ' ') != nullptr || !*argv[i];
    options.commandLine += spaced ? "\"" + std::string(argv[i]) + "\"" : std::string(argv[i]);
  }
  platform::ui::EnsureQtWindowSystem();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    // Without a screen the boxes the console shows are said on the error
    // stream, and answered as their first button would be.
    platform::ui::SetMessageBoxHandler([](HWND, const char16_t* text, const char16_t* caption, UINT) {
      std::string said, title;
      for (const char16_t* c = text; c && *c; ++c) said += *c < 0x80 ? static_cast<char>(*c) : '?';
      for (const char16_t* c = caption; c && *c; ++c) title += *c < 0x80 ? static_cast<char>(*c) : '?';
      std::fprintf(stderr, "zarn-pci-audio-console: \"%s\": %s\n", title.c_str(), said.c_str());
      return IDOK;
    });
  }

  return card_program::RunOnCardMachine("zarn-pci-audio-console", options.description, [&] { return RunConsole(options); });
}
