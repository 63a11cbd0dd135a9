// The hardware instance over the test family: sharing a device that another
// program holds, the stream configuration's argument checks, the queue
// depth by active mode, the query and capability answers, the empty
// input-name list, and the adaptor's callbacks against the host's threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/hosts/avid/AvidHost.h"
#include "platform/win32/clock.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"
#include "plugins/avid/Device.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoService.h"

namespace {

using avidtest::DeviceState;

// Records the events it is posted; a hook may run inside the post.
struct Sink final : acf::HostEventSink {
  acf::ACFRESULT QueryInterface(const GUID&, void**) override { return acf::kNoInterface; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  acf::ACFRESULT Post(uint32_t event, int32_t code, acf::IACFUnknown*) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.emplace_back(event, code);
    }
    if (hook) hook();
    return acf::kOK;
  }
  std::vector<std::pair<uint32_t, int32_t>> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  std::atomic<uint32_t> refs{1};
  std::mutex mutex;
  std::vector<std::pair<uint32_t, int32_t>> events;
  std::function<void()> hook;
};

class AvidDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    acf::HostLog* log = avidhost::MakeLog(fHost.SharedRecord());
    AvidPlugIn::SetHostLog(log);
    log->Release();
  }
  void TearDown() override {
    if (fControl) fControl->Release();
    if (fFactory) fFactory->Release();
    fResolver.reset();
    AvidPlugIn::SetHostLog(nullptr);
    EXPECT_EQ(AvidPlugIn::LiveObjects(), 0);
  }

  static std::shared_ptr<DeviceState> PCI() {
    auto state = std::make_shared<DeviceState>();
    state->device->softwareID = 1;
    state->pci = std::make_unique<avidtest::FakePCI>();
    return state;
  }
  static std::shared_ptr<DeviceState> FireWire() {
    auto state = std::make_shared<DeviceState>();
    state->device->softwareID = 36;
    state->fireWire = std::make_unique<avidtest::FakeFireWire>();
    return state;
  }

  AvidPlugIn::Device& Open(const std::shared_ptr<DeviceState>& state) {
    fState = state;
    fResolver.reset();
    fResolver = std::make_unique<avidtest::Resolver>(std::vector<std::shared_ptr<DeviceState>>{state});
    EXPECT_EQ(fHost.Unknown()->QueryInterface(acf::kIID_HostComponentFactory, reinterpret_cast<void**>(&fFactory)),
              acf::kOK);
    EXPECT_EQ(AvidPlugIn::Device::Create(avidtest::MakeService(state), nullptr, fFactory, &fControl), acf::kOK);
    return *static_cast<AvidPlugIn::Device*>(fControl);
  }

  avidhost::AvidHost fHost;
  avidtest::DriverRegistration fDrivers;
  std::shared_ptr<DeviceState> fState;
  std::unique_ptr<avidtest::Resolver> fResolver;
  acf::HostComponentFactory* fFactory = nullptr;
  acf::IHw_Control* fControl = nullptr;
};

TEST_F(AvidDeviceTest, BusyDeviceGivesAnInstanceThatStartsOnlyOnceAcquired) {
  auto state = PCI();
  state->device->claimAnswers = {false};  // another program holds the video
  AvidPlugIn::Device& device = Open(state);
  ASSERT_NE(fControl, nullptr);
  EXPECT_FALSE(device.IsOpened());
  int64_t actual = -1;
  EXPECT_EQ(fControl->StartStreams(0, &actual), acf::kHardwareNotAvailable);
  EXPECT_EQ(fControl->StartStreams(0, &actual), acf::kHardwareNotAvailable);
  acf::IHw_Sharing* sharing = nullptr;
  ASSERT_EQ(fControl->QueryInterface(acf::kIID_IHw_Sharing, reinterpret_cast<void**>(&sharing)), acf::kOK);
  EXPECT_EQ(sharing->IsShareable(), 1);
  EXPECT_EQ(sharing->AcquireHardware(), acf::kOK);
  EXPECT_TRUE(device.IsOpened());
  EXPECT_EQ(fControl->StartStreams(0, &actual), acf::kOK);
  EXPECT_EQ(sharing->ReleaseHardware(), acf::kOK);
  EXPECT_FALSE(device.IsOpened());
  EXPECT_EQ(fControl->StartStreams(0, &actual), acf::kHardwareNotAvailable);
  EXPECT_EQ(fControl->StartStreams(0, nullptr), acf::kPointer);
  sharing->Release();
}

