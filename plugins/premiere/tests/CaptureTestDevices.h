// Devices for the capture settings tests: configurations of the video
// library's test family that answer as a FireWire or a PCI configuration,
// with the software ID, capture rate, input and compression a test gives.
#pragma once

#include <cstdint>
#include <memory>

#include "video/lib/VideoConfigPtr.h"
#include "video/lib/testing/TestVideoConfig.h"

namespace premiere_test {

enum class Family { kFireWire, kPCI, kNeither };

class FamilyTestConfig : public TestVideoConfig {
 public:
  FamilyTestConfig(const VideoService& service, std::shared_ptr<TestVideoDevice> device, Family family);
  // Only tested against null by the plug-in: the family's own
  // configuration classes answer themselves here.
  FireWireVideoConfig* GetFireWireVideoConfig(bool) override;
  PCIVideoConfig* GetPCIVideoConfig(bool) override;

 private:
  Family fFamily;
};

struct DeviceSetup {
  Family family = Family::kPCI;
  uint32_t softwareID = 2;
  double rate = 29.97;
  uint32_t input = 5;
  uint32_t compression = 0;
};

VideoConfigPtr MakeDevice(const DeviceSetup& setup);

}  // namespace premiere_test
