#include "drivers/interface/transports/usb/USBRegisterRequest.h"

#include <cstring>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/transports/usb/USBProviderBase.h"

USBRegisterRequest::USBRegisterRequest(PDEVICE_OBJECT lower, USBProviderBase* provider)
    : AsyncRequest(nullptr), fLower(lower), fProvider(provider) {
  KeInitializeEvent(&fEvent, NotificationEvent, FALSE);
}

USBRegisterRequest::~USBRegisterRequest() { DriverPool::Free(fBlock); }

bool USBRegisterRequest::Prepare(Kind kind, uint32_t address, uint32_t length, Callback callback, void* context) {
  fKind = kind;
  fAddress = address;
  fLength = kind == kBlock ? length : 4;
  SetCallback(callback, context);
  fArgument = 0;
  if (kind == kBlock) {
    DriverPool::Free(fBlock);
    fBlock = static_cast<uint8_t*>(DriverPool::Allocate(length < 4 ? 4 : length));
    if (!fBlock) return false;
  }
  return true;
}

void USBRegisterRequest::SetData(const void* bytes, uint32_t length) {
  if (fBlock && bytes && length == fLength) std::memcpy(fBlock, bytes, length);
}

NTSTATUS USBRegisterRequest::OnComplete(NTSTATUS) {
  if (fCallback) return fCallback(fLower, fContext, fCompletionStatus);
  KeSetEvent(&fEvent, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS USBRegisterRequest::Submit() {
  if (!fProvider) {
    if (fCallback) EndRun();
    return STATUS_UNSUCCESSFUL;
  }
  if (fCallback) {
    const NTSTATUS status = fProvider->QueueRequest(this);
    if (!NT_SUCCESS(status)) EndRun();
    return status;
  }
  KMUTEX* mutex = fProvider->ControlMutex();
  KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr);
  KeClearEvent(&fEvent);
  NTSTATUS status = fProvider->QueueRequest(this);
  if (NT_SUCCESS(status)) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -static_cast<LONGLONG>(kWaitMs) * 10'000;
    if (KeWaitForSingleObject(&fEvent, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
      // Off the queue, so an answer that still comes completes nothing;
      // one that came between the wait and here has set the event.
      if (fProvider->ForgetRequest(this) || KeReadStateEvent(&fEvent) == 0) {
        status = STATUS_IO_TIMEOUT;
      } else {
        status = CompletionStatus();
      }
    } else {
      status = CompletionStatus();
    }
  }
  KeReleaseMutex(mutex, FALSE);
  return status;
}
