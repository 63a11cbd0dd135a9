#include "drivers/video/fwvideo/FWVideoBusRequest.h"

#include "drivers/video/fwvideo/BusTarget.h"
#include "drivers/video/fwvideo/RemovalGate.h"

NTSTATUS CallBus(PIRB irb, PDEVICE_OBJECT busDevice) {
  if (!busDevice) return STATUS_NO_SUCH_DEVICE;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_1394_CLASS, busDevice, nullptr, 0, nullptr, 0, TRUE, &done, &io);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = irb;
  NTSTATUS status = IoCallDriver(busDevice, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = io.Status;
  }
  return status;
}

namespace {

// Points the next stack location of the IRP at the bus with the IRB.
void AimAtBus(PIRP irp, PIRB irb) {
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_1394_CLASS;
  next->Parameters.Others.Argument1 = irb;
}

ULONG ToBus(ULONG v) { return __builtin_bswap32(v); }

}  // namespace

// ---- FWVideoBusRequest ----

FWVideoBusRequest::FWVideoBusRequest(BusTarget* node, ULONG function) : fNode(node), fFunction(function) {
  KeInitializeEvent(&fEvent, NotificationEvent, FALSE);
  fIrb.FunctionNumber = function;
}

FWVideoBusRequest::~FWVideoBusRequest() {
  if (fQuadletMdl) IoFreeMdl(fQuadletMdl);
  if (fIrp) IoFreeIrp(fIrp);
}

bool FWVideoBusRequest::Init() {
  PDEVICE_OBJECT bus = fNode ? fNode->BusDevice() : nullptr;
  if (!bus) return false;
  fIrp = IoAllocateIrp(static_cast<CCHAR>(bus->StackSize), FALSE);
  fQuadletMdl = IoAllocateMdl(&fQuadlet, sizeof fQuadlet, FALSE, FALSE, nullptr);
  if (!fIrp || !fQuadletMdl) return false;
  MmBuildMdlForNonPagedPool(fQuadletMdl);
  return true;
}

void FWVideoBusRequest::Release() {
  if (InterlockedDecrement(&fReferences) == 0) delete this;
}

void FWVideoBusRequest::SetQuadlet(ULONG value) { fQuadlet = ToBus(value); }
ULONG FWVideoBusRequest::GetQuadlet() const { return ToBus(fQuadlet); }

void FWVideoBusRequest::Complete(NTSTATUS status) {
  fLastStatus = status;
  KeSetEvent(&fEvent, IO_NO_INCREMENT, FALSE);
}

