// Stand-in for the mixer shell's records that a core device is built from:
// the interface's DeviceInfo and the controller's DeviceControllerClient.
// Replaced by the shell's own declarations when it lands.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServicesFwd.h"

namespace coredevice_standin {

// One attached interface as the device list found it.
struct DeviceInfo {
  UString fName;
  UString fUniqueID;
  int32_t fDeviceType = 0;
  int32_t fFound = -1;
  // The interface's id in the interface driver (the USB models keep the
  // service ID of their audio service in the low word).
  uint64_t fDeviceID = 0;
  int32_t fConnection = 0;
};

// What a core device may ask of its controller.
class DeviceControllerClient {
 public:
  virtual ~DeviceControllerClient() = default;
  // The hardware state changed (pairing, names, mixer state): refresh the
  // views of the controller.
  virtual void RefreshFromDevice() = 0;
};

}  // namespace coredevice_standin
