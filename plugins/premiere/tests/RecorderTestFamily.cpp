#include "plugins/premiere/tests/RecorderTestFamily.h"

#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"

namespace premiere_test {

namespace {

class Audio final : public TestAudioClass {
 public:
  explicit Audio(RecorderDevice& state) : fState(state) {}
  uint32_t GetNumberOfInputs() override { return fState.audioInputs; }
  uint32_t SetSampleRate(uint32_t rate) override {
    return TestAudioClass::SetSampleRate(rate == fState.refusedRate ? 48000 : rate);
  }

 private:
  RecorderDevice& fState;
};

class Config final : public FamilyTestConfig {
 public:
  Config(const VideoService& service, RecorderDevice& state)
      : FamilyTestConfig(service, state.device, state.family), fState(state) {}
  RecorderDevice& fState;
};

class ServiceImpl final : public TestVideoServiceImpl {
 public:
  explicit ServiceImpl(std::shared_ptr<RecorderDevice> state)
      : TestVideoServiceImpl(1, state->device), fState(std::move(state)) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override { return std::make_unique<ServiceImpl>(fState); }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    auto* config = new Config(service, *fState);
    fState->config = config;
    return VideoConfigPtr(config);
  }
  VideoIsocPtr CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const override {
    auto* isoc = new TestVideoIsoc(config, priority, fState->device);
    fState->isoc = isoc;
    if (fState->onlyRate > 0)
      if (auto* mode = static_cast<TestVideoMode*>(isoc->GetCaptureMode())) mode->RunOnlyAt(fState->onlyRate);
    return VideoIsocPtr(isoc);
  }
  std::unique_ptr<AudioClass> CreateAudioObject(VideoConfigPtr) const override {
    auto audio = std::make_unique<Audio>(*fState);
    fState->audio = audio.get();
    return audio;
  }

 private:
  std::shared_ptr<RecorderDevice> fState;
};

class Factory final : public VideoServiceFactory {
 public:
  explicit Factory(std::vector<std::shared_ptr<RecorderDevice>> devices) : fDevices(std::move(devices)) {}

 protected:
  void SetupList() override {
    for (const auto& state : fDevices) Append(std::make_unique<ServiceImpl>(state));
  }

 private:
  std::vector<std::shared_ptr<RecorderDevice>> fDevices;
};

struct FireWireAccess final : ZarnVideoFamily::FireWireConfigAccess {
  uint32_t GetAudioRoutingWord() override { return 0; }
  uint32_t GetAudioBank(int, int) override { return 0; }
  void SetAudioBank(int, int, uint32_t, int) override {}
  void SetAudioRoutingMode(uint32_t, int) override {}
  void SetHDAudio(uint32_t, int) override {}
  void SetAvidMode(bool) override {}
  void SetPlaybackMode(bool) override {}
  bool GetPlaybackModeFlags(uint32_t&) override { return false; }
  uint32_t GetDeviceKind() override { return 0; }
};

}  // namespace

RecorderDevice::RecorderDevice(Family family, uint32_t softwareID) : family(family) {
  device->softwareID = softwareID;
  device->fireWireFormats = family == Family::kFireWire;
}

TestVideoMode* RecorderDevice::CaptureMode() const {
  return isoc ? static_cast<TestVideoMode*>(isoc->GetCaptureMode()) : nullptr;
}

class RecorderDevices::Resolver final : public ZarnVideoFamily::Resolver {
 public:
  ZarnVideoFamily::PCIConfigAccess* AsPCI(VideoConfig& config) override {
    auto* own = dynamic_cast<Config*>(&config);
    return own && own->fState.family == Family::kPCI ? &own->fState.pci : nullptr;
  }
  ZarnVideoFamily::FireWireConfigAccess* AsFireWire(VideoConfig& config) override {
    auto* own = dynamic_cast<Config*>(&config);
    return own && own->fState.family == Family::kFireWire ? &fFireWire : nullptr;
  }
  FireWireAccess fFireWire;
};

RecorderDevices::RecorderDevices(std::vector<std::shared_ptr<RecorderDevice>> devices)
    : fResolver(std::make_unique<Resolver>()) {
  PreferredDevice::SetFactoryMaker(
      [devices] { return std::unique_ptr<VideoServiceFactory>(std::make_unique<Factory>(devices)); });
  ZarnVideoFamily::SetResolver(fResolver.get());
}

RecorderDevices::~RecorderDevices() {
  ZarnVideoFamily::SetResolver(nullptr);
  PreferredDevice::SetFactoryMaker(nullptr);
}

}  // namespace premiere_test
