#include "drivers/video/pci/UserClient.h"

#include "drivers/video/pci/ServiceHostDevice.h"

namespace pcivideo {

UserClient::UserClient(PFILE_OBJECT owner, HostedService* service, PCIVideoDevice* device)
    : fOwner(owner), fService(service), fId(ServiceHostDevice::NextConnectionId()), fDevice(device) {}

void UserClient::SendMessage(uint32_t value1, uint32_t value2) {
  const uint32_t payload[3] = {fId, value1, value2};
  ServiceHostDevice::PostToFile(fOwner, kConnectionMessage, sizeof payload, payload);
}

void UserClient::PostDeviceEvent(uint32_t code, uint64_t argument1, uint64_t argument2, uint32_t argument3,
                                 uint32_t argument4) {
  uint8_t payload[32];
  std::memcpy(payload, &fId, 4);
  std::memcpy(payload + 4, &code, 4);
  std::memcpy(payload + 8, &argument1, 8);
  std::memcpy(payload + 16, &argument2, 8);
  std::memcpy(payload + 24, &argument3, 4);
  std::memcpy(payload + 28, &argument4, 4);
  ServiceHostDevice::PostToFile(fOwner, kConnectionMessage, sizeof payload, payload);
}

}  // namespace pcivideo
