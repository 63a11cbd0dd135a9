// ZARN Audio Console on the simulated machine. Where a machine serves the
// machine root already (zarn-machine serve), the console attaches to it and
// runs; otherwise it boots a machine of its own (the software bus, the
// interface driver on Plug and Play and the units of the machine
// description; by default one Tavrikmk3 running its effects mixer), waits
// for the units to be ready and runs. The arguments after the options are
// the console's own command line (message number, launcher's process id,
// launcher's window, a text), as a launcher gives them.
//
//   zarn-audio-console [--machine <file>] [--capture <folder>] [--rate <Hz>]
//                      [--pedal-key] [--quit-after <seconds>]
//                      [console arguments]
//
// What a user would do, done by the program while the console runs:
// --rate chooses that rate in "Sample Rate:" and then opens the first
// interface's tab; --pedal-key ticks "Enable Pedal", opens the Key Selector
// from "Set" of Pedal Down and types CTRL+SHIFT+F5, then from "Set" of
// Pedal Up and types SHIFT+F6, pressing OK each time;
// --quit-after presses OK that many seconds after the console opened.
// --capture keeps pictures of the console in the folder and, when the
// console booted its own machine, each FireWire unit's output capture (WAV).
#include <QtCore/Qt>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/fw/ReadyUnits.h"
#include "consoles/audio-console/Czfwacnsl.h"
#include "consoles/audio-console/CzfwacnslDlg.h"
#include "consoles/audio-console/GeneralPage.h"
#include "consoles/audio-console/KeySelector.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/firewire/FireWireUnit.h"
#include "platform/bus/Buses.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "tools/package/Package.h"
#include "platform/win32/processes.h"

namespace {

using audioconsole::CzfwacnslDlg;
using audioconsole::GeneralPage;

struct Options {
  hardware::MachineDescription description = hardware::MachineDescription::Default(true);
  std::string capture;
  uint32_t rate = 0;
  bool pedalKey = false;
  double quitAfter = 0;
  std::u16string commandLine;
};
Options gOptions;

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-audio-console [--machine <file>] [--capture <folder>] [--rate <Hz>] [--pedal-key] "
               "[--quit-after <seconds>] [console arguments]\n");
  return 2;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string Text(HWND hwnd) {
  WCHAR buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The console window's picture into the capture folder.
void Picture(HWND console, const char* name) {
  if (gOptions.capture.empty()) return;
  const std::string path = gOptions.capture + "/" + name;
  if (platform::ui::SaveWindowScreenshot(console, path.c_str()))
    std::printf("zarn-audio-console: the console's picture is in %s\n", path.c_str());
  else
    std::printf("zarn-audio-console: no picture of the console in %s\n", path.c_str());
}

std::vector<std::u16string> TabNames(HWND tabs) {
  std::vector<std::u16string> names;
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    names.push_back(text);
  }
  return names;
}

// A click in the middle of a control, through the window system.
void ClickOn(HWND console, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(console, &p);
  platform::ui::testing::WindowInput input(console);
  input.Click(p.x, p.y);
  platform::ui::testing::WindowInput::Pump();
}

void ClickTab(HWND console, HWND tabs, int index) {
  RECT r{};
  if (!SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return;
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tabs, &p);
  ScreenToClient(console, &p);
  platform::ui::testing::WindowInput input(console);
  input.Click(p.x, p.y);
  platform::ui::testing::WindowInput::Pump();
}

// The shown pages' labels, in their order on the page (top to bottom).
std::vector<std::u16string> ShownLabels(HWND page) {
  std::vector<std::pair<int, std::u16string>> labels;
  for (HWND child : platform::ui::ChildWindowsOf(page)) {
    WCHAR kind[32] = {};
    GetClassNameW(child, kind, 32);
    if (std::u16string(kind) != u"Static" || !IsWindowVisible(child)) continue;
    const std::u16string text = Text(child);
    if (text.empty() || text.back() != u':') continue;
    RECT r{};
    GetWindowRect(child, &r);
    labels.emplace_back(r.top, text);
  }
  std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::u16string> out;
  for (auto& l : labels) out.push_back(l.second);
  return out;
}

// Chooses the entry of that text in a drop-down list as a user does: the
// list is opened with a click and the entry picked with the keyboard.
bool ChooseEntry(HWND page, HWND combo, const std::u16string& entry) {
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR text[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (entry != text) continue;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return true;
  }
  return false;
}

