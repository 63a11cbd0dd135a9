// The interface driver as it stands: the control device and its protocol.
// DriverEntry creates "\Device\ZarnFWAControl" with the link
// "\DosDevices\ZARNFWA" (opened from user mode as "\\.\ZarnFWA"), installs
// the control dispatch and starts it; the unload routine undoes all of it.
// The bus-facing part of the driver joins here as it arrives.
#pragma once

#include "platform/wdm/wdm.h"

// The service name the machine registers the driver under.
inline constexpr const char16_t* kInterfaceDriverServiceName = u"ZarnFWA64";
// What a user program opens.
inline constexpr const char16_t* kInterfaceDriverUserDeviceName = u"\\\\.\\ZarnFWA";

NTSTATUS InterfaceShellDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// The control device while the driver is loaded, null otherwise.
PDEVICE_OBJECT InterfaceControlDevice();
