#include "tools/zarn-asio-host/PennaplexPlayback.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "asio/pennaplex/PennaplexASIO.h"
#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/asio/asio.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "tools/zarn-asio-host/WaveFile.h"
#include "tools/package/Package.h"

namespace zarnasiohost {

namespace {

struct Player {
  std::mutex lock;
  ASIOBufferInfo infos[4] = {};
  int32_t frames = 0;
  double rate = 48000;
  uint64_t periods = 0;
  uint64_t played = 0;
  // The first period that was not as it should be, and why.
  std::string fault;
  std::atomic<uint64_t> switches{0};
};
Player gPlayer;

ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  std::lock_guard<std::mutex> lock(gPlayer.lock);
  const uint64_t position =
      (static_cast<uint64_t>(time->timeInfo.samplePosition.hi) << 32) | time->timeInfo.samplePosition.lo;
  const uint64_t p = gPlayer.periods++;
  char why[160] = {};
  if (index != static_cast<int32_t>(p & 1))
    std::snprintf(why, sizeof why, "period %llu: half %d", static_cast<unsigned long long>(p), index);
  else if (direct != ASIOFalse)
    std::snprintf(why, sizeof why, "period %llu: direct process", static_cast<unsigned long long>(p));
  else if (position != static_cast<uint64_t>(gPlayer.frames) * (p + 1))
    std::snprintf(why, sizeof why, "period %llu: sample position %llu", static_cast<unsigned long long>(p),
                  static_cast<unsigned long long>(position));
  if (why[0] && gPlayer.fault.empty()) gPlayer.fault = why;
  const double amplitude = std::pow(10.0, -6.0206 / 20);
  for (int32_t k = 0; k < gPlayer.frames; ++k) {
    const double t = static_cast<double>(gPlayer.played + static_cast<uint64_t>(k)) / gPlayer.rate;
    const auto v = static_cast<int32_t>(std::lround(amplitude * 2147483647.0 * std::sin(2 * M_PI * 1000 * t)));
    static_cast<int32_t*>(gPlayer.infos[2].buffers[index])[k] = v;
    static_cast<int32_t*>(gPlayer.infos[3].buffers[index])[k] = v;
  }
  gPlayer.played += static_cast<uint64_t>(gPlayer.frames);
  ++gPlayer.switches;
  return time;
}
void Switch(int32_t index, ASIOBool) {
  std::lock_guard<std::mutex> lock(gPlayer.lock);
  if (gPlayer.fault.empty()) gPlayer.fault = "the plain buffer switch was called (" + std::to_string(index) + ")";
  ++gPlayer.switches;
}
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t selector, int32_t, void*, double*) {
  return selector == kAsioSupportsTimeInfo || selector == kAsioSelectorSupported ? 1 : 0;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "zarn-asio-host: %s\n", what.c_str());
  return 1;
}

}  // namespace

int PlayThroughPennaplex(const std::string& capturePath, double seconds) {
  hardware::PennaplexServiceHostBench bench;
  if (!bench.Booted()) return Fail("the machine did not boot");
  const uint32_t slot = bench.Plug(hardware::PennaplexUnit::kModelFirst, 0x0050C0DE);
  std::shared_ptr<hardware::PennaplexUnit> unit = bench.Unit(slot);
  if (!unit) return Fail("the interface was not plugged");
  platform::Clock::SetManual(true);
  // The package on the machine, as its setup leaves it: the family's stream
  // driver registered and listed.
  zarn_package::InstallOnOwnMachine("zarn-asio-host");
  int result = 0;
  {
    QRFX_Asio list;
    for (const std::string& name : list.DriverNames()) std::printf("driver: %s\n", name.c_str());
    const int index = list.IndexOf("ZARN Pennaplex ASIO");
    if (index < 0) return Fail("\"ZARN Pennaplex ASIO\" is not listed");
    IASIO* driver = list.LoadDriver(index);
    if (!driver) return Fail("CoCreateInstance did not create the driver");
    int32_t inputs = 0, outputs = 0, inLatency = 0, outLatency = 0;
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASIOSampleRate rate = 0;
    if (driver->init(nullptr) != ASIOTrue) return Fail("init failed");
    if (driver->getChannels(&inputs, &outputs) != ASE_OK || inputs < 2 || outputs < 2)
      return Fail("getChannels: fewer than two inputs and outputs");
    driver->getLatencies(&inLatency, &outLatency);
    driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    if (driver->getSampleRate(&rate) != ASE_OK) return Fail("getSampleRate failed");
    std::printf("channels: %d in, %d out\nlatencies: %d in, %d out\n", inputs, outputs, inLatency, outLatency);
    std::printf("buffer size: minimum %d, maximum %d, preferred %d, granularity %d\nrate: %.0f Hz\n", minimum, maximum,
                preferred, granularity, rate);
    {
      std::lock_guard<std::mutex> lock(gPlayer.lock);
      gPlayer.frames = preferred;
      gPlayer.rate = rate;
      gPlayer.infos[0] = {ASIOTrue, 0, {}};
      gPlayer.infos[1] = {ASIOTrue, 1, {}};
      gPlayer.infos[2] = {ASIOFalse, 0, {}};
      gPlayer.infos[3] = {ASIOFalse, 1, {}};
    }
    static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
    if (driver->createBuffers(gPlayer.infos, 4, preferred, &callbacks) != ASE_OK) return Fail("createBuffers failed");
    const std::vector<uint32_t> connections = bench.Host().ConnectionIds();
    if (connections.empty()) return Fail("the driver holds no connection to the service host");
    if (driver->start() != ASE_OK) return Fail("start failed");
    // The clock moves a millisecond at a time, each step once the driver
    // handed the host every period the service host signalled by then.
    const auto wanted = static_cast<uint64_t>(seconds * rate);
    for (int64_t ms = 0; ms < static_cast<int64_t>(seconds * 1000) + 1000; ++ms) {
      platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
      const uint64_t due = bench.Host().Periods(connections.back());
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (gPlayer.switches.load() < due && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (gPlayer.switches.load() < due) {
        result = Fail("a period did not reach the host within five seconds");
        break;
      }
      if (unit->Captured(0).size() >= wanted) break;
    }
    driver->stop();
    const std::vector<int32_t> left = unit->Captured(0), right = unit->Captured(1);
    {
      std::lock_guard<std::mutex> lock(gPlayer.lock);
      std::printf("played: %llu periods; the interface took %zu frames\n",
                  static_cast<unsigned long long>(gPlayer.periods), left.size());
      if (!gPlayer.fault.empty()) result = Fail(gPlayer.fault);
      else std::printf("periods checked: %llu\n", static_cast<unsigned long long>(gPlayer.periods));
    }
    if (result == 0 && (left.size() < wanted || right.size() < wanted)) result = Fail("the capture is short");
    if (result == 0 && !WriteWave(capturePath, left, right, static_cast<uint32_t>(rate)))
      result = Fail("the WAV file could not be written");
    list.ReleaseDriver(index);
  }
  platform::Clock::SetManual(false);
  if (result == 0) std::printf("all steps succeeded\n");
  return result;
}

}  // namespace zarnasiohost
