// Brennaford, the MIDI and sync console, on the simulated machine. It
// boots the machine in its own process: the software bus, the
// USB MIDI driver zarnusb64 and the MIDI port driver ZarnMidi64, and on the
// USB bus the interfaces of a machine description (one MIDI Ferrow XT when
// none is given). WINMM then lists the ports ZarnMidi64 names, and the
// console finds and talks to each interface through the drivers. The
// synchroniser sits on the port pair that the first entry of the user's
// synchroniser list names ("Chronvale DQV Port 1" when there is none). It
// installs the console's skin into the machine and runs the console's
// entry point.
//
//   brennaford [--machine <file> | --interfaces <models>] [--no-synchroniser]
//              [--capture <folder>] [--quit-after <seconds>]
//
// --machine takes a machine description (its usb lines of products 0x202,
// 0x203 and 0x204 are the AV, XT and Micro models); --interfaces takes
// comma-separated models: av (MIDI Chronvale AV), xt (MIDI Ferrow XT),
// micro (Micro Ferrow), or none.
// --capture (or ZARN_SCREENSHOT) writes a picture of every open window
// once each shows its interface's time (at most ten seconds after the
// start, and before a --quit-after ends the program as a user closing it
// would). Without a display the console runs on the
// offscreen window system and says so.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/Timer.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/bus/include/ChildBus.h"
#include "drivers/midi/include/UsbMidi.h"
#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/usb/UsbMidiDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/midiinterface/MultiportIdentity.h"
#include "hardware/usbmidi/UsbMidiUnit.h"
#include "hardware/synchroniser/Synchroniser.h"
#include "midiconsole/model/SynchroniserList.h"
#include "midiconsole/console/BrennafordApp.h"
#include "midiconsole/console/DeviceDlg.h"
#include "platform/bus/Buses.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "tools/package/Package.h"
#include "platform/win32/sync.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"

namespace {

struct Options {
  std::vector<uint32_t> models{5};
  // The machine description the interfaces come from (--machine);
  // without one the models' usb lines.
  hardware::MachineDescription description;
  bool haveDescription = false;
  bool synchroniser = true;
  std::string capture;
  double quitAfter = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: brennaford [--machine <file> | --interfaces av,xt,micro|none] [--no-synchroniser] "
               "[--capture <folder>] [--quit-after <seconds>]\n");
  return 2;
}

// The console's interfaces among a description's units; the others are
// not the console's and are named as left out.
std::vector<uint32_t> ModelsOf(const hardware::MachineDescription& description) {
  std::vector<uint32_t> models;
  for (const hardware::UnitDescription& unit : description.units) {
    uint32_t model = 0;
    if (unit.family == hardware::BusFamily::kUsb) {
      if (unit.product == hardware::UsbMidiUnit::kProductAv) model = 3;
      if (unit.product == hardware::UsbMidiUnit::kProductXt) model = 5;
      if (unit.product == hardware::UsbMidiUnit::kProductMicro) model = 6;
    }
    if (model)
      models.push_back(model);
    else
      std::printf("brennaford: %s is no multiport MIDI interface of the console: left out\n", unit.name.c_str());
  }
  return models;
}

bool ParseModels(const std::string& text, std::vector<uint32_t>* models) {
  models->clear();
  if (text == "none") return true;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word == "av")
      models->push_back(3);
    else if (word == "xt")
      models->push_back(5);
    else if (word == "micro")
      models->push_back(6);
    else
      return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

