// The child devices of the simulated buses, shared by the bus drivers'
// parts: the controller (Buses.cpp) creates and reports them, and each
// family's file answers what function drivers ask of its children.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hardware/Unit.h"
#include "platform/wdm/wdm.h"

namespace hardware {
class Hardware;
}

namespace platform::bus {

struct BusController;
struct PciFunction;

// One unit as its bus reports it: the child physical device object.
struct Child {
  BusController* bus = nullptr;
  hardware::BusFamily family = hardware::BusFamily::kFireWire;
  hardware::Hardware* hardware = nullptr;
  uint32_t slot = 0;
  std::shared_ptr<hardware::Unit> unit;
  PDEVICE_OBJECT pdo = nullptr;
  // Cleared under the buses' lock when the unit is pulled; read without it
  // by the requests its driver sends.
  std::atomic<bool> present{true};
  volatile LONG interfaceReferences = 0;
  DEVICE_POWER_STATE power = PowerDeviceD0;
  // A PCI Express function's ranges, line and host (PciFunctions.cpp).
  PciFunction* pci = nullptr;
  // Requests being dispatched to the child, and whether its bus let it go
  // (under ChildLifetimeLock): a child its bus deletes while its driver
  // still sends it a request, or still holds its bus interface, is freed
  // when the last of those ends, as the object it stands for outlives its
  // deletion while it is referenced.
  int dispatches = 0;
  bool deleted = false;
};

// Guards the children's dispatch counts and deletion; held briefly, with
// nothing else taken inside it.
std::mutex& ChildLifetimeLock();
// Frees a child its bus let go once no request is dispatched to it and its
// driver gave back every interface reference. With ChildLifetimeLock held.
void FreeChildIfUnused(Child* child);

// Completes the request with the status and information.
NTSTATUS CompleteBusRequest(PIRP irp, NTSTATUS status, ULONG_PTR information = 0);

// IEEE 1394 (Bus1394.cpp): IOCTL_1394_CLASS of a FireWire child.
NTSTATUS Serve1394(Child& child, PIRP irp);
// The bus's generation: bus resets so far (0 when the buses start).
uint32_t Generation1394();
void ForgetGeneration1394();

// USB (BusUsb.cpp): IOCTL_INTERNAL_USB_SUBMIT_URB of a USB child.
NTSTATUS ServeUsb(Child& child, PIRP irp);
// IRP_MN_QUERY_INTERFACE of a USB child for the USBDI interface; other
// requests keep their status.
NTSTATUS QueryUsbInterface(Child& child, PIRP irp);

// PCI Express (BusPci.cpp): IRP_MN_QUERY_INTERFACE of a PCI Express child
// for the standard bus interface; other requests keep their status.
NTSTATUS QueryPciInterface(Child& child, PIRP irp);

// PCI Express functions' registers, interrupt and time (PciFunctions.cpp):
// the bus gives a plugged function its ranges and line and takes them back
// when it is pulled; the function's requests for its resources and its
// configuration space (IRP_MN_READ_CONFIG/WRITE_CONFIG) are answered here.
void AttachPciFunction(Child& child);
void DetachPciFunction(Child& child);
void SettlePciFunctions();
NTSTATUS ServePciResources(Child& child, PIRP irp);
NTSTATUS ServePciConfig(Child& child, PIRP irp, bool write);

}  // namespace platform::bus
