// The dispatch routines of a filter's files (see FilterFile.cpp).
#pragma once

#include <string_view>

#include "platform/ks/portcls.h"
#include "platform/wdm/io.h"

namespace platform::ks {

NTSTATUS DispatchFilterCreate(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchFilterClose(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchFilterControl(PDEVICE_OBJECT device, PIRP irp);
// The adapter device goes: the pins of the files still open on it stop
// and let go of their streams (the files' later requests no longer reach
// the port class).
void ReleaseFilesOfDevice(PDEVICE_OBJECT device);
// The port of the adapter device's subdevice `name` (case-insensitive),
// referenced for the caller, or null.
PUNKNOWN ReferencePortOfSubdevice(PDEVICE_OBJECT device, std::u16string_view name);

}  // namespace platform::ks