std::string Narrow(const UString& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The port pair of the first synchroniser the user entered, else the
// simulated box's own.
std::string SynchroniserPortName() {
  try {
    // A damaged list (kept aside by the read): the box keeps its own name.
    const Orvanta::FileSpecification file(
        Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
        u"DQV.xml");
    if (auto root = ReadSynchroniserList(file); root && root->GetItemCount() > 0)
      if (auto entry = std::dynamic_pointer_cast<Orvanta::ContainerItem>(root->GetItem(0))) {
        const std::string in = Narrow(entry->GetUStringValue(u"in"));
        if (!in.empty() && in == Narrow(entry->GetUStringValue(u"out"))) return in;
      }
  } catch (...) {
    // The folders cannot be made: the box keeps its own name.
  }
  return hardware::synchroniser::Synchroniser::kDefaultPortName;
}

// A picture of every visible window of the console once each counter
// shows the time its interface sent (a second after the start at the
// soonest, ten at the latest: an interface that sends no time is shown as
// it stands), then (after --quit-after) the end a user gives it by closing
// the windows. It looks four times a second.
class ProgramTimer : public Orvanta::Timer {
 public:
  ProgramTimer(std::string folder, double quitAfter)
      : fFolder(std::move(folder)), fQuitAfter(quitAfter), fStart(GetTickCount64()) {}
  void TimerFired() override {
    auto* app = dynamic_cast<Orvanta::BrennafordApp*>(Orvanta::Application::GetApplication());
    if (!app || fQuit) return;
    const double elapsed = static_cast<double>(GetTickCount64() - fStart) / 1000.0;
    if (!fFolder.empty() && !fShot) {
      bool timed = true;
      for (size_t i = 0; i < app->GetDeviceCount(); ++i) {
        Orvanta::DeviceDlg& device = app->GetDevice(i);
        if (!device.GetWindow()) continue;
        const SYNCCOUNT time = device.Transport().Counter().GetTime();
        timed = timed && (time.hours || time.minutes || time.seconds || time.frames);
      }
      if (elapsed < 1.0 || (!timed && elapsed < 10.0)) return;
      fShot = true;
      for (size_t i = 0; i < app->GetDeviceCount(); ++i) {
        Orvanta::DeviceDlg& device = app->GetDevice(i);
        if (!device.GetWindow()) continue;
        const std::string path = fFolder + "/brennaford-" + std::to_string(i + 1) + ".png";
        if (platform::ui::SaveWindowScreenshot(device.GetWindow()->GetNativeWindow(), path.c_str())) {
          const SYNCCOUNT time = device.Transport().Counter().GetTime();
          std::printf("brennaford: the window \"%s\" is in %s, its counter at %02d:%02d:%02d:%02d\n",
                      Narrow(device.GetTitle()).c_str(), path.c_str(), time.hours, time.minutes, time.seconds,
                      time.frames);
        }
      }
      if (app->GetSetup().IsWindowShown()) {
        const std::string path = fFolder + "/brennaford-setup.png";
        if (platform::ui::SaveWindowScreenshot(app->GetSetup().GetWindow()->GetNativeWindow(), path.c_str()))
          std::printf("brennaford: the window \"Digital Chronvale Configuration\" is in %s\n", path.c_str());
      }
      std::fflush(stdout);
    }
    if (fQuitAfter > 0 && elapsed >= fQuitAfter && (fFolder.empty() || fShot)) {
      fQuit = true;
      std::printf("brennaford: closing the windows\n");
      std::fflush(stdout);
      for (size_t i = 0; i < app->GetDeviceCount(); ++i) app->GetDevice(i).Show(false);
      app->GetSetup().Hide();
    }
  }

 private:
  std::string fFolder;
  double fQuitAfter;
  ULONGLONG fStart;
  bool fShot = false;
  bool fQuit = false;
};

class Windows : public Orvanta::Timer {
 public:
  void TimerFired() override {
    auto* app = dynamic_cast<Orvanta::BrennafordApp*>(Orvanta::Application::GetApplication());
    if (!app || fTold) return;
    fTold = true;
    for (size_t i = 0; i < app->GetDeviceCount(); ++i)
      std::printf("brennaford: window \"%s\"\n", Narrow(app->GetDevice(i).GetTitle()).c_str());
    if (app->GetSetup().IsWindowShown()) std::printf("brennaford: window \"Digital Chronvale Configuration\"\n");
    std::fflush(stdout);
  }

 private:
  bool fTold = false;
};

// The console's interfaces of a model list as usb lines of a machine
// description, read as a description file is (each unit's unique id from
// its line).
hardware::MachineDescription DescriptionOf(const std::vector<uint32_t>& models) {
  std::string text;
  std::map<uint32_t, int> perModel;
  for (uint32_t model : models) {
    const int n = ++perModel[model];
    const std::string number = n > 1 ? std::to_string(n) : "";
    if (model == 3)
      text += "usb MIDIChronvaleAV" + number + " product=0x202\n";
    else if (model == 6)
      text += "usb MicroFerrow" + number + " product=0x204\n";
    else
      text += "usb MIDIFerrowXT" + number + " product=0x203\n";
  }
  hardware::MachineDescription description;
  std::string error;
  if (!hardware::MachineDescription::Parse(text, &description, &error))
    std::fprintf(stderr, "brennaford: %s\n", error.c_str());
  return description;
}

std::vector<std::string> OutputNames() {
  std::vector<std::string> names;
  const UINT n = midiOutGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR) names.push_back(caps.szPname);
  }
  return names;
}

