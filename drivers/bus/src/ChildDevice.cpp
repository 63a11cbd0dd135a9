#include "drivers/bus/src/ChildDevice.h"

#include <cstring>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/src/BusDriverState.h"
#include "drivers/bus/src/ChildBusObject.h"

namespace {

// The identifier is built in a buffer of 256 wide characters: at most 255
// characters of the description's text, and never past its 260 bytes (a
// text without its NUL is cut, not read beyond).
constexpr size_t kIdCharacters = 255;

ChildDeviceExtension* ExtensionOf(PDEVICE_OBJECT device) {
  return static_cast<ChildDeviceExtension*>(device->DeviceExtension);
}

ChildBusObject* BusOf(PDEVICE_OBJECT child) { return static_cast<ChildBusObject*>(ExtensionOf(child)->bus); }

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// The answer to an ID query: one text and two NULs (a multi-string of one
// entry) from nonpaged pool, owned by the requester.
NTSTATUS AnswerText(PIRP irp, const char16_t* text, size_t length) {
  auto* answer = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPoolNx, (length + 2) * sizeof(WCHAR), kBusPoolTag));
  if (!answer) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
  std::memcpy(answer, text, length * sizeof(WCHAR));
  answer[length] = 0;
  answer[length + 1] = 0;
  irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(answer);
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS QueryId(PDEVICE_OBJECT child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  ChildRecord copy;
  ChildBusObject* bus = BusOf(child);
  if (!bus || !bus->CopyRecordOf(child, &copy)) return Complete(irp, STATUS_UNSUCCESSFUL);
  char16_t text[kIdCharacters + 1] = {};
  size_t length = 0;
  switch (stack->Parameters.QueryId.IdType) {
    case BusQueryDeviceID:
    case BusQueryHardwareIDs: {
      const char* id = copy.description.hardwareId;
      while (length < kIdCharacters && length < sizeof(copy.description.hardwareId) && id[length]) {
        text[length] = static_cast<unsigned char>(id[length]);
        ++length;
      }
      break;
    }
    case BusQueryInstanceID:
      RtlStringCchPrintfW(text, kIdCharacters + 1, u"%04x", copy.description.instance);
      while (text[length]) ++length;
      break;
    default:
      // Compatible IDs, serial number, container ID: none.
      return Complete(irp, STATUS_NOT_SUPPORTED);
  }
  return AnswerText(irp, text, length);
}

NTSTATUS TargetRelation(PDEVICE_OBJECT child, PIRP irp) {
  auto* relations =
      static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, sizeof(DEVICE_RELATIONS), kBusPoolTag));
  if (!relations) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
  relations->Count = 1;
  relations->Objects[0] = child;
  ObReferenceObject(child);
  if (auto* old = reinterpret_cast<PDEVICE_RELATIONS>(irp->IoStatus.Information)) {
    for (ULONG i = 0; i < old->Count; ++i)
      if (old->Objects[i]) ObDereferenceObject(old->Objects[i]);
    ExFreePool(old);
  }
  irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS ResourceInterface(PDEVICE_OBJECT child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.QueryInterface.Version == 0) return Complete(irp, irp->IoStatus.Status);
  if (stack->Parameters.QueryInterface.Size < sizeof(ChildResourceInterface) || !stack->Parameters.QueryInterface.Interface)
    return Complete(irp, STATUS_INVALID_PARAMETER);
  ChildBusObject* bus = BusOf(child);
  auto* record = reinterpret_cast<ChildResourceInterface*>(stack->Parameters.QueryInterface.Interface);
  record->Size = sizeof(ChildResourceInterface);
  record->Version = 1;
  record->Context = static_cast<ChildBus*>(bus);
  record->InterfaceReference = ChildBusObject::InterfaceReference;
  record->InterfaceDereference = ChildBusObject::InterfaceDereference;
  record->GetChildResources = ChildBusObject::GetChildResources;
  // One reference for the requester, which it gives back through the
  // record's dereference.
  ChildBusObject::InterfaceReference(record->Context);
  return Complete(irp, STATUS_SUCCESS);
}

// Which minor functions fail with STATUS_UNSUCCESSFUL when nobody in the
// bus device's stack handles them (1), and which keep the child's own
// status (0).
bool UnhandledFails(UCHAR minor) {
  switch (minor) {
    case IRP_MN_READ_CONFIG:
    case IRP_MN_WRITE_CONFIG:
    case IRP_MN_EJECT:
    case IRP_MN_SET_LOCK:
    case IRP_MN_QUERY_BUS_INFORMATION:
    case 0x18:  // query legacy bus information
      return true;
    default:
      return minor >= 0x19;
  }
}

