// zarn-asio-host: a stream host on the simulated machine. It boots the
// machine with the PCI card driver, the card behind its bridge and a Trosk
// box on its first link (its converters' inputs 1 and 2 carry a 1 kHz sine
// at -6.02 dBFS), installs the package as its setup does (the "ZARN PCI
// ASIO Driver" module listed as "ZARN PCI ASIO", the PCI audio console at
// its place), and then acts as a host would: it lists the
// registry's drivers, creates the driver with CoCreateInstance, asks init,
// getChannels, getLatencies and getBufferSize, creates buffers for inputs
// 1-2 and outputs 1-2, starts, plays a 1 kHz sine at -6.02 dBFS into the
// outputs and writes what inputs 1-2 bring as a 32-bit stereo WAV file.
// The machine's clock is driven here, period by period.
//
// With control-panel it streams as with record, serves its machine so
// that other programs of the package attach to it, puts the PCI audio
// console at its place under the program files (as the package's setup
// does) and calls the driver's controlPanel while the audio runs: the
// driver starts the console, waits for its answer and lets the host go on
// (the console is a window of its own: press OK or Cancel there, or set
// ZARN_PCI_CONSOLE_PRESS, "ok <seconds>" or "cancel <seconds>", which the
// console inherits). The host then says whether the driver asked it for a
// reset (settings changed in the console) and whether its audio ran on.
//
// With play-usb it does the same with the USB interface family's
// "ZARN Pennaplex ASIO" on an interface behind the family's service host
// and writes what the interface took from outputs 1-2 (PennaplexPlayback).
//
//   zarn-asio-host [options] list
//   zarn-asio-host [options] record <out.wav> [seconds]
//   zarn-asio-host [options] control-panel
//   zarn-asio-host play-usb <capture.wav> [seconds]
//
// --machine <file> boots the units of a machine description instead (the
// card's line names its boxes, their cables and capture files: a box whose
// outputs loop back to its inputs records what the host played; a box with
// a capture file writes what it played when the machine stops).
// --outputs <n> plays the sine on the first n outputs (2 by default);
// --lead <seconds> plays silence that long before the sine starts, so the
// recording shows where it came back (the host says at which of its
// samples the sine starts). The recording holds the lead and the seconds
// of sine, and the time the sine takes to come back.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardBridge.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/asio/asio.h"
#include "platform/bus/Buses.h"
#include "platform/ui/window.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window_system.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/MachineServer.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "tools/zarn-asio-host/PennaplexPlayback.h"
#include "tools/zarn-asio-host/WaveFile.h"
#include "tools/package/Package.h"

namespace {

struct Host {
  std::mutex lock;
  IASIO* driver = nullptr;
  // Inputs 1-2, then the outputs the sine plays on.
  std::vector<ASIOBufferInfo> infos;
  int32_t frames = 0;
  double rate = 44100;
  uint64_t lead = 0;  // host samples of silence before the sine
  uint64_t played = 0;
  std::vector<int32_t> left, right;
  std::atomic<int> switches{0};
  std::atomic<int> resetRequests{0};
};
Host gHost;

void Switch(int32_t index, ASIOBool) {
  {
    std::lock_guard<std::mutex> lock(gHost.lock);
    const auto* in0 = static_cast<const int32_t*>(gHost.infos[0].buffers[index]);
    const auto* in1 = static_cast<const int32_t*>(gHost.infos[1].buffers[index]);
    gHost.left.insert(gHost.left.end(), in0, in0 + gHost.frames);
    gHost.right.insert(gHost.right.end(), in1, in1 + gHost.frames);
    const double amplitude = std::pow(10.0, -6.0206 / 20);
    for (int32_t k = 0; k < gHost.frames; ++k) {
      const uint64_t n = gHost.played + static_cast<uint64_t>(k);
      const double t = n < gHost.lead ? 0 : static_cast<double>(n - gHost.lead) / gHost.rate;
      const auto v = static_cast<int32_t>(std::lround(amplitude * 8388607.0 * std::sin(2 * M_PI * 1000 * t))) * 256;
      for (size_t o = 2; o < gHost.infos.size(); ++o) static_cast<int32_t*>(gHost.infos[o].buffers[index])[k] = v;
    }
    gHost.played += static_cast<uint64_t>(gHost.frames);
  }
  gHost.driver->outputReady();
  ++gHost.switches;
}
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t selector, int32_t value, void*, double*) {
  if (selector == kAsioSelectorSupported) return value == kAsioResetRequest ? 1 : 0;
  if (selector == kAsioResetRequest) {
    ++gHost.resetRequests;
    return 1;
  }
  return 0;
}
ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  Switch(index, direct);
  return time;
}