// What the user does, step by step, on a 100 ms timer while the console
// runs. A step that opens a modal dialog (the key selector) runs inside
// the timer's callback; the timer does nothing meanwhile.
struct Script {
  int step = 0;
  bool busy = false;
  ULONGLONG opened = 0;
};
Script gScript;

void Say(const char* text) {
  std::printf("zarn-audio-console: %s\n", text);
  std::fflush(stdout);
}

void CALLBACK ScriptTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (gScript.busy) return;
  HWND console = FindWindowW(nullptr, CzfwacnslDlg::kCaption);
  if (!console || !IsWindowVisible(console)) return;
  if (!gScript.opened) gScript.opened = GetTickCount64();
  const ULONGLONG since = GetTickCount64() - gScript.opened;
  HWND tabs = GetDlgItem(console, CzfwacnslDlg::kTabs);
  HWND general = nullptr;
  HWND device = nullptr;
  for (HWND child : platform::ui::ChildWindowsOf(tabs)) {
    if (GetDlgItem(child, GeneralPage::kSampleRate)) general = child;
    else device = child;
  }
  gScript.busy = true;
  switch (gScript.step) {
    case 0: {
      if (since < 500) break;
      std::string names;
      for (const std::u16string& name : TabNames(tabs)) names += (names.empty() ? "\"" : ", \"") + Narrow(name) + "\"";
      std::printf("zarn-audio-console: \"%s\" opens with the tabs %s\n", Narrow(Text(console)).c_str(), names.c_str());
      std::printf("zarn-audio-console: the footer reads \"%s\"\n",
                  Narrow(Text(GetDlgItem(console, CzfwacnslDlg::kVersion))).c_str());
      if (general) {
        for (int id : {GeneralPage::kSampleRate, GeneralPage::kBufferSize, GeneralPage::kMasterClock}) {
          HWND combo = GetDlgItem(general, id);
          WCHAR text[128] = {};
          const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
          if (chosen >= 0) SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text));
          std::printf("zarn-audio-console: the General page's combo %d shows \"%s\"\n", id,
                      Narrow(text).c_str());
        }
      }
      std::fflush(stdout);
      Picture(console, "console-general.png");
      ++gScript.step;
      break;
    }
    case 1: {
      if (gOptions.rate && general) {
        HWND combo = GetDlgItem(general, GeneralPage::kSampleRate);
        ClickOn(console, combo);
        const std::string digits = std::to_string(gOptions.rate);
        if (!ChooseEntry(general, combo, std::u16string(digits.begin(), digits.end()))) {
          std::printf("zarn-audio-console: \"Sample Rate:\" has no %u\n", gOptions.rate);
        } else {
          StatusBlock status{};
          std::printf("zarn-audio-console: chose %u in \"Sample Rate:\", the driver runs at %u Hz\n", gOptions.rate,
                      zarnfw::GetSampleRate(&status));
        }
        std::fflush(stdout);
      }
      ++gScript.step;
      break;
    }
    case 2: {
      if (gOptions.rate && TabNames(tabs).size() > 1 && device) {
        ClickTab(console, tabs, 1);
        Pump();
        std::string labels;
        for (const std::u16string& label : ShownLabels(device))
          labels += (labels.empty() ? "\"" : ", \"") + Narrow(label) + "\"";
        std::printf("zarn-audio-console: the tab \"%s\" lists %s\n", Narrow(TabNames(tabs)[1]).c_str(),
                    labels.c_str());
        std::fflush(stdout);
        Picture(console, "console-interface.png");
        ClickTab(console, tabs, 0);
      }
      ++gScript.step;
      break;
    }
    case 3: {
      if (gOptions.pedalKey && general) {
        HWND enable = GetDlgItem(general, GeneralPage::kEnablePedal);
        if (SendMessageW(enable, BM_GETCHECK, 0, 0) != BST_CHECKED) ClickOn(console, enable);
        // Pedal Down: CTRL+SHIFT+F5; Pedal Up: SHIFT+F6.
        struct Combination {
          int setButton;
          int textId;
          int key;
          bool ctrl;
        };
        for (const Combination& c : {Combination{GeneralPage::kSetPedalDown, GeneralPage::kPedalDownText, Qt::Key_F5, true},
                                     Combination{GeneralPage::kSetPedalUp, GeneralPage::kPedalUpText, Qt::Key_F6, false}}) {
          static bool sCtrl = false;
          static int sKey = 0;
          sCtrl = c.ctrl;
          sKey = c.key;
          platform::mfc::SetModalDialogHook([](HWND dialog, WORD id) {
            if (id != audioconsole::KeySelector::kTemplate) return;
            using namespace platform::ui::testing;
            WindowInput input(dialog);
            WindowInput::Pump();
            const unsigned ctrl = sCtrl ? kCtrl : kNoModifiers;
            if (sCtrl) input.KeyDown(Qt::Key_Control, kCtrl);
            input.KeyDown(Qt::Key_Shift, ctrl | kShift);
            input.Key(sKey, nullptr, ctrl | kShift);
            input.KeyUp(Qt::Key_Shift, ctrl);
            if (sCtrl) input.KeyUp(Qt::Key_Control);
            std::printf("zarn-audio-console: the Key Selector shows \"%s\"\n",
                        Narrow(Text(GetDlgItem(dialog, audioconsole::KeySelector::kKeyText))).c_str());
            ClickOn(dialog, GetDlgItem(dialog, IDOK));
          });
          ClickOn(console, GetDlgItem(general, c.setButton));
          platform::mfc::SetModalDialogHook(nullptr);
          std::printf("zarn-audio-console: \"%s\" shows \"%s\"\n",
                      c.textId == GeneralPage::kPedalDownText ? "Pedal Down:" : "Pedal Up:",
                      Narrow(Text(GetDlgItem(general, c.textId))).c_str());
        }
        StatusBlock status{};
        for (uint32_t up : {0u, 1u}) {
          uint32_t keyLParam = 0, packedKey = 0;
          zarnfw::GetPedalKey(&status, up, &keyLParam, &packedKey);
          std::printf("zarn-audio-console: the driver's pedal key %u is packedKey 0x%04X keyLParam 0x%08X, the pedal "
                      "%s\n",
                      up, packedKey, keyLParam, zarnfw::GetPedalEnabled(&status) ? "enabled" : "disabled");
        }
        std::fflush(stdout);
        Picture(console, "console-pedal.png");
      }
      ++gScript.step;
      break;
    }
    case 4: {
      if (gOptions.quitAfter <= 0 || since < gOptions.quitAfter * 1000) break;
      Picture(console, "console.png");
      Say("pressing OK");
      ClickOn(console, GetDlgItem(console, IDOK));
      ++gScript.step;
      break;
    }
    default:
      break;
  }
  gScript.busy = false;
}

