#include "asio/pennaplex/tests/PennaplexBench.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "asio/pennaplex/PennaplexASIO.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

namespace {

void Switch(int32_t index, ASIOBool direct) {
  auto& host = PennaplexDriverTest::TheHost();
  if (host.inSwitch) host.inSwitch();
  std::lock_guard<std::mutex> lock(host.lock);
  host.indexes.push_back(index);
  host.directs.push_back(direct);
  size_t inputs = 0;
  for (const ASIOBufferInfo& info : host.infos) {
    const auto* samples = static_cast<const int32_t*>(info.buffers[index]);
    if (info.isInput) {
      if (host.recorded.size() <= inputs) host.recorded.resize(inputs + 1);
      host.recorded[inputs].insert(host.recorded[inputs].end(), samples, samples + host.frames);
      ++inputs;
    }
  }
  for (int32_t k = 0; k < host.frames; ++k) {
    const double t = static_cast<double>(host.played + static_cast<uint64_t>(k)) / host.rate;
    const auto v = static_cast<int32_t>(std::lround(host.amplitude * 2147483647.0 * std::sin(2 * M_PI * host.hz * t)));
    host.playedSamples.push_back(v);
    for (const ASIOBufferInfo& info : host.infos)
      if (!info.isInput) static_cast<int32_t*>(info.buffers[index])[k] = v;
  }
  host.played += static_cast<uint64_t>(host.frames);
  ++host.switches;
}

ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  {
    auto& host = PennaplexDriverTest::TheHost();
    std::lock_guard<std::mutex> lock(host.lock);
    host.positions.push_back((static_cast<uint64_t>(time->timeInfo.samplePosition.hi) << 32) |
                             time->timeInfo.samplePosition.lo);
  }
  Switch(index, direct);
  return time;
}

void RateChanged(ASIOSampleRate rate) {
  auto& host = PennaplexDriverTest::TheHost();
  std::lock_guard<std::mutex> lock(host.lock);
  host.rateChanges.push_back(rate);
}

int32_t Message(int32_t selector, int32_t, void*, double*) {
  auto& host = PennaplexDriverTest::TheHost();
  if (selector == kAsioSupportsTimeInfo) return host.timeInfo ? 1 : 0;
  std::lock_guard<std::mutex> lock(host.lock);
  host.messages.push_back(selector);
  return 1;
}

}  // namespace

PennaplexDriverTest::Host& PennaplexDriverTest::TheHost() {
  static Host host;
  return host;
}

ASIOCallbacks* PennaplexDriverTest::Callbacks() {
  static ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
  return &callbacks;
}

void PennaplexDriverTest::SetUp() {
  ASSERT_TRUE(fBench.Booted());
  ServiceListManager::Clear();
  PXUserServiceHost::Instance().Close();
  Host& host = TheHost();
  std::lock_guard<std::mutex> lock(host.lock);
  host.driver = nullptr;
  host.infos.clear();
  host.frames = 0;
  host.timeInfo = true;
  host.played = 0;
  host.playedSamples.clear();
  host.recorded.clear();
  host.indexes.clear();
  host.directs.clear();
  host.positions.clear();
  host.messages.clear();
  host.rateChanges.clear();
  host.inSwitch = nullptr;
  host.switches = 0;
  platform::Clock::SetManual(true);
}

void PennaplexDriverTest::TearDown() {
  ServiceListManager::Clear();
  PXUserServiceHost::Instance().Close();
  platform::Clock::SetManual(false);
}

std::shared_ptr<hardware::PennaplexUnit> PennaplexDriverTest::Plug(uint32_t model) {
  const uint32_t slot = fBench.Plug(model, 0x00C0FFEE + model);
  auto unit = fBench.Unit(slot);
  if (unit) unit->SetInputSine(0, 1000, -6.0206);
  return unit;
}

IASIO* PennaplexDriverTest::NewDriver() {
  IUnknown* unknown = zarnasio::PennaplexASIO::Create(nullptr);
  if (!unknown) return nullptr;
  void* driver = nullptr;
  unknown->AddRef();
  unknown->QueryInterface(zarnasio::kPennaplexClassID, &driver);
  unknown->Release();
  TheHost().driver = static_cast<IASIO*>(driver);
  return static_cast<IASIO*>(driver);
}

ASIOError PennaplexDriverTest::CreateBuffers(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames) {
  Host& host = TheHost();
  std::vector<ASIOBufferInfo> infos;
  for (int32_t c = 0; c < inputs; ++c) infos.push_back({ASIOTrue, c, {}});
  for (int32_t c = 0; c < outputs; ++c) infos.push_back({ASIOFalse, c, {}});
  const ASIOError result = driver->createBuffers(infos.data(), static_cast<int32_t>(infos.size()), frames, Callbacks());
  std::lock_guard<std::mutex> lock(host.lock);
  host.infos = infos;
  host.frames = frames;
  return result;
}

void PennaplexDriverTest::RunStreaming(int64_t milliseconds, uint32_t connection) {
  for (int64_t ms = 0; ms < milliseconds; ++ms) {
    platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
    const uint64_t periods = ServiceHost().Periods(connection);
    WaitUntil([&] { return static_cast<uint64_t>(TheHost().switches.load()) >= periods; });
  }
}

size_t PennaplexDriverTest::Count(int32_t selector) {
  Host& host = TheHost();
  std::lock_guard<std::mutex> lock(host.lock);
  size_t n = 0;
  for (int32_t m : host.messages) n += m == selector;
  return n;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}
