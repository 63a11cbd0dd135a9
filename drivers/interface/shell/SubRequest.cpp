#include "drivers/interface/shell/SubRequest.h"

#include <cstring>

SubRequest::SubRequest(PDEVICE_OBJECT target, PIO_COMPLETION_ROUTINE routine, PVOID context, PVOID argument)
    : fTarget(target), fRoutine(routine), fContext(context), fArgument(argument) {
  if (fTarget) fIrp = IoAllocateIrp(fTarget->StackSize, FALSE);
}

SubRequest::~SubRequest() {
  if (fIrp) IoFreeIrp(fIrp);
}

void ReuseIrp(PIRP irp, NTSTATUS status) {
  if (irp) IoReuseIrp(irp, status);
}

void RequestRecord::Reset(RequestRecord* record, size_t bytes, uint32_t kind) {
  if (!record) return;
  std::memset(record, 0, bytes < sizeof(RequestRecord) ? sizeof(RequestRecord) : bytes);
  record->kind = kind;
}

NTSTATUS GetPhysicalDeviceObject(PDEVICE_OBJECT device, PDEVICE_OBJECT* physical) {
  if (physical) *physical = nullptr;
  if (!device) return STATUS_INVALID_PARAMETER;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK ioStatus{};
  PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, device, nullptr, 0, nullptr, &done, &ioStatus);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_DEVICE_RELATIONS;
  stack->Parameters.QueryDeviceRelations.Type = TargetDeviceRelation;
  NTSTATUS status = IoCallDriver(device, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = ioStatus.Status;
  }
  if (NT_SUCCESS(status)) {
    auto* relations = reinterpret_cast<PDEVICE_RELATIONS>(ioStatus.Information);
    if (relations) {
      if (relations->Count > 0 && physical) {
        *physical = relations->Objects[0];
        ObDereferenceObject(relations->Objects[0]);
      }
      for (ULONG i = 1; i < relations->Count; ++i) ObDereferenceObject(relations->Objects[i]);
      ExFreePool(relations);
    }
  }
  return status;
}