TEST_F(AvidDeviceTest, StreamIndexesAndModesOutsideTheirRangesAreRefused) {
  Open(PCI());
  struct Case {
    uint32_t index, mode;
    acf::ACFRESULT mode6, stop8;
  };
  const Case cases[] = {{0, 0, acf::kOK, acf::kOK},         {1, 4, acf::kOK, acf::kOK},
                        {2, 0, acf::kInvalidArg, acf::kInvalidArg}, {0, 5, acf::kInvalidArg, acf::kOK},
                        {7, 9, acf::kInvalidArg, acf::kInvalidArg}};
  for (const Case& c : cases) {
    EXPECT_EQ(fControl->SetStreamMode(c.index, c.mode), c.mode6) << c.index << " " << c.mode;
    EXPECT_EQ(fControl->RequestStop(c.index), c.stop8) << c.index;
  }
  EXPECT_EQ(fControl->PerformStops(), acf::kOK);
}

TEST_F(AvidDeviceTest, QueueDepthFollowsTheActiveModeAndTheFamily) {
  for (bool fireWire : {false, true}) {
    auto state = fireWire ? FireWire() : PCI();
    // Held elsewhere: the FireWire unit's audio routing waits for the
    // hardware (and its driver's audio interface).
    state->device->claimAnswers = {false};
    Open(state);
    uint32_t depth = 0;
    EXPECT_EQ(fControl->GetQueueDepth(&depth), acf::kOK);
    EXPECT_EQ(depth, 1u);
    fControl->SetState(0, 3, 0);
    fControl->GetQueueDepth(&depth);
    EXPECT_EQ(depth, 3u);
    fControl->SetState(1, 1, 0);  // another stream: nothing changes
    fControl->GetQueueDepth(&depth);
    EXPECT_EQ(depth, 3u);
    fControl->SetState(0, 2, 0);
    fControl->GetQueueDepth(&depth);
    EXPECT_EQ(depth, fireWire ? 8u : 6u);
    EXPECT_EQ(fControl->GetQueueDepth(nullptr), acf::kPointer);
    fControl->Release();
    fControl = nullptr;
    fFactory->Release();
    fFactory = nullptr;
  }
}

TEST_F(AvidDeviceTest, QueriesCapabilitiesAndInputNamesAnswerTheirValues) {
  Open(PCI());
  struct Query {
    GUID iid;
    bool given;
  };
  const Query queries[] = {{acf::kIID_IHw_Control, true},     {acf::kIID_IUnknown, true},
                           {acf::kIID_IHw_Capabilities, true}, {acf::kIID_IHw_Sharing, true},
                           {acf::kIID_HostString, false},      {acf::kIID_IVideo_FormatEnumerator, false}};
  for (const Query& q : queries) {
    void* object = nullptr;
    EXPECT_EQ(fControl->QueryInterface(q.iid, &object), q.given ? acf::kOK : acf::kNoInterface);
    EXPECT_EQ(object != nullptr, q.given);
    if (object) static_cast<acf::IACFUnknown*>(fControl)->Release();
  }
  acf::IHw_Capabilities* capabilities = nullptr;
  ASSERT_EQ(fControl->GetCapabilities(&capabilities), acf::kOK);
  uint32_t out = 99;
  EXPECT_EQ(capabilities->GetCount(1, &out), 1);
  EXPECT_EQ(out, 16u);
  EXPECT_EQ(capabilities->GetCount(2, &out), 0);
  EXPECT_EQ(out, 0u);
  for (uint32_t kind = 0; kind <= 14; ++kind) {
    out = 99;
    const bool known = kind >= 1 && kind <= 13;
    EXPECT_EQ(capabilities->Supports(kind, &out), known ? 1 : 0) << kind;
    EXPECT_EQ(out, known && kind != 3 && kind != 7 && kind != 8 ? 1u : 0u) << kind;
  }
  capabilities->Release();
  uint32_t control = 0;
  EXPECT_EQ(fControl->Control(2, &control), acf::kOK);
  EXPECT_EQ(control, 0x7FFFFFFFu);
  EXPECT_EQ(fControl->Control(4, &control), acf::kNotImplemented);

  // The host sees an empty list of input names.
  acf::IAudio_HostInputNameEnumerator& names = *static_cast<AvidPlugIn::Device*>(fControl);
  uint32_t any = 7;
  EXPECT_EQ(names.HasNames(&any), acf::kOK);
  EXPECT_EQ(any, 0u);
  acf::HostString* name = nullptr;
  EXPECT_EQ(names.NextName(&name), acf::kEnumerationEnd);
  EXPECT_EQ(name, nullptr);
}

