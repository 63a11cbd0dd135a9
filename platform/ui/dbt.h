// Device-change notifications for windows: a window registers for a device
// interface class and gets WM_DEVICECHANGE when an interface of that class
// arrives (DBT_DEVICEARRIVAL) or is removed (DBT_DEVICEREMOVECOMPLETE). The
// message is sent to the window on its own thread; lParam is a
// DEV_BROADCAST_DEVICEINTERFACE_W with the class and the link name, valid
// during the call. Registrations end with their window.
#pragma once

#include "platform/ui/ui_types.h"

#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

typedef void* HDEVNOTIFY;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

// The record of a device-interface broadcast: the filter a window registers
// with (the name unused) and what the message carries. The name runs past
// the record's end; dbcc_size covers it.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
};
// A filter needs the fields up to the class (28 bytes); callers may pass a
// larger size.
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "device-interface broadcast header");

// Only DEVICE_NOTIFY_WINDOW_HANDLE with a DBT_DEVTYP_DEVICEINTERFACE filter
// is supported; anything else answers null with ERROR_INVALID_PARAMETER.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace platform::ui {
// Live registrations of the process (for tests and leak checks).
int DeviceNotificationCount();
// The window table calls this as a window is destroyed.
void ForgetDeviceNotifications(HWND hwnd);
}  // namespace platform::ui