// The software bus reports its new children in a batch, a moment after
// the interfaces arrive: the console starts once WINMM lists the
// all-cables port of every interface, or after ten seconds, as a user who
// starts it a moment after plugging them in.
void WaitForPorts(const std::vector<std::shared_ptr<hardware::UsbMidiUnit>>& units) {
  std::map<std::string, size_t> expected;
  for (const auto& unit : units) ++expected[hardware::midiinterface::PortNameOf(unit->GetProfile().id.model)];
  const ULONGLONG end = GetTickCount64() + 10000;
  for (;;) {
    const std::vector<std::string> names = OutputNames();
    bool all = true;
    for (const auto& [name, count] : expected) {
      size_t found = 0;
      for (const std::string& port : names) found += port.find(name) != std::string::npos;
      all = all && found >= count;
    }
    if (all || GetTickCount64() > end) {
      for (const auto& unit : units) {
        const std::string port = hardware::midiinterface::PortNameOf(unit->GetProfile().id.model);
        bool listed = false;
        for (const std::string& name : names) listed = listed || name.find(port) != std::string::npos;
        std::printf("brennaford: %s on the USB bus, %s \"%s\" through zarnusb64 and ZarnMidi64\n",
                    unit->Name().c_str(), listed ? "WINMM lists" : "WINMM does not list", port.c_str());
      }
      return;
    }
    Sleep(20);
  }
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
    text += byte;
  }
  return text;
}

