// Device objects with an explicit security descriptor. The descriptor is
// given in the descriptor definition language, DACL only:
//
//   D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;WD)
//
// Each ACE is (type;flags;rights;;;trustee): type A allows, D denies;
// rights are GA, GR, GW, GX (and FA, FR, FW, FX); trustees are two-letter
// names. A program on the machine runs as an ordinary interactive user:
// everyone (WD), authenticated users (AU), users (BU) and interactive (IU)
// are its trustees, system (SY) and administrators (BA) are not. Its open
// of a device with a descriptor succeeds only when the DACL allows every
// right it asks for (GENERIC_READ/FILE_READ_DATA read, GENERIC_WRITE/
// FILE_WRITE_DATA write, GENERIC_EXECUTE execute, GENERIC_ALL all three)
// and denies none of them; kernel-mode opens are not checked. A device
// without a descriptor opens as before.
#pragma once

#include <string>

#include "platform/wdm/io.h"

NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                              DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN exclusive,
                              PCUNICODE_STRING defaultSddlString, LPCGUID deviceClassGuid,
                              PDEVICE_OBJECT* deviceObject);

namespace platform::wdm {

// The descriptor a device was created with, empty when none.
std::u16string DeviceSddl(PDEVICE_OBJECT device);
// Whether a user program may open the device asking for `access`.
bool UserMayOpen(PDEVICE_OBJECT device, ACCESS_MASK access);
// Whether the text is a DACL this machine reads.
bool IsReadableSddl(std::u16string_view sddl);

}  // namespace platform::wdm
