#include "drivers/interface/transports/usb/USBPipePump.h"

#include <cstring>
#include <new>

#include "drivers/interface/transports/usb/UsbRoutines.h"

USBPipePump::USBPipePump(PDEVICE_OBJECT lower, ULONG bufferSize, uint32_t transfers, bool useWorker)
    : fLower(lower), fTransferCount(transfers), fBufferSize(bufferSize) {
  KeInitializeSpinLock(&fLock);
  KeInitializeEvent(&fIdle, NotificationEvent, FALSE);
  auto* records = static_cast<Transfer*>(DriverPool::Allocate(sizeof(Transfer) * transfers));
  bool complete = records != nullptr && lower != nullptr;
  for (uint32_t i = 0; complete && i < transfers; ++i) {
    Transfer& t = records[i];
    t.owner = this;
    t.irp = IoAllocateIrp(lower->StackSize, FALSE);
    t.buffer = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, bufferSize, ZarnPoolTag("ZUsb")));
    if (t.buffer) std::memset(t.buffer, 0, bufferSize);
    t.mdl = t.buffer ? IoAllocateMdl(t.buffer, bufferSize, FALSE, FALSE, nullptr) : nullptr;
    if (t.mdl) MmBuildMdlForNonPagedPool(t.mdl);
    complete = t.irp && t.mdl;
  }
  fTransfers = records;
  fComplete = complete;
  if (!complete) return;
  if (useWorker) fWorker = new (std::nothrow) WorkerThread(this, kWorkerPriority);
}

USBPipePump::~USBPipePump() {
  delete fWorker;
  fWorker = nullptr;
  if (!fTransfers) return;
  // Records past a failed allocation are still zero.
  for (uint32_t i = 0; i < fTransferCount; ++i) {
    Transfer& t = fTransfers[i];
    if (t.irp) IoFreeIrp(t.irp);
    if (t.mdl) IoFreeMdl(t.mdl);
    if (t.buffer) ExFreePool(t.buffer);
  }
  DriverPool::Free(fTransfers);
  fTransfers = nullptr;
}

void USBPipePump::Release() {
  if (InterlockedDecrement(&fReferences) != 0) return;
  Stop();
  delete this;
}

void USBPipePump::Begin(USBD_PIPE_HANDLE pipe) {
  InterlockedExchange(&fOutstanding, 1);
  InterlockedExchange(&fRefused, 0);
  InterlockedExchange(&fStopping, 0);
  KeClearEvent(&fIdle);
  fPipe = pipe;
  InterlockedExchange(&fRunning, 1);
}

void USBPipePump::DropOutstanding() {
  if (InterlockedDecrement(&fOutstanding) == 0) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
}

bool USBPipePump::SubmitTransfer(Transfer* t, ULONG flags, ULONG length) {
  if (!IsRunning()) return false;
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) {
    InterlockedIncrement(&fRefused);
    return false;
  }
  InterlockedIncrement(&fOutstanding);
  std::memset(&t->urb, 0, sizeof t->urb.UrbBulkOrInterruptTransfer);
  UsbBuildInterruptOrBulkTransferRequest(&t->urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), fPipe, nullptr, t->mdl,
                                         length, flags, nullptr);
  IoReuseIrp(t->irp, STATUS_SUCCESS);
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(t->irp);
  stack->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  stack->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  stack->Parameters.Others.Argument1 = &t->urb;
  IoSetCompletionRoutine(t->irp, Completion, t, TRUE, TRUE, TRUE);
  IoCallDriver(fLower, t->irp);
  return true;
}

NTSTATUS USBPipePump::Completion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* t = static_cast<Transfer*>(context);
  USBPipePump* self = t->owner;
  self->OnTransferDone(t, irp->IoStatus.Status);
  self->DropOutstanding();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void USBPipePump::Stop() {
  if (InterlockedExchange(&fRunning, 0) == 0) return;
  if (fPipe) AbortPipe(fPipe, fLower);
  fPipe = nullptr;
  OnStopped();
  InterlockedExchange(&fStopping, 1);
  DropOutstanding();
  KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr);
}

bool USBPipePump::Restart() {
  USBD_PIPE_HANDLE pipe = fPipe;
  if (!pipe) return false;
  Stop();
  return Start(pipe);
}
