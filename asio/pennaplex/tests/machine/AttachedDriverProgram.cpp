// A stream host in a program of its own on the machine its test serves: it
// creates the USB interface family's stream driver, which finds the
// interface through the machine's service host, creates buffers for input
// 0 and outputs 0-1 at the preferred size, starts and plays a 1 kHz sine at
// -6.02 dBFS into both outputs. It writes "R" once streaming, one "." per
// buffer switch (so the test moves the machine clock only as fast as the
// periods arrive), and after the wanted number of periods a line with what
// it found. Exit status 0 when every period was as it should be.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "asio/pennaplex/PennaplexASIO.h"

namespace {

constexpr uint64_t kPeriods = 100;

struct Player {
  std::mutex lock;
  ASIOBufferInfo infos[3] = {{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
  int32_t frames = 0;
  uint64_t periods = 0;
  std::string fault;
  std::atomic<bool> done{false};
};
Player gPlayer;

ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  std::lock_guard<std::mutex> lock(gPlayer.lock);
  if (gPlayer.done) return time;
  const uint64_t p = gPlayer.periods++;
  const uint64_t position =
      (static_cast<uint64_t>(time->timeInfo.samplePosition.hi) << 32) | time->timeInfo.samplePosition.lo;
  if (gPlayer.fault.empty() && (index != static_cast<int32_t>(p & 1) || direct != ASIOFalse ||
                                position != static_cast<uint64_t>(gPlayer.frames) * (p + 1)))
    gPlayer.fault = "period " + std::to_string(p) + ": half " + std::to_string(index) + ", position " +
                    std::to_string(position);
  const double amplitude = std::pow(10.0, -6.0206 / 20);
  for (int32_t k = 0; k < gPlayer.frames; ++k) {
    const double n = static_cast<double>(p * static_cast<uint64_t>(gPlayer.frames) + static_cast<uint64_t>(k));
    const auto v = static_cast<int32_t>(std::lround(amplitude * 2147483647.0 * std::sin(2 * M_PI * 1000 * n / 48000)));
    static_cast<int32_t*>(gPlayer.infos[1].buffers[index])[k] = v;
    static_cast<int32_t*>(gPlayer.infos[2].buffers[index])[k] = v;
  }
  if (gPlayer.periods == kPeriods) gPlayer.done = true;
  (void)!write(STDOUT_FILENO, ".", 1);
  return time;
}
void Switch(int32_t, ASIOBool) {
  std::lock_guard<std::mutex> lock(gPlayer.lock);
  if (gPlayer.fault.empty()) gPlayer.fault = "the plain buffer switch";
}
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t selector, int32_t, void*, double*) { return selector == kAsioSupportsTimeInfo ? 1 : 0; }

int Fail(const char* what) {
  std::fprintf(stderr, "attached stream host: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  IUnknown* unknown = zarnasio::PennaplexASIO::Create(nullptr);
  void* object = nullptr;
  unknown->AddRef();
  if (unknown->QueryInterface(zarnasio::kPennaplexClassID, &object) != S_OK) return Fail("no IASIO");
  unknown->Release();
  auto* driver = static_cast<IASIO*>(object);
  if (driver->init(nullptr) != ASIOTrue) return Fail("init");
  int32_t inputs = 0, outputs = 0, minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  if (driver->getChannels(&inputs, &outputs) != ASE_OK) return Fail("the driver found no interface");
  driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
  gPlayer.frames = preferred;
  static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
  if (driver->createBuffers(gPlayer.infos, 3, preferred, &callbacks) != ASE_OK) return Fail("createBuffers");
  if (driver->start() != ASE_OK) return Fail("start");
  (void)!write(STDOUT_FILENO, "R", 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gPlayer.done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  driver->stop();
  driver->disposeBuffers();
  const ULONG left = driver->Release();
  std::lock_guard<std::mutex> lock(gPlayer.lock);
  std::printf("\nperiods %llu frames %d released %lu %s\n", static_cast<unsigned long long>(gPlayer.periods),
              gPlayer.frames, static_cast<unsigned long>(left), gPlayer.fault.empty() ? "ok" : gPlayer.fault.c_str());
  std::fflush(stdout);
  return gPlayer.done && gPlayer.fault.empty() && left == 0 ? 0 : 1;
}
