#include "plugins/workstation/tests/WorkstationTestFamily.h"

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoService.h"
#include "video/lib/testing/TestVideoConfig.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"

namespace workstationtest {

namespace {

class Config final : public TestVideoConfig {
 public:
  Config(const VideoService& service, std::shared_ptr<DeviceState> state)
      : TestVideoConfig(service, state->device), fState(std::move(state)) {}
  double GetPlaybackFrameDelay() override { return fState->playbackDelay; }
  unsigned long GetCaptureFrameDelay() override { return fState->captureDelay; }
  bool CanSendTimecode() override { return fState->canSendTimecode; }
  void SendFrameTimecode(unsigned long, const TimeCodeTime& time, bool dropFrame, bool converted,
                         unsigned long continuity, VideoFrame&) override {
    fState->timecodes.push_back({time, dropFrame, converted, continuity});
  }
  DeviceState& State() { return *fState; }

 private:
  std::shared_ptr<DeviceState> fState;
};

class PlaybackMode final : public TestVideoMode {
 public:
  PlaybackMode(VideoIsoc& isoc, DeviceState& state) : TestVideoMode(isoc, false), fState(state) {}

 protected:
  bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override {
    const bool taken = TestVideoMode::DoReleaseFrame(frame, enable, vsync);
    if (taken && enable && fState.keepQueued) {
      const uint8_t* bytes = frame.GetFramePtr();
      fState.queued.emplace_back(bytes, bytes + frame.GetFormat().BytesPerFrame());
    }
    return taken;
  }

 private:
  DeviceState& fState;
};

class ServiceImpl final : public TestVideoServiceImpl {
 public:
  explicit ServiceImpl(std::shared_ptr<DeviceState> state)
      : TestVideoServiceImpl(1, state->device), fState(std::move(state)) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override { return std::make_unique<ServiceImpl>(fState); }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    if (fState->device->firmwareUpdateMode) return VideoConfigPtr();
    auto* config = new Config(service, fState);
    fState->config = config;
    return VideoConfigPtr(config);
  }
  VideoIsocPtr CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const override {
    auto* isoc = new TestVideoIsoc(config, priority, fState->device);
    fState->lastIsoc = isoc;
    return VideoIsocPtr(isoc);
  }
  std::unique_ptr<VideoMode> CreatePlaybackMode(VideoIsoc& isoc) const override {
    return std::make_unique<PlaybackMode>(isoc, *fState);
  }

 private:
  std::shared_ptr<DeviceState> fState;
};

}  // namespace

TestVideoMode* DeviceState::PlaybackMode() const {
  return lastIsoc ? static_cast<TestVideoMode*>(lastIsoc->GetPlaybackMode()) : nullptr;
}

TestVideoMode* DeviceState::CaptureMode() const {
  return lastIsoc ? static_cast<TestVideoMode*>(lastIsoc->GetCaptureMode()) : nullptr;
}

Factory::Factory(std::vector<std::shared_ptr<DeviceState>> devices) : fDevices(std::move(devices)) {}

void Factory::SetupList() {
  for (const auto& state : fDevices) Append(std::make_unique<ServiceImpl>(state));
}

VideoService MakeService(const std::shared_ptr<DeviceState>& state) {
  return VideoService(std::make_unique<ServiceImpl>(state));
}

void SelectInput(DeviceState& state, unsigned long input) {
  if (state.config) state.config->SetInputSource(input, VideoConfig::kStoreOnly);
}

PCIResolver::PCIResolver() { ZarnVideoFamily::SetResolver(this); }
PCIResolver::~PCIResolver() { ZarnVideoFamily::SetResolver(nullptr); }

ZarnVideoFamily::PCIConfigAccess* PCIResolver::AsPCI(VideoConfig& config) {
  auto* own = dynamic_cast<Config*>(&config);
  return own ? own->State().pci.get() : nullptr;
}

ZarnVideoFamily::FireWireConfigAccess* PCIResolver::AsFireWire(VideoConfig&) { return nullptr; }

}  // namespace workstationtest
