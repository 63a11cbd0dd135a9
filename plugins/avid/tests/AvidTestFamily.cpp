#include "plugins/avid/tests/AvidTestFamily.h"

#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"
#include "video/lib/testing/TestVideoConfig.h"
#include "video/lib/testing/TestVideoService.h"

namespace avidtest {

namespace {

class Config final : public TestVideoConfig {
 public:
  Config(const VideoService& service, std::shared_ptr<DeviceState> state)
      : TestVideoConfig(service, state->device), fState(std::move(state)) {}
  unsigned long GetOperationMode() override { return fState->operationMode; }
  unsigned long GetPlaybackClockSource() override { return fState->playbackClock; }
  void SetPlaybackClockSource(unsigned long value, int) override { fState->playbackClock = value; }
  unsigned long GetInputSource() override { return fState->input; }
  unsigned long GetSoftwareID() override { return fState->device->softwareID; }
  bool SupportsFormat(const VideoFormat& format) override {
    for (unsigned long code : fState->unsupported)
      if (format.QTFormat() == code) return false;
    return TestVideoConfig::SupportsFormat(format);
  }

 private:
  std::shared_ptr<DeviceState> fState;
};

class ServiceImpl final : public TestVideoServiceImpl {
 public:
  explicit ServiceImpl(std::shared_ptr<DeviceState> state)
      : TestVideoServiceImpl(1, state->device), fState(std::move(state)) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override { return std::make_unique<ServiceImpl>(fState); }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    if (fState->device->firmwareUpdateMode) return VideoConfigPtr();
    return VideoConfigPtr(new Config(service, fState));
  }

 private:
  std::shared_ptr<DeviceState> fState;
};

}  // namespace

Factory::Factory(std::vector<std::shared_ptr<DeviceState>> devices) : fDevices(std::move(devices)) {}

void Factory::SetupList() {
  for (const auto& state : fDevices) Append(std::make_unique<ServiceImpl>(state));
}

VideoService MakeService(const std::shared_ptr<DeviceState>& state) {
  return VideoService(std::make_unique<ServiceImpl>(state));
}

Resolver::Resolver(std::vector<std::shared_ptr<DeviceState>> devices) : fDevices(std::move(devices)) {
  ZarnVideoFamily::SetResolver(this);
}

Resolver::~Resolver() { ZarnVideoFamily::SetResolver(nullptr); }

DeviceState* Resolver::Find(VideoConfig& config) {
  auto* own = dynamic_cast<TestVideoConfig*>(&config);
  if (!own) return nullptr;
  for (const auto& state : fDevices)
    if (state->device.get() == &own->GetDevice()) return state.get();
  return nullptr;
}

ZarnVideoFamily::PCIConfigAccess* Resolver::AsPCI(VideoConfig& config) {
  DeviceState* state = Find(config);
  return state ? state->pci.get() : nullptr;
}

ZarnVideoFamily::FireWireConfigAccess* Resolver::AsFireWire(VideoConfig& config) {
  DeviceState* state = Find(config);
  return state ? state->fireWire.get() : nullptr;
}

}  // namespace avidtest