NTSTATUS ParentDone(PDEVICE_OBJECT top, PIRP parentIrp, PVOID context) {
  auto* childIrp = static_cast<PIRP>(IoGetCurrentIrpStackLocation(parentIrp)->Parameters.Others.Argument1);
  ObDereferenceObject(top);
  bool unhandledFails = context != nullptr;
  if (parentIrp->IoStatus.Status != STATUS_NOT_SUPPORTED)
    childIrp->IoStatus.Status = parentIrp->IoStatus.Status;
  else if (unhandledFails)
    childIrp->IoStatus.Status = STATUS_UNSUCCESSFUL;
  childIrp->IoStatus.Information = parentIrp->IoStatus.Information;
  IoFreeIrp(parentIrp);
  IoCompleteRequest(childIrp, IO_NO_INCREMENT);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends a copy of the child's request to the top of the bus device's
// stack and completes the child's request with its answer.
NTSTATUS PassToParentStack(PDEVICE_OBJECT child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(ExtensionOf(child)->busDevice);
  PIRP parentIrp = IoAllocateIrp(static_cast<CCHAR>(top->StackSize + 1), FALSE);
  if (!parentIrp) {
    ObDereferenceObject(top);
    return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
  }
  // The first location is the bus's own: the child's request and the top.
  IoSetNextIrpStackLocation(parentIrp);
  PIO_STACK_LOCATION own = IoGetCurrentIrpStackLocation(parentIrp);
  own->DeviceObject = top;
  own->Parameters.Others.Argument1 = irp;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(parentIrp);
  next->MajorFunction = stack->MajorFunction;
  next->MinorFunction = stack->MinorFunction;
  next->Flags = stack->Flags;
  next->Parameters = stack->Parameters;
  next->FileObject = stack->FileObject;
  parentIrp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  parentIrp->IoStatus.Information = irp->IoStatus.Information;
  parentIrp->RequestorMode = KernelMode;
  IoSetCompletionRoutine(parentIrp, ParentDone,
                         UnhandledFails(stack->MinorFunction) ? reinterpret_cast<PVOID>(1) : nullptr, TRUE, TRUE,
                         TRUE);
  IoMarkIrpPending(irp);
  IoCallDriver(top, parentIrp);
  return STATUS_PENDING;
}

}  // namespace

NTSTATUS ChildDispatchPnp(PDEVICE_OBJECT child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  ChildDeviceExtension* extension = ExtensionOf(child);
  // A deleted child (its record gone, perhaps its bus too) only takes its
  // remove request, which succeeds.
  if (extension->flags & kChildFlagDeleted)
    return Complete(irp, stack->MinorFunction == IRP_MN_REMOVE_DEVICE ? STATUS_SUCCESS : STATUS_NO_SUCH_DEVICE);
  ChildBusObject* bus = BusOf(child);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      bus->ChildStarted(child);
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_RESOURCES:
    case IRP_MN_QUERY_RESOURCE_REQUIREMENTS:
    case IRP_MN_FILTER_RESOURCE_REQUIREMENTS:
    case IRP_MN_SURPRISE_REMOVAL:
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_REMOVE_DEVICE:
      bus->CompleteRemoval(child);
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_QUERY_DEVICE_RELATIONS:
      if (stack->Parameters.QueryDeviceRelations.Type == TargetDeviceRelation) return TargetRelation(child, irp);
      return Complete(irp, irp->IoStatus.Status);
    case IRP_MN_QUERY_INTERFACE:
      if (stack->Parameters.QueryInterface.InterfaceType &&
          *stack->Parameters.QueryInterface.InterfaceType == kChildResourceInterfaceGuid)
        return ResourceInterface(child, irp);
      return PassToParentStack(child, irp);
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
      if (!caps || caps->Version < 1) return Complete(irp, STATUS_UNSUCCESSFUL);
      caps->SurpriseRemovalOK = 1;
      return PassToParentStack(child, irp);
    }
    case IRP_MN_QUERY_ID:
      return QueryId(child, irp);
    case IRP_MN_READ_CONFIG:
    case IRP_MN_WRITE_CONFIG:
    case IRP_MN_EJECT:
    case IRP_MN_SET_LOCK:
    case IRP_MN_QUERY_PNP_DEVICE_STATE:
    case IRP_MN_QUERY_BUS_INFORMATION:
    case IRP_MN_DEVICE_USAGE_NOTIFICATION:
    case 0x18:  // query legacy bus information
      return PassToParentStack(child, irp);
    default:
      // Device text, 0x0E and everything from 0x19 up: unchanged.
      return Complete(irp, irp->IoStatus.Status);
  }
}

NTSTATUS ChildDispatchPower(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PoStartNextPowerIrp(irp);
  NTSTATUS status = stack->MinorFunction <= IRP_MN_QUERY_POWER ? STATUS_SUCCESS : irp->IoStatus.Status;
  irp->IoStatus.Information = 0;
  return Complete(irp, status);
}

NTSTATUS ChildDispatchSystemControl(PDEVICE_OBJECT, PIRP irp) {
  UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  if (minor <= 9 || minor == 11) return Complete(irp, STATUS_UNSUCCESSFUL);
  return Complete(irp, irp->IoStatus.Status);
}
