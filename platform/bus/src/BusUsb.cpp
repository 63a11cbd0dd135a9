// The USB bus's answers to its children's function drivers: the requests
// go to the bus's request service.
#include "platform/bus/src/BusChild.h"
#include "platform/bus/src/BusUsbRequests.h"

namespace platform::bus {

NTSTATUS ServeUsb(Child& child, PIRP irp) {
  BusUsb* bus = CurrentUsbBus();
  if (!bus) return CompleteBusRequest(irp, STATUS_NO_SUCH_DEVICE);
  return bus->Serve(child.pdo, irp);
}

NTSTATUS QueryUsbInterface(Child& child, PIRP irp) {
  BusUsb* bus = CurrentUsbBus();
  if (bus && bus->QueryInterface(child.pdo, irp)) return irp->IoStatus.Status;
  return CompleteBusRequest(irp, irp->IoStatus.Status, irp->IoStatus.Information);
}

}  // namespace platform::bus