class SimulatedMachine {
 public:
  // The built-in machine without a description.
  bool Boot(const hardware::MachineDescription* description) {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    if (!sl::InstallSLDriver(*fMachine)) return false;
    if (description) {
      fSlots = fHardware.Apply(*description);
    } else {
      auto card = std::make_shared<hardware::PciKqrCard>("PCI-KQR", 4, 0x524E000000000004ull);
      auto box = std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kTrosk);
      box->SetInputSine(0, 1000, -6.0206);
      box->SetInputSine(1, 1000, -6.0206);
      card->PlugBox(0, box);
      fSlots.push_back(fHardware.Plug(std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001)));
      fSlots.push_back(fHardware.Plug(card));
    }
    if (fBuses->Start() != STATUS_SUCCESS) return false;
    platform::wdm::SettleKernel();
    fBuses->SettlePci();
    Run(600);
    return true;
  }
  void Run(int64_t milliseconds) {
    for (int64_t i = 0; i < milliseconds; ++i) {
      platform::Clock::AdvanceMs(1);
      fBuses->SettlePci();
    }
  }
  // One millisecond; when the card driver handed a period to its clients
  // in it, a moment for the driver's notification thread to bring it to
  // the host and the host to finish it.
  void Step() {
    Run(1);
    sl::SLDriver* card = sl::SLDriver::GetCardObject();
    for (int i = 0; i < 200000 && card && card->PeriodOutstanding(); ++i) std::this_thread::yield();
  }
  // The driver's release sleeps on the machine clock: it moves meanwhile.
  void WhileClockRuns(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done.load(); ++i) {
      std::this_thread::yield();
      Run(1);
    }
    worker.join();
  }
  void Stop() {
    // The boxes with a capture file write what they played.
    for (uint32_t slot : fSlots)
      if (auto card = std::dynamic_pointer_cast<hardware::PciKqrCard>(fHardware.Find(slot)))
        for (uint32_t link = 0; link < 4; ++link)
          if (auto box = card->Box(link); box && !box->CaptureFile().empty()) {
            std::string error;
            if (box->WriteCaptureWav(box->CaptureFile(), &error))
              std::printf("capture of the box on link %u: %s (%zu frames at %u Hz)\n", link, box->CaptureFile().c_str(),
                          box->Captured(0).size(), box->StreamRate());
            else
              std::printf("capture of the box on link %u: none: %s\n", link, error.c_str());
          }
    std::string left;
    fMachine->UnloadDriver(sl::kServiceName, nullptr);
    fBuses->Stop(&left);
    fBuses.reset();
    fMachine.reset();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    platform::Clock::SetManual(false);
  }

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
};

int Fail(const char* what) {
  std::fprintf(stderr, "zarn-asio-host: %s\n", what);
  return 1;
}

std::atomic<int> gBoxes{0};

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-asio-host [--machine <file>] [--outputs <n>] [--lead <seconds>] [--rate <Hz>] list\n"
               "       zarn-asio-host [--machine <file>] [--outputs <n>] [--lead <seconds>] [--rate <Hz>] record "
               "<out.wav> [seconds]\n"
               "       zarn-asio-host [--machine <file>] control-panel\n"
               "       zarn-asio-host play-usb <capture.wav> [seconds]\n");
  return 2;
}

