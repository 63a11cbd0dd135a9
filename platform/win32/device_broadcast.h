// Device-interface changes as user mode hears them. The kernel's Plug and
// Play manager reports each interface it enables or disables here; the
// window layer listens and turns them into WM_DEVICECHANGE for the windows
// that registered for the interface's class. The two layers meet here so
// that neither links the other.
#pragma once

#include <string_view>

#include "platform/win32/types.h"

namespace platform {

// Called on the thread that changed the interface's state, outside the
// Plug and Play manager's locks. `link` is the interface's symbolic link.
using DeviceInterfaceListener = void (*)(const GUID& interfaceClass, std::u16string_view link, bool arrival);

// One listener per process (the window layer); null removes it.
void SetDeviceInterfaceListener(DeviceInterfaceListener listener);
void BroadcastDeviceInterfaceChange(const GUID& interfaceClass, std::u16string_view link, bool arrival);

}  // namespace platform
