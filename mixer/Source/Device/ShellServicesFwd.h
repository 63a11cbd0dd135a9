// Forward declarations of the mixer shell's records that the core devices
// take: the controller's interface (mixer/app) and, until the shell lands,
// the stand-in DeviceInfo of ShellServices.h.
#pragma once

class DeviceControllerClient;

namespace coredevice_standin {
struct DeviceInfo;
}  // namespace coredevice_standin

using coredevice_standin::DeviceInfo;
