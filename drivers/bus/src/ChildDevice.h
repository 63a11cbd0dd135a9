// The child devices of the software bus: their Plug and Play, power and
// system-control requests, answered by the bus itself or passed to the top
// of the bus device's own stack.
#pragma once

#include "platform/wdm/wdm.h"

NTSTATUS ChildDispatchPnp(PDEVICE_OBJECT child, PIRP irp);
NTSTATUS ChildDispatchPower(PDEVICE_OBJECT child, PIRP irp);
NTSTATUS ChildDispatchSystemControl(PDEVICE_OBJECT child, PIRP irp);
