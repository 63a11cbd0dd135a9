#include "plugins/premiere/tests/CaptureTestDevices.h"

#include "video/lib/testing/TestVideoService.h"

namespace premiere_test {

FamilyTestConfig::FamilyTestConfig(const VideoService& service, std::shared_ptr<TestVideoDevice> device,
                                   Family family)
    : TestVideoConfig(service, std::move(device)), fFamily(family) {}

FireWireVideoConfig* FamilyTestConfig::GetFireWireVideoConfig(bool) {
  return fFamily == Family::kFireWire ? reinterpret_cast<FireWireVideoConfig*>(this) : nullptr;
}

PCIVideoConfig* FamilyTestConfig::GetPCIVideoConfig(bool) {
  return fFamily == Family::kPCI ? reinterpret_cast<PCIVideoConfig*>(this) : nullptr;
}

namespace {

// The test family's service whose configurations answer as the family's.
class FamilyService : public TestVideoServiceImpl {
 public:
  FamilyService(int32_t service, std::shared_ptr<TestVideoDevice> device, Family family)
      : TestVideoServiceImpl(service, std::move(device)), fFamily(family) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override {
    return std::make_unique<FamilyService>(fService, GetDevice(), fFamily);
  }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    if (GetDevice()->firmwareUpdateMode) return VideoConfigPtr();
    return VideoConfigPtr(new FamilyTestConfig(service, GetDevice(), fFamily));
  }

 private:
  Family fFamily;
};

}  // namespace

void FamilyServiceFactory::SetupList() {
  int32_t service = 1;
  for (const auto& [device, family] : fDevices) Append(std::make_unique<FamilyService>(service++, device, family));
}

VideoConfigPtr MakeDevice(const DeviceSetup& setup) {
  auto device = std::make_shared<TestVideoDevice>();
  device->softwareID = setup.softwareID;
  device->fireWireFormats = setup.family == Family::kFireWire;
  auto* config = new FamilyTestConfig(MakeTestVideoService(device), device, setup.family);
  VideoConfigPtr handle(config);
  VideoConfig::ConfigMode* mode = config->GetCaptureConfigMode();
  mode->SetValue((mode->GetValue() & ~0xF00u) | setup.compression, VideoConfig::kStoreOnly);
  mode->SetFrameRate(setup.rate);
  config->SetInputSource(setup.input, VideoConfig::kStoreOnly);
  return handle;
}

}  // namespace premiere_test
