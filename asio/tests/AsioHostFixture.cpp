#include "asio/tests/AsioHostFixture.h"

#include <algorithm>

#include "asio/ClassFactory.h"
#include "clientapi/sl/CardApi.h"

namespace {

int32_t HostSample(double hz, double amplitude, double rate, uint64_t frame) {
  const double v = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(frame) / rate);
  // A 24-bit sample in the upper three bytes, as the packed card carries it.
  return static_cast<int32_t>(std::lround(v * 8388607.0)) * 256;
}

}  // namespace

AsioHostFixture::Host& AsioHostFixture::TheHost() {
  static Host host;
  return host;
}

static void Switch(AsioHostFixture::Host& h, int32_t index) {
  std::lock_guard<std::mutex> lock(h.lock);
  ++h.switches;
  h.indexes.push_back(index);
  if (h.recorded.size() < static_cast<size_t>(h.channels)) h.recorded.resize(static_cast<size_t>(h.channels));
  for (const ASIOBufferInfo& info : h.infos) {
    auto* half = static_cast<int32_t*>(info.buffers[index]);
    if (info.isInput) {
      auto& keep = h.recorded[static_cast<size_t>(info.channelNum)];
      keep.insert(keep.end(), half, half + h.frames);
    }
  }
  for (int32_t k = 0; k < h.frames; ++k) {
    const uint64_t frame = h.played + static_cast<uint64_t>(k);
    const int32_t sample = h.sine ? HostSample(h.hz, h.amplitude, h.rate, frame)
                                  : static_cast<int32_t>(static_cast<uint32_t>(frame * 7919u) << 8);
    h.playedSamples.push_back(sample);
    for (const ASIOBufferInfo& info : h.infos)
      if (!info.isInput)
        static_cast<int32_t*>(info.buffers[index])[k] =
            static_cast<int32_t>(static_cast<uint32_t>(sample) + (static_cast<uint32_t>(info.channelNum) << 28));
  }
  h.played += static_cast<uint64_t>(h.frames);
  if (h.callOutputReady && h.driver) h.driver->outputReady();
}

static void BufferSwitch(int32_t index, ASIOBool) { Switch(AsioHostFixture::TheHost(), index); }
static void RateChanged(ASIOSampleRate) {}
static int32_t Message(int32_t selector, int32_t, void*, double*) {
  auto& h = AsioHostFixture::TheHost();
  std::lock_guard<std::mutex> lock(h.lock);
  h.messages.push_back(selector);
  if (selector == kAsioSupportsTimeInfo) return h.timeInfo ? 1 : 0;
  return 0;
}
static ASIOTime* SwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool) {
  auto& h = AsioHostFixture::TheHost();
  {
    std::lock_guard<std::mutex> lock(h.lock);
    h.times.push_back(*time);
  }
  Switch(h, index);
  return time;
}

size_t AsioHostFixture::Count(int32_t selector) {
  std::lock_guard<std::mutex> lock(TheHost().lock);
  return static_cast<size_t>(std::count(TheHost().messages.begin(), TheHost().messages.end(), selector));
}

ASIOCallbacks* AsioHostFixture::Callbacks() {
  static ASIOCallbacks callbacks{&BufferSwitch, &RateChanged, &Message, &SwitchTimeInfo};
  return &callbacks;
}

void AsioHostFixture::SetUp() {
  CardMachineFixture::SetUp();
  Host& h = TheHost();
  std::lock_guard<std::mutex> lock(h.lock);
  h.driver = nullptr;
  h.infos.clear();
  h.frames = h.channels = 0;
  h.timeInfo = false;
  h.callOutputReady = true;
  h.sine = false;
  h.hz = 1000;
  h.amplitude = 0.5;
  h.rate = 48000;
  h.played = 0;
  h.playedSamples.clear();
  h.recorded.clear();
  h.indexes.clear();
  h.times.clear();
  h.messages.clear();
  h.switches = 0;
}

void AsioHostFixture::TearDown() {
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().driver = nullptr;
  }
  CardMachineFixture::TearDown();
}

void AsioHostFixture::BootCard(bool withBox, hardware::BreakoutBox::Model model) {
  fCard = Card(4);
  if (withBox) {
    fBox = std::make_shared<hardware::BreakoutBox>(model);
    fCard->PlugBox(0, fBox);
  }
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  Run(600);
}

void AsioHostFixture::RunStreaming(int64_t milliseconds) {
  for (int64_t i = 0; i < milliseconds; ++i) {
    Run(1);
    for (int spin = 0; spin < 1000000 && zarn::NotificationsPending(); ++spin) std::this_thread::yield();
  }
}

IASIO* AsioHostFixture::NewDriver() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(zarnasio::GetDriverClassObject(zarnasio::kDriverClassID, IID_IClassFactory,
                                           reinterpret_cast<void**>(&factory)),
            S_OK);
  if (!factory) return nullptr;
  void* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, zarnasio::kDriverClassID, &object), S_OK);
  factory->Release();
  return static_cast<IASIO*>(object);
}

ULONG AsioHostFixture::ReleaseOnTheClock(IASIO* driver) {
  std::atomic<bool> done{false};
  ULONG left = 0;
  std::thread releaser([&] {
    left = driver->Release();
    done = true;
  });
  for (int i = 0; i < 10000 && !done.load(); ++i) {
    // The driver's sleeps wait on the machine clock.
    std::this_thread::yield();
    if (fSlots.empty()) platform::Clock::AdvanceMs(5);
    else Run(5);
  }
  releaser.join();
  return left;
}

ASIOError AsioHostFixture::CreateBuffers(IASIO* driver, int32_t channels, int32_t frames) {
  Host& h = TheHost();
  std::vector<ASIOBufferInfo> infos;
  for (int32_t c = 0; c < channels; ++c) infos.push_back(ASIOBufferInfo{ASIOTrue, c, {nullptr, nullptr}});
  for (int32_t c = 0; c < channels; ++c) infos.push_back(ASIOBufferInfo{ASIOFalse, c, {nullptr, nullptr}});
  {
    std::lock_guard<std::mutex> lock(h.lock);
    h.driver = driver;
    h.frames = frames;
    h.channels = channels;
  }
  const ASIOError result = driver->createBuffers(infos.data(), static_cast<int32_t>(infos.size()), frames, Callbacks());
  std::lock_guard<std::mutex> lock(h.lock);
  h.infos = infos;
  return result;
}
