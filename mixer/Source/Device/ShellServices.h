// Stand-in for the mixer shell's record that a core device is built from:
// the interface's DeviceInfo, replaced by the shell's own when it lands. The
// controller's DeviceControllerClient is the shell's (mixer/app).
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServicesFwd.h"
#include "mixer/app/DeviceControllerClient.h"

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

}  // namespace coredevice_standin
