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

#include "consoles/card-program/CardProgram.h"
#include "consoles/smpte-console/console/SMPTEApp.h"
#include "consoles/smpte-console/console/SMPTEApplet.h"
#include "hardware/MachineDescription.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kName = "zarn-pci-smpte-console";
struct Options {
  hardware::MachineDescription description;
  std::string capture;
  double quitAfter = 0;
};

int Usage() {
  std::fprintf(stderr, "usage: %s [--machine <file>] [--capture <png>] [--quit-after <seconds>]\n", kName);
  return 2;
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
  hardware::MachineDescription::Parse(card_program::kDefaultMachine, &options.description, &error);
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

  return card_program::RunOnCardMachine(kName, options.description, [&] { return RunConsole(options); });
}
