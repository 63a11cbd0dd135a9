#include "drivers/interface/transports/firewire/QuadletRequest.h"

#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/transports/firewire/FireWireProvider.h"

namespace {

// The bus driver's stale-generation status, bits 8-15 ignored.
constexpr uint32_t kStaleGeneration = 0xC0120090u;
constexpr uint32_t kStaleMask = 0xFFFF00FFu;

bool IsStale(NTSTATUS status) { return (static_cast<uint32_t>(status) & kStaleMask) == kStaleGeneration; }

}  // namespace

QuadletRequest::QuadletRequest(PDEVICE_OBJECT lower, FireWireProvider* provider, RemoveGate* guard, ULONG function)
    : AsyncRequest(guard), fLower(lower), fProvider(provider) {
  KeInitializeEvent(&fEvent, NotificationEvent, FALSE);
  fIrb.FunctionNumber = function;
  if (fLower) fIrp = IoAllocateIrp(fLower->StackSize, FALSE);
  fMdl = IoAllocateMdl(&fQuadlet, sizeof fQuadlet, FALSE, FALSE, nullptr);
  if (fMdl) MmBuildMdlForNonPagedPool(fMdl);
}

QuadletRequest::~QuadletRequest() {
  if (fIrp) IoFreeIrp(fIrp);
  if (fMdl) IoFreeMdl(fMdl);
}

void QuadletRequest::SetValue(uint32_t value) {
  fOutgoing = __builtin_bswap32(value);
  if (!__atomic_load_n(&fInFlight, __ATOMIC_SEQ_CST)) fQuadlet = fOutgoing;
}

uint32_t QuadletRequest::GetValue() const { return __builtin_bswap32(fQuadlet); }

bool QuadletRequest::Prepare(uint64_t address, Callback callback, void* context) {
  if (!fIrp || !fMdl) return false;
  SetCallback(callback, context);
  fArgument = 0;
  // Read and write share the layout of their address, lengths, MDL and
  // generation.
  auto& r = fIrb.u.AsyncRead;
  r.DestinationAddress.IA_Destination_ID = NODE_ADDRESS{};
  r.DestinationAddress.IA_Destination_Offset.Off_High = static_cast<USHORT>(address >> 32);
  r.DestinationAddress.IA_Destination_Offset.Off_Low = static_cast<ULONG>(address);
  r.nNumberOfBytesToRead = 4;
  r.nBlockSize = 4;
  r.fulFlags = 0;
  r.Mdl = fMdl;
  RefreshGeneration();
  return true;
}

void QuadletRequest::RefreshGeneration() {
  fIrb.u.AsyncRead.ulGeneration = fProvider ? fProvider->GetGenerationCount() : 0;
}

NTSTATUS QuadletRequest::IrpCompletion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<QuadletRequest*>(context);
  const NTSTATUS answer = self->Complete(irp->IoStatus.Status);
  // The submission's own reference: the request may go now.
  self->Release();
  return answer;
}

NTSTATUS QuadletRequest::OnComplete(NTSTATUS status) {
  const NTSTATUS answer = fCallback ? fCallback(fLower, fContext, status) : STATUS_MORE_PROCESSING_REQUIRED;
  // The flag and the guard go before the waiter is woken: a synchronous
  // request that timed out is sent again at once by its waiter.
  fGuard->Release();
  __atomic_store_n(&fInFlight, 0, __ATOMIC_SEQ_CST);
  if (!fCallback) KeSetEvent(&fEvent, IO_NO_INCREMENT, FALSE);
  return answer;
}

NTSTATUS QuadletRequest::Submit() {
  if (!fIrp || !fGuard) {
    if (fCallback) EndRun();
    return STATUS_UNSUCCESSFUL;
  }
  IoReuseIrp(fIrp, STATUS_SUCCESS);
  if (!NT_SUCCESS(fGuard->Acquire())) {
    // Acquire counted the refusal.
    fIrp->IoStatus.Status = STATUS_DELETE_PENDING;
    if (fCallback) {
      fCallback(fLower, fContext, STATUS_DELETE_PENDING);
      EndRun();
    }
    return STATUS_DELETE_PENDING;
  }
  RefreshGeneration();
  if (!fCallback) KeClearEvent(&fEvent);
  if (fIrp->StackCount < 1) {
    fGuard->Release();
    if (fCallback) EndRun();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (IsWrite()) fQuadlet = fOutgoing;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(fIrp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_1394_CLASS;
  next->Parameters.Others.Argument1 = &fIrb;
  __atomic_store_n(&fInFlight, 1, __ATOMIC_SEQ_CST);
  // The submission holds a reference until its completion has run, so that
  // a creator releasing the request while it is with the bus does not free
  // it under the completion.
  AddRef();
  IoSetCompletionRoutine(fIrp, IrpCompletion, this, TRUE, TRUE, TRUE);
  NTSTATUS status = IoCallDriver(fLower, fIrp);
  if (status == STATUS_PENDING && !fCallback) {
    KeWaitForSingleObject(&fEvent, Executive, KernelMode, FALSE, nullptr);
    status = CompletionStatus();
  }
  // A stale generation makes the provider read the count again for the
  // next attempt (also after a wait: the waiter is below dispatch level).
  if (IsStale(status) && KeGetCurrentIrql() < DISPATCH_LEVEL && fProvider) {
    fProvider->UpdateGenerationCount();
    return status;
  }
  if (status == STATUS_PENDING) return STATUS_SUCCESS;
  return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}
