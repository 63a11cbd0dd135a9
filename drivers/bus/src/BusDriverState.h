// What the bus driver keeps driver-wide: the driver object, the status of
// the last request, the one bus device and its ChildBus.
#pragma once

#include "drivers/bus/src/BusPool.h"
#include "platform/wdm/wdm.h"

class ChildBusObject;

struct BusDriver : BusPoolObject {
  PDRIVER_OBJECT driver;
  NTSTATUS lastStatus;
  PDEVICE_OBJECT busDevice;  // the bus's functional device object, null when none
  ChildBusObject* childBus;
};

// The driver's state; null before DriverEntry and after the unload.
BusDriver* TheBusDriver();
// The teardown of a ChildBus tells the driver it is gone.
void BusDriverForgetChildBus(ChildBusObject* bus);
// Completes the request with the status (and the information given).
NTSTATUS CompleteBusRequest(PIRP irp, NTSTATUS status, ULONG_PTR information);
