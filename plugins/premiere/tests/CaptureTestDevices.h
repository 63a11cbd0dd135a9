// Devices for the capture settings tests: configurations of the video
// library's test family that answer as a FireWire or a PCI configuration,
// with the software ID, capture rate, input and compression a test gives.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoServiceFactory.h"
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

// A factory that lists test-family devices in order, each answering as the
// family it is given.
class FamilyServiceFactory : public VideoServiceFactory {
 public:
  using Entry = std::pair<std::shared_ptr<TestVideoDevice>, Family>;
  explicit FamilyServiceFactory(std::vector<Entry> devices) : fDevices(std::move(devices)) {}

 protected:
  void SetupList() override;

 private:
  std::vector<Entry> fDevices;
};

}  // namespace premiere_test