// The machine of the console's own process: the MIDI drivers and the
// console's interfaces of the description on USB (the others are left
// out, as ModelsOf said); the console runs while it stands.
int RunOnMidiMachine(const hardware::MachineDescription& description, const std::function<int()>& run) {
  hardware::MachineDescription usb;
  for (const hardware::UnitDescription& unit : description.units)
    if (unit.family == hardware::BusFamily::kUsb &&
        (unit.product == hardware::UsbMidiUnit::kProductAv || unit.product == hardware::UsbMidiUnit::kProductXt ||
         unit.product == hardware::UsbMidiUnit::kProductMicro))
      usb.units.push_back(unit);
  std::printf("brennaford: machine root %s, %zu USB MIDI interface(s)\n", platform::MachineRoot().c_str(),
              usb.units.size());
  int result = 1;
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    const NTSTATUS bus = AddSoftwareBus(machine, &softwareBus);
    InstallUsbMidiDriver(machine);
    InstallZarnMidiDriver(machine);
    const NTSTATUS started = NT_SUCCESS(bus) ? buses.Start() : bus;
    if (!NT_SUCCESS(started)) {
      std::fprintf(stderr, "brennaford: the machine did not boot (0x%08X)\n", static_cast<unsigned>(started));
    } else {
      platform::winmm::UseDriverMidiDevices();
      platform::wdm::SettleKernel();
      const std::vector<uint32_t> slots = hardware.Apply(usb);
      platform::wdm::SettleKernel();
      std::vector<std::shared_ptr<hardware::UsbMidiUnit>> units;
      for (uint32_t slot : slots)
        if (auto unit = std::dynamic_pointer_cast<hardware::UsbMidiUnit>(hardware.Find(slot))) units.push_back(unit);
      WaitForPorts(units);
      std::fflush(stdout);
      result = run();
      // What each interface heard from the host, through the drivers: the
      // console's requests (after the AV's start-up exchange with its
      // driver).
      for (const auto& unit : units) {
        const auto heard = unit->WithProtocol([](hardware::midiinterface::MultiportProtocol& protocol) {
          return protocol.Received();
        });
        std::printf("brennaford: %s heard %zu message(s) from the host%s%s\n", unit->Name().c_str(), heard.size(),
                    heard.empty() ? "" : ", the first ", heard.empty() ? "" : Hex(heard.front()).c_str());
        // The global parameters the interface keeps once the console's
        // windows are gone (the console's engines clear their flags in
        // them as they go).
        const auto global = unit->WithProtocol([](hardware::midiinterface::MultiportProtocol& protocol) {
          return protocol.Stored(0, 0x02, 0x0C);
        });
        if (global.size() > 14)
          std::printf("brennaford: %s keeps the global flags %02X\n", unit->Name().c_str(), global[14]);
      }
      std::fflush(stdout);
      for (uint32_t slot : slots) hardware.Pull(slot);
      platform::wdm::SettleKernel();
      platform::winmm::SetDriverMidiDevices(nullptr);
    }
    if (softwareBus) machine.RemoveDevice(softwareBus);
    platform::wdm::SettleKernel();
    std::string left;
    buses.Stop(&left);
    if (machine.Driver(kChildBusServiceName)) machine.UnloadDriver(kChildBusServiceName);
    if (machine.Driver(kUsbMidiServiceName)) machine.UnloadDriver(kUsbMidiServiceName);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      std::string error;
      if (!hardware::MachineDescription::Load(argv[++i], &options.description, &error)) {
        std::fprintf(stderr, "brennaford: %s\n", error.c_str());
        return 2;
      }
      options.models = ModelsOf(options.description);
      options.haveDescription = true;
    } else if (arg == "--interfaces" && i + 1 < argc) {
      if (!ParseModels(argv[++i], &options.models)) return Usage();
      options.haveDescription = false;
    } else if (arg == "--no-synchroniser") {
      options.synchroniser = false;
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
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
    std::printf("brennaford: no display: the console runs offscreen%s\n",
                options.capture.empty() ? " (--capture <folder> keeps pictures of its windows)" : "");
  if (options.capture.empty())
    if (const char* shots = std::getenv("ZARN_SCREENSHOT"); shots && *shots) options.capture = shots;
  if (!options.capture.empty()) std::filesystem::create_directories(options.capture);

  // A second console on this machine root ends before it boots anything,
  // as the console itself would.
  if (HANDLE probe = CreateMutexW(nullptr, FALSE, Orvanta::kBrennafordRunOnceMutexName)) {
    const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(probe);
    if (another) {
      std::printf("brennaford: another console runs on this machine root\n");
      return 0;
    }
  }
  // On a machine that serves the root the console is one more program of
  // it: the interfaces, their drivers and the package are the machine's,
  // and WINMM lists the ports its drivers name.
  const bool attached = platform::machine::AttachToServingMachine();
  if (attached) {
    std::printf("brennaford: attached to the machine serving %s\n", platform::MachineRoot().c_str());
    if (options.haveDescription)
      std::printf("brennaford: the serving machine's interfaces are the console's: --machine is for a machine of its own\n");
  } else {
    // The package on the machine, as its setup leaves it: the console's
    // skin among it.
    zarn_package::InstallOnOwnMachine("brennaford");
  }

  std::unique_ptr<hardware::synchroniser::Synchroniser> synchroniser;
  if (options.synchroniser) {
    synchroniser = std::make_unique<hardware::synchroniser::Synchroniser>(hardware::synchroniser::SynchroniserIdentity{},
                                                                           SynchroniserPortName());
    std::printf("brennaford: synchroniser on \"%s\" (File > Configure Digital Chronvale lists it)\n",
                synchroniser->PortName().c_str());
  }
  const auto runConsole = [&options] {
    Windows windows;
    windows.SetInterval(0.5);
    windows.Start(true);
    ProgramTimer timer(options.capture, options.quitAfter);
    if (!options.capture.empty() || options.quitAfter > 0) {
      timer.SetInterval(0.25);
      timer.Start();
    }
    Orvanta::BrennafordMain(nullptr, nullptr, u"", 1);
    std::printf("brennaford: ended\n");
    std::fflush(stdout);
    return 0;
  };

  if (attached) {
    std::printf("brennaford: WINMM lists %zu MIDI output(s) of the machine\n", OutputNames().size());
    std::fflush(stdout);
    return runConsole();
  }
  return RunOnMidiMachine(options.haveDescription ? options.description : DescriptionOf(options.models), runConsole);
}
