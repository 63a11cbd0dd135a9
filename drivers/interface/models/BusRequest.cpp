#include "drivers/interface/models/BusRequest.h"

#include <cstring>

BusRequest::BusRequest() : AsyncRequest(nullptr) { KeInitializeEvent(&fDone, NotificationEvent, FALSE); }

void BusRequest::Prepare(RequestTransport* transport, uint32_t first, uint32_t second, CompletionRoutine routine,
                         void* context) {
  fTransport = transport;
  fFirst = first;
  fSecond = second;
  fRoutine = routine;
  fRoutineContext = context;
  fResult = STATUS_SUCCESS;
  KeClearEvent(&fDone);
}

NTSTATUS BusRequest::Submit() {
  if (!fTransport) return STATUS_INVALID_DEVICE_STATE;
  KeClearEvent(&fDone);
  // The request's own hold while the transport has it.
  AddReference();
  const NTSTATUS status = fTransport->SubmitRequest(this);
  if (!NT_SUCCESS(status)) {
    Release();
    return status;
  }
  if (fRoutine || fCallback) return status;
  LARGE_INTEGER wait;
  wait.QuadPart = kSyncWait;
  if (KeWaitForSingleObject(&fDone, Executive, KernelMode, FALSE, &wait) == STATUS_TIMEOUT) return STATUS_LINK_TIMEOUT;
  return fResult;
}

NTSTATUS BusRequest::Complete(NTSTATUS status, uint32_t extra) {
  fExtra = extra;
  const NTSTATUS answer = AsyncRequest::Complete(status);
  Release();
  return answer;
}

NTSTATUS BusRequest::OnComplete(NTSTATUS status) {
  if (fRoutine) return fRoutine(fRoutineContext, fSecond, status, fExtra);
  if (fCallback) return fCallback(fCallbackDevice, fContext, status);
  fResult = status;
  KeSetEvent(&fDone, IO_NO_INCREMENT, FALSE);
  return status;
}

void BlockRequest::SetData(const void* bytes, uint32_t length) {
  if (length > kMaxPayload || (!bytes && length)) return;
  if (length) std::memcpy(fPayload, bytes, length);
  fLength = length;
}