// The callbacks post under no lock: a host that releases the hardware from
// another thread while it takes the event is not stopped by the instance.
TEST_F(AvidDeviceTest, CallbacksPostOutsideTheDeviceLock) {
  auto state = PCI();
  AvidPlugIn::Device& device = Open(state);
  ASSERT_TRUE(device.IsOpened());
  Sink sink;
  ASSERT_EQ(fControl->SetEventSink(&sink), acf::kOK);
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].first, acf::kEventReferenceUnlocked);

  std::atomic<bool> released{false};
  sink.hook = [&] {
    auto done = std::async(std::launch::async, [&] {
      device.Sharing()->ReleaseHardware();
      released = true;
    });
    // A lock held across the post would keep the release waiting for good.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  };
  // The digital input now matches the device rate: the input mask changes.
  state->pci->digitalKnown = true;
  state->pci->digitalRate = 48000;
  std::thread timer([&] { static_cast<AvidPlugIn::ZARNDevice::Client&>(device).AudioStarted(); });
  timer.join();
  EXPECT_TRUE(released);
  EXPECT_FALSE(device.IsOpened());
  auto events = sink.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], std::make_pair(acf::kEventConfiguration, acf::kConfigurationChanged));
  sink.hook = nullptr;
  // The same mask again posts nothing.
  static_cast<AvidPlugIn::ZARNDevice::Client&>(device).AudioStarted();
  EXPECT_EQ(sink.Events().size(), 2u);
  fControl->SetEventSink(nullptr);
  EXPECT_EQ(sink.refs, 1u);
}

