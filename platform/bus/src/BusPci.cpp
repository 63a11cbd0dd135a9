// The PCI Express bus's standard bus interface: configuration space and
// the DMA adapter.
#include <algorithm>
#include <cstring>

#include "platform/bus/src/BusChild.h"
#include "hardware/pcie/PcieUnit.h"
#include "platform/bus/pci.h"
#include "platform/bus/src/BusInternal.h"

namespace platform::bus {

namespace {

void InterfaceReference(PVOID context) { InterlockedIncrement(&static_cast<Child*>(context)->interfaceReferences); }
void InterfaceDereference(PVOID context) {
  auto* child = static_cast<Child*>(context);
  std::lock_guard<std::mutex> lock(ChildLifetimeLock());
  InterlockedDecrement(&child->interfaceReferences);
  FreeChildIfUnused(child);
}

ULONG SetBusData(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length) {
  auto* child = static_cast<Child*>(context);
  if (dataType != PCI_WHICHSPACE_CONFIG || !buffer || !child->present) return 0;
  return static_cast<hardware::PcieUnit&>(*child->unit).WriteConfig(offset, buffer, length);
}

ULONG GetBusData(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length) {
  auto* child = static_cast<Child*>(context);
  if (dataType != PCI_WHICHSPACE_CONFIG || !buffer || !child->present) return 0;
  return static_cast<const hardware::PcieUnit&>(*child->unit).ReadConfig(offset, buffer, length);
}

BOOLEAN TranslateBusAddress(PVOID, PHYSICAL_ADDRESS busAddress, ULONG, PULONG addressSpace,
                            PPHYSICAL_ADDRESS translated) {
  if (addressSpace) *addressSpace = 0;
  if (translated) *translated = busAddress;
  return TRUE;
}

PDMA_ADAPTER GetDmaAdapter(PVOID, PDEVICE_DESCRIPTION description, PULONG mapRegisters) {
  return CreateDmaAdapter(description, mapRegisters);
}

}  // namespace

NTSTATUS QueryPciInterface(Child& child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& q = stack->Parameters.QueryInterface;
  if (child.family != hardware::BusFamily::kPcie || !q.InterfaceType || *q.InterfaceType != GUID_BUS_INTERFACE_STANDARD ||
      !q.Interface)
    return CompleteBusRequest(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  if (q.Size < sizeof(BUS_INTERFACE_STANDARD) || q.Version < 1) return CompleteBusRequest(irp, STATUS_INVALID_PARAMETER);
  auto* bus = reinterpret_cast<PBUS_INTERFACE_STANDARD>(q.Interface);
  bus->Size = sizeof(BUS_INTERFACE_STANDARD);
  bus->Version = 1;
  bus->Context = &child;
  bus->InterfaceReference = InterfaceReference;
  bus->InterfaceDereference = InterfaceDereference;
  bus->TranslateBusAddress = TranslateBusAddress;
  bus->GetDmaAdapter = GetDmaAdapter;
  bus->SetBusData = SetBusData;
  bus->GetBusData = GetBusData;
  InterfaceReference(&child);
  return CompleteBusRequest(irp, STATUS_SUCCESS);
}

}  // namespace platform::bus