NTSTATUS FWVideoBusRequest::OnComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<FWVideoBusRequest*>(context);
  RemovalGate* gate = self->fNode->Gate();
  InterlockedExchange(&self->fInFlight, 0);
  self->Complete(irp->IoStatus.Status);
  if (gate) gate->Leave();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS FWVideoBusRequest::SubmitOnce() {
  if (fIrp) IoReuseIrp(fIrp, STATUS_SUCCESS);
  RemovalGate* gate = fNode ? fNode->Gate() : nullptr;
  if (!gate) return STATUS_UNSUCCESSFUL;
  if (!gate->Enter()) {
    if (fIrp) fIrp->IoStatus.Status = STATUS_DELETE_PENDING;
    return STATUS_DELETE_PENDING;
  }
  PrepareIrb();
  KeClearEvent(&fEvent);
  if (!fIrp || fIrp->CurrentLocation <= 1) {
    gate->Leave();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  AimAtBus(fIrp, &fIrb);
  InterlockedExchange(&fInFlight, 1);
  IoSetCompletionRoutine(fIrp, OnComplete, this, TRUE, TRUE, TRUE);
  // The completion routine sets the event whether the bus pended or not.
  IoCallDriver(fNode->BusDevice(), fIrp);
  KeWaitForSingleObject(&fEvent, Executive, KernelMode, FALSE, nullptr);
  return fLastStatus;
}

NTSTATUS FWVideoBusRequest::Submit() {
  NTSTATUS status = SubmitOnce();
  // A request of an older generation goes once more with the generation
  // read anew; one that fails again is reported, so that a read never
  // counts as done with its quadlet unfilled.
  if (IsGenerationFailure(status) && KeGetCurrentIrql() < DISPATCH_LEVEL && fNode->RefreshGeneration())
    status = SubmitOnce();
  return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}

NTSTATUS FWVideoBusRequest::Run() {
  if (InterlockedExchange(&fBusy, 1) != 0) return STATUS_SUCCESS;
  const NTSTATUS status = Submit();
  InterlockedExchange(&fBusy, 0);
  return status;
}

// ---- the request kinds ----

AsyncReadRequest* AsyncReadRequest::Create(BusTarget* node, ULONGLONG offset) {
  auto* r = new (std::nothrow) AsyncReadRequest(node);
  if (!r) return nullptr;
  if (!r->Init()) {
    r->Release();
    return nullptr;
  }
  auto& a = r->Irb().u.AsyncRead;
  a.DestinationAddress.IA_Destination_Offset.Off_High = static_cast<USHORT>(offset >> 32);
  a.DestinationAddress.IA_Destination_Offset.Off_Low = static_cast<ULONG>(offset);
  a.nNumberOfBytesToRead = 4;
  a.nBlockSize = 4;
  a.fulFlags = 0;
  a.Mdl = r->QuadletMdl();
  return r;
}

void AsyncReadRequest::PrepareIrb() { Irb().u.AsyncRead.ulGeneration = Node()->Generation(); }

AsyncWriteRequest* AsyncWriteRequest::Create(BusTarget* node, ULONGLONG offset) {
  auto* r = new (std::nothrow) AsyncWriteRequest(node);
  if (!r) return nullptr;
  if (!r->Init()) {
    r->Release();
    return nullptr;
  }
  auto& a = r->Irb().u.AsyncWrite;
  a.DestinationAddress.IA_Destination_Offset.Off_High = static_cast<USHORT>(offset >> 32);
  a.DestinationAddress.IA_Destination_Offset.Off_Low = static_cast<ULONG>(offset);
  a.nNumberOfBytesToWrite = 4;
  a.nBlockSize = 4;
  a.fulFlags = 0;
  a.Mdl = r->QuadletMdl();
  return r;
}

void AsyncWriteRequest::PrepareIrb() {
  if (Node()) Irb().u.AsyncWrite.ulGeneration = Node()->Generation();
}

AsyncStreamRequest* AsyncStreamRequest::Create(BusTarget* node, ULONG channel) {
  auto* r = new (std::nothrow) AsyncStreamRequest(node);
  if (!r) return nullptr;
  if (!r->Init()) {
    r->Release();
    return nullptr;
  }
  auto& s = r->Irb().u.AsyncStream;
  s.nChannel = channel;
  s.ulTag = 0;
  s.ulSynch = 0;
  s.nSpeed = SPEED_FLAGS_400;
  return r;
}

void AsyncStreamRequest::SetChunk(PMDL mdl, ULONG length) {
  auto& s = Irb().u.AsyncStream;
  s.Mdl = mdl;
  s.nNumberOfBytesToStream = length;
  s.fulFlags = 0;
}

// ---- RawRequest ----

RawRequest::~RawRequest() {
  if (fIrp) IoFreeIrp(fIrp);
}

bool RawRequest::Init(BusTarget* node, Completion completion, void* context) {
  fNode = node;
  fCompletion = completion;
  fContext = context;
  PDEVICE_OBJECT bus = node ? node->BusDevice() : nullptr;
  if (!bus) return false;
  fIrp = IoAllocateIrp(static_cast<CCHAR>(bus->StackSize), FALSE);
  return fIrp != nullptr;
}

NTSTATUS RawRequest::OnComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<RawRequest*>(context);
  RemovalGate* gate = self->fNode->Gate();
  self->fCompletion(self->fContext, irp->IoStatus.Status);
  gate->Leave();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS RawRequest::Submit(PIRB irb) {
  RemovalGate* gate = fNode ? fNode->Gate() : nullptr;
  if (!fIrp || !gate) {
    fCompletion(fContext, STATUS_INSUFFICIENT_RESOURCES);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  IoReuseIrp(fIrp, STATUS_SUCCESS);
  if (!gate->Enter()) {
    fIrp->IoStatus.Status = STATUS_DELETE_PENDING;
    fCompletion(fContext, STATUS_DELETE_PENDING);
    return STATUS_DELETE_PENDING;
  }
  AimAtBus(fIrp, irb);
  IoSetCompletionRoutine(fIrp, OnComplete, this, TRUE, TRUE, TRUE);
  return IoCallDriver(fNode->BusDevice(), fIrp);
}