// The library's timer thread delivers callbacks while the host acquires and
// releases: the instance's state stays whole (the thread sanitizer build
// sees any access outside the device lock).
TEST_F(AvidDeviceTest, CallbacksRaceAcquireAndRelease) {
  auto state = PCI();
  AvidPlugIn::Device& device = Open(state);
  std::atomic<bool> stop{false};
  std::thread timer([&] {
    while (!stop) {
      static_cast<AvidPlugIn::ZARNDevice::Client&>(device).ConfigurationChanged();
      static_cast<AvidPlugIn::ZARNDevice::Client&>(device).AudioStarted();
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(device.Sharing()->ReleaseHardware(), acf::kOK);
    EXPECT_FALSE(device.IsOpened());
    EXPECT_EQ(device.Sharing()->AcquireHardware(), acf::kOK);
    EXPECT_TRUE(device.IsOpened());
  }
  stop = true;
  timer.join();
}

}  // namespace

namespace {

// Capture started on the device's default format posts the first start's
// configuration event once; started again with the format unchanged, the
// running mode is neither stopped nor restarted.
TEST_F(AvidDeviceTest, UnchangedFormatLeavesTheRunningModeAlone) {
  platform::Clock::SetManual(true);
  auto state = PCI();
  AvidPlugIn::Device& device = Open(state);
  ASSERT_TRUE(device.IsOpened());
  avidhost::EventSink sink;
  ASSERT_EQ(fControl->SetEventSink(&sink), acf::kOK);
  ASSERT_EQ(fControl->SetState(0, 3, 0), acf::kOK);
  ASSERT_EQ(fControl->SetStreamMode(0, 0), acf::kOK);
  int64_t actual = 0;
  ASSERT_EQ(fControl->StartStreams(0, &actual), acf::kOK);
  auto* mode = static_cast<TestVideoMode*>(device.Adaptor().GetIsoc()->GetCaptureMode());
  ASSERT_TRUE(mode->IsActive());
  const int stopped = mode->StoppedCount();
  EXPECT_EQ(sink.Count(acf::kEventConfiguration), 1u);
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(fControl->RequestStop(0), acf::kOK);
    EXPECT_EQ(fControl->PerformStops(), acf::kOK);
    EXPECT_EQ(fControl->SetStreamMode(0, 0), acf::kOK);
    EXPECT_EQ(fControl->StartStreams(0, &actual), acf::kOK);
    EXPECT_TRUE(mode->IsActive());
    EXPECT_EQ(mode->StoppedCount(), stopped);
  }
  // Only the first start says so.
  for (const auto& event : sink.Events()) {
    if (event.event == acf::kEventConfiguration) {
      EXPECT_EQ(event.code, acf::kConfigurationChanged);
    }
  }
  EXPECT_EQ(sink.Count(acf::kEventConfiguration), 1u);
  EXPECT_EQ(device.Sharing()->ReleaseHardware(), acf::kOK);
  EXPECT_FALSE(mode->IsActive());
  fControl->SetEventSink(nullptr);
  platform::Clock::SetManual(false);
}

TEST_F(AvidDeviceTest, SampleRatesAnswerTheirCodes) {
  Open(PCI());
  acf::IAudio_Stream* audio = nullptr;
  ASSERT_EQ(fControl->QueryInterface(acf::kIID_IAudio_Stream, reinterpret_cast<void**>(&audio)), acf::kOK);
  int32_t code = 0;
  EXPECT_EQ(audio->GetSampleRateCode(&code), acf::kOK);
  EXPECT_EQ(code, 18);  // the driver runs at 48000 Hz
  EXPECT_EQ(audio->SetSampleRateCode(99), acf::kInvalidArg);
  struct Case {
    int32_t code;
    double rate;
  };
  for (const Case& c : {Case{13, 44100}, Case{23, 88200}, Case{28, 96000}, Case{18, 48000}}) {
    EXPECT_EQ(audio->SetSampleRateCode(c.code), acf::kOK);
    EXPECT_EQ(fDrivers.pci.rate, c.rate);
    EXPECT_EQ(audio->GetSampleRateCode(&code), acf::kOK);
    EXPECT_EQ(code, c.code);
  }
  uint32_t size = 0, channels = 0, inSize = 0, inChannels = 0;
  EXPECT_EQ(audio->SetupChannels(1, &size, 40, &channels, 0, &inSize, 8, &inChannels), acf::kOK);
  EXPECT_EQ(channels, 8u);  // the driver's eight
  EXPECT_EQ(inChannels, 0u);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(inSize, 64u);
  audio->Release();
}

}  // namespace

namespace {

// The reference lock is posted when the sink is given, then whenever a
// callback finds it changed: 0x3001 locked, 0x3002 not.
TEST_F(AvidDeviceTest, ReferenceLockChangesArePostedByTheCallbacks) {
  auto state = PCI();
  state->pci->captureClock = 0x20000;  // capture on the reference input
  AvidPlugIn::Device& device = Open(state);
  ASSERT_TRUE(device.IsOpened());
  avidhost::EventSink sink;
  ASSERT_EQ(fControl->SetEventSink(&sink), acf::kOK);
  auto& client = static_cast<AvidPlugIn::ZARNDevice::Client&>(device);
  struct Step {
    bool genlock;
    bool viaConfiguration;  // else audio started
    size_t locked, unlocked;  // events so far
  };
  const Step steps[] = {{true, false, 1, 1}, {true, true, 1, 1}, {false, true, 1, 2}, {false, false, 1, 2},
                        {true, true, 2, 2}};
  for (const Step& s : steps) {
    state->device->statusBits = s.genlock ? VideoConfig::kStatusGenlocked : 0;
    device.Adaptor().GetConfig()->Update();  // the configuration's poll reads the status
    if (s.viaConfiguration)
      client.ConfigurationChanged();
    else
      client.AudioStarted();
    EXPECT_EQ(sink.Count(acf::kEventReferenceLocked), s.locked) << s.genlock;
    EXPECT_EQ(sink.Count(acf::kEventReferenceUnlocked), s.unlocked) << s.genlock;
  }
  fControl->SetEventSink(nullptr);
}

}  // namespace
