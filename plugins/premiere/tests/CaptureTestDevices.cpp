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