// Streams inputs 1-2 and outputs 1-2 while the driver's controlPanel runs
// the console in a program of its own, attached to this machine.
int ControlPanel(SimulatedMachine& machine) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    // Without a screen the driver's boxes are said here and counted.
    platform::ui::SetMessageBoxHandler([](HWND, const char16_t* text, const char16_t*, UINT) {
      std::string said;
      for (const char16_t* c = text; c && *c; ++c) said += *c < 0x80 ? static_cast<char>(*c) : '?';
      std::printf("the driver says: %s\n", said.c_str());
      ++gBoxes;
      return IDOK;
    });
  }
  platform::wdm::MachineServer server;
  std::string error;
  if (!server.Start(&error)) return Fail(("the machine is not served: " + error).c_str());
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"ZarnAsioHost";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, u"ZarnAsioHost", u"zarn-asio-host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return Fail("the host's window could not be made");
  int result = 0;
  {
    QRFX_Asio list;
    const int index = list.IndexOf("ZARN PCI ASIO");
    if (index < 0) return Fail("\"ZARN PCI ASIO\" is not listed");
    IASIO* driver = list.LoadDriver(index);
    if (!driver) return Fail("CoCreateInstance did not create the driver");
    gHost.driver = driver;
    if (driver->init(window) != ASIOTrue) return Fail("init failed");
    int32_t preferred = 0;
    driver->getBufferSize(nullptr, nullptr, &preferred, nullptr);
    driver->getSampleRate(&gHost.rate);
    gHost.frames = preferred;
    gHost.infos = {{ASIOTrue, 0, {}}, {ASIOTrue, 1, {}}, {ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
    if (driver->createBuffers(gHost.infos.data(), static_cast<int32_t>(gHost.infos.size()), preferred, &callbacks) !=
        ASE_OK)
      return Fail("createBuffers failed");
    if (driver->start() != ASE_OK) return Fail("start failed");
    for (int ms = 0; ms < 100; ++ms) machine.Step();
    // The console's timers and the card's periods run on the machine
    // clock, which moves while the driver waits for the console.
    // controlPanel runs on the thread of the host's window, where the
    // console's answer arrives.
    std::atomic<bool> answered{false};
    std::thread clock([&] {
      while (!answered) {
        machine.Run(1);
        std::this_thread::yield();
      }
    });
    const ASIOError answer = driver->controlPanel();
    answered = true;
    clock.join();
    std::printf("controlPanel: %s\n", answer == ASE_OK ? "ASE_OK" : std::to_string(answer).c_str());
    std::printf("reset requested: %s\n", gHost.resetRequests.load() ? "yes" : "no");
    const int before = gHost.switches.load();
    for (int ms = 0; ms < 200; ++ms) machine.Step();
    const int after = gHost.switches.load();
    std::printf("audio after the console: %d buffer switches in 200 ms\n", after - before);
    if (answer != ASE_OK) result = Fail("controlPanel failed");
    else if (gBoxes) result = Fail("the driver showed an error about the console");
    else if (after == before) result = Fail("the audio did not run on after the console");
    driver->stop();
    driver->disposeBuffers();
    {
      std::lock_guard<std::mutex> lock(gHost.lock);
      gHost.driver = nullptr;
    }
    machine.WhileClockRuns([&] { list.ReleaseDriver(index); });
  }
  DestroyWindow(window);
  // The console ends with its answer; the machine stops once it has gone.
  for (const auto& program : server.Programs()) server.WaitUntilGone(program.process);
  server.Stop();
  machine.Stop();
  if (result == 0) std::printf("all steps succeeded\n");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "play-usb") {
    if (argc < 3) return Usage();
    return zarnasiohost::PlayThroughPennaplex(argv[2], argc > 3 ? std::atof(argv[3]) : 2.0);
  }
  hardware::MachineDescription description;
  bool described = false;
  int outputCount = 2;
  double leadSeconds = 0;
  double wantedRate = 0;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    char* end = nullptr;
    if (option == "--machine") {
      std::string error;
      if (!hardware::MachineDescription::Load(value, &description, &error)) return Fail(error.c_str());
      described = true;
    } else if (option == "--outputs") {
      outputCount = static_cast<int>(std::strtol(value, &end, 10));
      if (!end || *end || outputCount < 1 || outputCount > 64) return Usage();
    } else if (option == "--rate") {
      wantedRate = std::strtod(value, &end);
      if (!end || *end || !(wantedRate > 0)) return Usage();
    } else if (option == "--lead") {
      leadSeconds = std::strtod(value, &end);
      if (!end || *end || !(leadSeconds >= 0) || leadSeconds > 60) return Usage();
    } else {
      return Usage();
    }
  }
  const std::string command = i < argc ? argv[i] : "";
  if (command != "list" && command != "control-panel" && !(command == "record" && i + 1 < argc)) return Usage();
  const char* const outPath = command == "record" ? argv[i + 1] : nullptr;
  const double seconds = i + 2 < argc ? std::atof(argv[i + 2]) : 2.0;
  SimulatedMachine machine;
  if (!machine.Boot(described ? &description : nullptr)) return Fail("the machine did not boot");
  // The package on the machine, as its setup leaves it: the card's stream
  // driver registered and listed, the PCI audio console at the place the
  // driver starts it from.
  zarn_package::InstallOnOwnMachine("zarn-asio-host");
  if (command == "control-panel") return ControlPanel(machine);
  int result = 0;
  {
    QRFX_Asio list;
    for (const std::string& name : list.DriverNames()) std::printf("driver: %s\n", name.c_str());
    const int index = list.IndexOf("ZARN PCI ASIO");
    if (index < 0) return Fail("\"ZARN PCI ASIO\" is not listed");
    if (command == "record") {
      IASIO* driver = list.LoadDriver(index);
      if (!driver) return Fail("CoCreateInstance did not create the driver");
      gHost.driver = driver;
      int32_t inputs = 0, outputs = 0, inLatency = 0, outLatency = 0;
      int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
      ASIOSampleRate rate = 0;
      if (driver->init(nullptr) != ASIOTrue) return Fail("init failed");
      if (wantedRate > 0) {
        // As a host changes the rate: asked of the driver, which takes a
        // change of the rate multiple only once the host has let it go
        // (what its reset request asks for); the host then creates it anew.
        driver->getSampleRate(&rate);
        if (rate != wantedRate) {
          if (driver->canSampleRate(wantedRate) != ASE_OK) return Fail("the driver cannot run the rate asked for");
          if (driver->setSampleRate(wantedRate) != ASE_OK) return Fail("setSampleRate failed");
          gHost.driver = nullptr;
          machine.WhileClockRuns([&] { list.ReleaseDriver(index); });
          driver = list.LoadDriver(index);
          if (!driver) return Fail("CoCreateInstance did not create the driver again");
          gHost.driver = driver;
          if (driver->init(nullptr) != ASIOTrue) return Fail("init failed after the rate change");
          driver->getSampleRate(&rate);
          if (rate != wantedRate) return Fail("the driver did not take the rate asked for");
        }
      }
      if (driver->getChannels(&inputs, &outputs) != ASE_OK || inputs < 2 || outputs < outputCount)
        return Fail("getChannels: fewer than two inputs or fewer outputs than asked");
      driver->getLatencies(&inLatency, &outLatency);
      driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
      driver->getSampleRate(&rate);
      std::printf("channels: %d in, %d out\nlatencies: %d in, %d out\n", inputs, outputs, inLatency, outLatency);
      std::printf("buffer size: minimum %d, maximum %d, preferred %d, granularity %d\nrate: %.0f Hz\n", minimum,
                  maximum, preferred, granularity, rate);
      for (int o = 0; o < outputCount; ++o) {
        ASIOChannelInfo info{};
        info.channel = o;
        info.isInput = ASIOFalse;
        if (driver->getChannelInfo(&info) == ASE_OK)
          std::printf("output %d: %.32s\n", o + 1, info.name);
      }
      gHost.frames = preferred;
      gHost.rate = rate;
      gHost.lead = static_cast<uint64_t>(std::llround(leadSeconds * rate));
      gHost.infos = {{ASIOTrue, 0, {}}, {ASIOTrue, 1, {}}};
      for (int o = 0; o < outputCount; ++o) gHost.infos.push_back({ASIOFalse, o, {}});
      static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
      if (driver->createBuffers(gHost.infos.data(), static_cast<int32_t>(gHost.infos.size()), preferred, &callbacks) !=
          ASE_OK)
        return Fail("createBuffers failed");
      if (gHost.lead) std::printf("sine: starts at host sample %llu\n", static_cast<unsigned long long>(gHost.lead));
      if (driver->start() != ASE_OK) return Fail("start failed");
      // The lead, the sine and the way back through the card.
      const auto wanted = static_cast<size_t>(seconds * rate) + gHost.lead +
                          (gHost.lead ? static_cast<size_t>(std::max(0, inLatency + outLatency) + preferred) : 0);
      for (int64_t ms = 0; ms < static_cast<int64_t>((seconds + leadSeconds) * 1000) + 2000; ++ms) {
        machine.Step();
        std::lock_guard<std::mutex> lock(gHost.lock);
        if (gHost.left.size() >= wanted) break;
      }
      driver->stop();
      {
        std::lock_guard<std::mutex> lock(gHost.lock);
        std::printf("recorded: %zu frames in %d buffer switches\n", gHost.left.size(), gHost.switches.load());
        if (gHost.left.size() < wanted) result = Fail("the recording is short");
        else if (!zarnasiohost::WriteWave(outPath, gHost.left, gHost.right, static_cast<uint32_t>(rate))) result = Fail("the WAV file could not be written");
      }
      machine.WhileClockRuns([&] { list.ReleaseDriver(index); });
    }
  }
  machine.Stop();
  if (result == 0) std::printf("all steps succeeded\n");
  return result;
}
