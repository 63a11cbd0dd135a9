// The video services of the booted machine, read from the two video
// drivers: the PCI cards behind the PCI video driver's service host first,
// then the FireWire units of the FireWire video driver. It stands where the
// video library's CompleteVideoServiceFactory stands.
#pragma once

#include <memory>
#include <vector>

#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class FireWireVideoDirectory;
class PCIVideoDirectory;

class MachineVideoServices : public VideoServiceSource {
 public:
  MachineVideoServices();
  ~MachineVideoServices() override;

  void UpdateServiceList() override;
  int GetNumServices() override;
  ConsoleVideoService GetNthService(int index) override;

  // The long names of the models.
  static UString ModelName(uint32_t softwareID);

 private:
  std::shared_ptr<FireWireVideoDirectory> fFireWire;
  std::shared_ptr<PCIVideoDirectory> fPCI;
  std::vector<ConsoleVideoService> fServices;
  bool fScanned = false;
};

}  // namespace Orvanta
