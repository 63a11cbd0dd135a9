// zarn-asio-host: a stream host on the simulated machine. It boots the
// machine with the PCI card driver, the card behind its bridge and a Trosk
// box on its first link (its converters' inputs 1 and 2 carry a 1 kHz sine
// at -6.02 dBFS), installs the "ZARN PCI ASIO Driver" module as the
// package's setup does, and then acts as a host would: it lists the
// registry's drivers, creates the driver with CoCreateInstance, asks init,
// getChannels, getLatencies and getBufferSize, creates buffers for inputs
// 1-2 and outputs 1-2, starts, plays a 1 kHz sine at -6.02 dBFS into the
// outputs and writes what inputs 1-2 bring as a 32-bit stereo WAV file.
// The machine's clock is driven here, period by period.
//
//   zarn-asio-host list
//   zarn-asio-host record <out.wav> [seconds]
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asio/DriverInstall.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "hardware/Hardware.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardBridge.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/asio/asio.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

namespace {

struct Host {
  std::mutex lock;
  IASIO* driver = nullptr;
  ASIOBufferInfo infos[4] = {};
  int32_t frames = 0;
  double rate = 44100;
  uint64_t played = 0;
  std::vector<int32_t> left, right;
  std::atomic<int> switches{0};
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
      const double t = static_cast<double>(gHost.played + static_cast<uint64_t>(k)) / gHost.rate;
      const auto v = static_cast<int32_t>(std::lround(amplitude * 8388607.0 * std::sin(2 * M_PI * 1000 * t))) * 256;
      static_cast<int32_t*>(gHost.infos[2].buffers[index])[k] = v;
      static_cast<int32_t*>(gHost.infos[3].buffers[index])[k] = v;
    }
    gHost.played += static_cast<uint64_t>(gHost.frames);
  }
  gHost.driver->outputReady();
  ++gHost.switches;
}
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t selector, int32_t, void*, double*) { return selector == kAsioSelectorSupported ? 1 : 0; }
ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  Switch(index, direct);
  return time;
}

class SimulatedMachine {
 public:
  bool Boot() {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    if (!sl::InstallSLDriver(*fMachine)) return false;
    auto card = std::make_shared<hardware::PciKqrCard>("PCI-KQR", 4, 0x524E000000000004ull);
    fBox = std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kTrosk);
    fBox->SetInputSine(0, 1000, -6.0206);
    fBox->SetInputSine(1, 1000, -6.0206);
    card->PlugBox(0, fBox);
    fSlots.push_back(fHardware.Plug(std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001)));
    fSlots.push_back(fHardware.Plug(card));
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
  // One millisecond, then a moment for the driver's notification thread
  // to hand a period that came due to the host.
  void Step() {
    const int before = gHost.switches.load();
    Run(1);
    for (int i = 0; i < 2000 && gHost.switches.load() == before; ++i) std::this_thread::yield();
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
  std::shared_ptr<hardware::BreakoutBox> fBox;
  std::vector<uint32_t> fSlots;
};

void Put32(std::ofstream& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.write(bytes, 4);
}
void Put16(std::ofstream& out, uint16_t v) {
  const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(bytes, 2);
}

// 32-bit integer PCM, two channels; written to a temporary name first.
bool WriteWave(const std::string& path, const std::vector<int32_t>& left, const std::vector<int32_t>& right,
               uint32_t rate) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary);
    if (!out) return false;
    const uint32_t frames = static_cast<uint32_t>(std::min(left.size(), right.size()));
    const uint32_t bytes = frames * 8;
    out.write("RIFF", 4);
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, rate);
    Put32(out, rate * 8);
    Put16(out, 8);
    Put16(out, 32);
    out.write("data", 4);
    Put32(out, bytes);
    for (uint32_t n = 0; n < frames; ++n) {
      Put32(out, static_cast<uint32_t>(left[n]));
      Put32(out, static_cast<uint32_t>(right[n]));
    }
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "zarn-asio-host: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command != "list" && !(command == "record" && argc >= 3)) {
    std::fprintf(stderr, "usage: zarn-asio-host list\n       zarn-asio-host record <out.wav> [seconds]\n");
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
  SimulatedMachine machine;
  if (!machine.Boot()) return Fail("the machine did not boot");
  if (!zarnasio::InstallDriver(ZARN_PCI_ASIO_MODULE)) return Fail("the driver could not be installed");
  int result = 0;
  {
    QRFX_Asio list;
    for (const std::string& name : list.DriverNames()) std::printf("driver: %s\n", name.c_str());
    const int index = list.IndexOf("ZARN PCI ASIO Driver");
    if (index < 0) return Fail("\"ZARN PCI ASIO Driver\" is not listed");
    if (command == "record") {
      IASIO* driver = list.LoadDriver(index);
      if (!driver) return Fail("CoCreateInstance did not create the driver");
      gHost.driver = driver;
      int32_t inputs = 0, outputs = 0, inLatency = 0, outLatency = 0;
      int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
      ASIOSampleRate rate = 0;
      if (driver->init(nullptr) != ASIOTrue) return Fail("init failed");
      if (driver->getChannels(&inputs, &outputs) != ASE_OK || inputs < 2 || outputs < 2)
        return Fail("getChannels: fewer than two inputs and outputs");
      driver->getLatencies(&inLatency, &outLatency);
      driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
      driver->getSampleRate(&rate);
      std::printf("channels: %d in, %d out\nlatencies: %d in, %d out\n", inputs, outputs, inLatency, outLatency);
      std::printf("buffer size: minimum %d, maximum %d, preferred %d, granularity %d\nrate: %.0f Hz\n", minimum,
                  maximum, preferred, granularity, rate);
      gHost.frames = preferred;
      gHost.rate = rate;
      gHost.infos[0] = {ASIOTrue, 0, {}};
      gHost.infos[1] = {ASIOTrue, 1, {}};
      gHost.infos[2] = {ASIOFalse, 0, {}};
      gHost.infos[3] = {ASIOFalse, 1, {}};
      static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
      if (driver->createBuffers(gHost.infos, 4, preferred, &callbacks) != ASE_OK) return Fail("createBuffers failed");
      if (driver->start() != ASE_OK) return Fail("start failed");
      const auto wanted = static_cast<size_t>(seconds * rate);
      for (int64_t ms = 0; ms < static_cast<int64_t>(seconds * 1000) + 2000; ++ms) {
        machine.Step();
        std::lock_guard<std::mutex> lock(gHost.lock);
        if (gHost.left.size() >= wanted) break;
      }
      driver->stop();
      {
        std::lock_guard<std::mutex> lock(gHost.lock);
        std::printf("recorded: %zu frames in %d buffer switches\n", gHost.left.size(), gHost.switches.load());
        if (gHost.left.size() < wanted) result = Fail("the recording is short");
        else if (!WriteWave(argv[2], gHost.left, gHost.right, static_cast<uint32_t>(rate))) result = Fail("the WAV file could not be written");
      }
      machine.WhileClockRuns([&] { list.ReleaseDriver(index); });
    }
  }
  machine.Stop();
  if (result == 0) std::printf("all steps succeeded\n");
  return result;
}
