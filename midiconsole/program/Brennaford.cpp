// Brennaford, the MIDI and sync console, on the simulated machine. It
// plugs the simulated interfaces into the machine's MIDI ports (by default
// one MIDI Ferrow XT and a synchroniser on the port pair that the first
// entry of the user's synchroniser list names, "Chronvale DQV Port 1" when
// there is none), installs the console's skin into the machine and runs
// the console's entry point.
//
//   brennaford [--machine <file> | --interfaces <models>] [--no-synchroniser]
//              [--capture <folder>] [--quit-after <seconds>]
//
// --machine takes the multiport MIDI interfaces of a machine description
// (its usb lines of products 0x202, 0x203 and 0x204: the AV, XT and Micro
// models); --interfaces takes comma-separated models: av (MIDI Chronvale
// AV), xt (MIDI Ferrow XT), micro (Micro Ferrow), or none. A second
// interface of a model gets its ports numbered as Windows numbers them
// ("2- ").
// --capture (or ZARN_SCREENSHOT) writes a picture of every open window a
// second after the start (and before a --quit-after ends the program as a
// user closing it would). Without a display the console runs on the offscreen window
// system and says so.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/Timer.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "hardware/MachineDescription.h"
#include "hardware/midiinterface/MultiportInterface.h"
#include "hardware/usbmidi/UsbMidiUnit.h"
#include "hardware/synchroniser/Synchroniser.h"
#include "midiconsole/console/BrennafordApp.h"
#include "midiconsole/console/DeviceDlg.h"
#include "midiconsole/console/SkinResources.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/machine_root.h"

namespace {

struct Options {
  std::vector<uint32_t> models{5};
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
    const Orvanta::FileSpecification file(
        Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
        u"DQV.xml");
    if (file.Exists())
      if (auto root = Orvanta::ReadItemFile(file); root && root->GetItemCount() > 0)
        if (auto entry = std::dynamic_pointer_cast<Orvanta::ContainerItem>(root->GetItem(0))) {
          const std::string in = Narrow(entry->GetUStringValue(u"in"));
          if (!in.empty() && in == Narrow(entry->GetUStringValue(u"out"))) return in;
        }
  } catch (...) {
    // A damaged list: the box keeps its own name.
  }
  return hardware::synchroniser::Synchroniser::kDefaultPortName;
}

// A picture of every visible window of the console, then (after
// --quit-after) the end a user gives it by closing the windows.
class ProgramTimer : public Orvanta::Timer {
 public:
  ProgramTimer(std::string folder, bool quit) : fFolder(std::move(folder)), fQuit(quit) {}
  void TimerFired() override {
    auto* app = dynamic_cast<Orvanta::BrennafordApp*>(Orvanta::Application::GetApplication());
    if (!app) return;
    if (!fFolder.empty() && !fShot) {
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
    if (fQuit) {
      std::printf("brennaford: closing the windows\n");
      std::fflush(stdout);
      for (size_t i = 0; i < app->GetDeviceCount(); ++i) app->GetDevice(i).Show(false);
      app->GetSetup().Hide();
    }
  }

 private:
  std::string fFolder;
  bool fQuit;
  bool fShot = false;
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--machine" && i + 1 < argc) {
      hardware::MachineDescription description;
      std::string error;
      if (!hardware::MachineDescription::Load(argv[++i], &description, &error)) {
        std::fprintf(stderr, "brennaford: %s\n", error.c_str());
        return 2;
      }
      options.models = ModelsOf(description);
    } else if (arg == "--interfaces" && i + 1 < argc) {
      if (!ParseModels(argv[++i], &options.models)) return Usage();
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
  std::printf("brennaford: machine root %s\n", platform::MachineRoot().c_str());
  if (options.capture.empty())
    if (const char* shots = std::getenv("ZARN_SCREENSHOT"); shots && *shots) options.capture = shots;
  if (!options.capture.empty()) std::filesystem::create_directories(options.capture);
  std::string error;
  if (!brennaford_skin::Install(&error)) {
    std::fprintf(stderr, "brennaford: the console's skin is missing: %s\n", error.c_str());
    return 1;
  }

  std::vector<std::unique_ptr<hardware::midiinterface::MultiportInterface>> interfaces;
  std::map<uint32_t, int> perModel;
  for (uint32_t model : options.models) {
    hardware::midiinterface::MultiportIdentity identity;
    identity.model = model;
    identity.box = static_cast<uint8_t>(interfaces.size() + 1);
    const int n = ++perModel[model];
    const std::string prefix = n > 1 ? std::to_string(n) + "- " : "";
    interfaces.push_back(std::make_unique<hardware::midiinterface::MultiportInterface>(identity, prefix));
    std::printf("brennaford: interface on \"%s\"\n", interfaces.back()->PortName().c_str());
  }
  std::unique_ptr<hardware::synchroniser::Synchroniser> synchroniser;
  if (options.synchroniser) {
    synchroniser = std::make_unique<hardware::synchroniser::Synchroniser>(hardware::synchroniser::SynchroniserIdentity{},
                                                                           SynchroniserPortName());
    std::printf("brennaford: synchroniser on \"%s\" (File > Configure Digital Chronvale lists it)\n",
                synchroniser->PortName().c_str());
  }
  std::fflush(stdout);

  Windows windows;
  windows.SetInterval(0.5);
  windows.Start(true);
  ProgramTimer timer(options.capture, options.quitAfter > 0);
  if (!options.capture.empty() || options.quitAfter > 0) {
    timer.SetInterval(options.quitAfter > 0 ? options.quitAfter : 1.0);
    timer.Start(true);
  }
  Orvanta::BrennafordMain(nullptr, nullptr, u"", 1);
  std::printf("brennaford: ended\n");
  return 0;
}