// The audio client's events, which it does not need.
void IgnoreEvent(uint64_t, uint32_t, uint32_t, uint32_t) {}

int RunConsole() {
  platform::SetCommandLine(u"zarn-audio-console " + gOptions.commandLine);
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, &ScriptTimer);
  audioconsole::Czfwacnsl app;
  const int code = AfxWinMain(app);
  KillTimer(nullptr, timer);
  std::printf("zarn-audio-console: the console answered %d%s\n", app.Answer(),
              app.Answered() ? " to its launcher" : "");
  std::fflush(stdout);
  return code;
}

// The units start on their own once plugged; the console starts when every
// one is ready, or after five seconds, as a user who starts it a moment
// after switching them on.
void WaitForUnits(size_t plugged) {
  const size_t ready = zarnfw::WaitForReadyUnits(plugged, 5000);
  std::printf("zarn-audio-console: %zu of %zu unit(s) ready\n", ready, plugged);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      std::string error;
      if (!hardware::MachineDescription::Load(argv[++i], &gOptions.description, &error)) {
        std::fprintf(stderr, "zarn-audio-console: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--capture" && i + 1 < argc) {
      gOptions.capture = argv[++i];
    } else if (arg == "--rate" && i + 1 < argc) {
      gOptions.rate = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      if (gOptions.rate == 0) return Usage();
    } else if (arg == "--pedal-key") {
      gOptions.pedalKey = true;
    } else if (arg == "--quit-after" && i + 1 < argc) {
      char* end = nullptr;
      gOptions.quitAfter = std::strtod(argv[++i], &end);
      if (!end || *end || gOptions.quitAfter <= 0) return Usage();
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      break;
    }
  }
  // The rest is the console's own command line, quoted as it came.
  for (; i < argc; ++i) {
    if (!gOptions.commandLine.empty()) gOptions.commandLine += u' ';
    std::u16string word;
    for (const char* c = argv[i]; *c; ++c) word += static_cast<char16_t>(static_cast<unsigned char>(*c));
    const bool spaced = word.empty() || word.find(u' ') != std::u16string::npos;
    gOptions.commandLine += spaced ? u"\"" + word + u"\"" : word;
  }
  if (!gOptions.capture.empty()) std::filesystem::create_directories(gOptions.capture);
  platform::ui::EnsureQtWindowSystem();

  if (platform::machine::AttachToServingMachine()) {
    std::printf("zarn-audio-console: attached to the machine serving %s\n", platform::MachineRoot().c_str());
    std::fflush(stdout);
    const int code = RunConsole();
    zarnfw::DestroyApiSession();
    if (platform::machine::MachineLost()) {
      Say("the machine stopped");
      return 1;
    }
    return code;
  }

  // A second console on this machine root ends before it boots anything,
  // as the console itself would, without an answer.
  HANDLE probe = CreateMutexW(nullptr, FALSE, audioconsole::Czfwacnsl::kMutexName);
  const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
  if (probe) CloseHandle(probe);
  if (another) {
    Say("another console runs on this machine root");
    return 0;
  }
  std::printf("zarn-audio-console: machine root %s, %zu unit(s)\n", platform::MachineRoot().c_str(),
              gOptions.description.units.size());
  // The package on the machine, as its setup leaves it.
  zarn_package::InstallOnOwnMachine("zarn-audio-console");
  int failures = 0;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    if (!NT_SUCCESS(AddSoftwareBus(machine, &softwareBus))) {
      std::fprintf(stderr, "zarn-audio-console: the software bus did not load\n");
      ++failures;
    }
    const bool installed = InstallInterfaceDriver(machine);
    const NTSTATUS loaded = installed ? machine.LoadDriver(kInterfaceDriverServiceName) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(loaded)) {
      std::fprintf(stderr, "zarn-audio-console: the interface driver did not load (0x%08X)\n",
                   static_cast<unsigned>(loaded));
      ++failures;
    }
    buses.Start();
    platform::wdm::SettleKernel();
    const std::vector<uint32_t> units = hardware.Apply(gOptions.description);
    platform::wdm::SettleKernel();
    WaitForUnits(units.size());
    RunConsole();
    if (!gOptions.capture.empty()) {
      // Then an audio program plays for half a second at the rate the
      // console left, so the units' outputs hold something to capture.
      StatusBlock status{};
      const ClientTarget events{clientapi::CallbackWord(&IgnoreEvent), clientapi::ContextWord(&gOptions), 0};
      const uint32_t client = zarnfw::RegisterClient(&status, 1, events);
      if (client && status.code == 0) zarnfw::StartClientAudio(&status, client);
      if (status.code == 0) {
        Sleep(500);
        std::printf("zarn-audio-console: an audio client streamed for 0.5 s at %u Hz\n",
                    zarnfw::GetSampleRate(&status));
      } else {
        std::printf("zarn-audio-console: no audio client streams: %.80s (%u)\n", status.text, status.code);
      }
      StatusBlock done{};
      if (client) zarnfw::StopClientAudio(&done, client);
      if (client) zarnfw::UnregisterClient(&done, client);
      for (uint32_t slot : units) {
        auto unit = hardware.Find(slot);
        if (!unit || unit->Family() != hardware::BusFamily::kFireWire) continue;
        const std::string path = gOptions.capture + "/unit-" + std::to_string(slot) + "-outputs.wav";
        std::string error;
        if (static_cast<hardware::FireWireUnit&>(*unit).WriteCaptureWav(path, &error))
          std::printf("zarn-audio-console: wrote %s\n", path.c_str());
        else
          std::printf("zarn-audio-console: no capture of unit %u: %s\n", slot, error.c_str());
      }
    }
    zarnfw::DestroyApiSession();
    for (uint32_t slot : units) hardware.Pull(slot);
    platform::wdm::SettleKernel();
    if (softwareBus) {
      machine.RemoveDevice(softwareBus);
      platform::wdm::SettleKernel();
    }
    if (NT_SUCCESS(loaded)) machine.UnloadDriver(kInterfaceDriverServiceName, nullptr);
    buses.Stop(nullptr);
    if (machine.Driver(u"ZarnBus")) machine.UnloadDriver(u"ZarnBus", nullptr);
  }
  return failures ? 1 : 0;
}
