// Forward declarations of the mixer shell's records that the core devices
// take. Until the shell lands they name the stand-ins of ShellServices.h.
#pragma once

namespace coredevice_standin {
struct DeviceInfo;
class DeviceControllerClient;
}  // namespace coredevice_standin

using coredevice_standin::DeviceControllerClient;
using coredevice_standin::DeviceInfo;
