#include "platform/win32/device_broadcast.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<DeviceInterfaceListener> gListener{nullptr};
}  // namespace

void SetDeviceInterfaceListener(DeviceInterfaceListener listener) { gListener = listener; }

void BroadcastDeviceInterfaceChange(const GUID& interfaceClass, std::u16string_view link, bool arrival) {
  if (DeviceInterfaceListener listener = gListener.load()) listener(interfaceClass, link, arrival);
}

}  // namespace platform
