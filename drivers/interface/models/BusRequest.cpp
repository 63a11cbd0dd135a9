#include "drivers/interface/models/BusRequest.h"

#include <cstring>

BusRequest::BusRequest() { KeInitializeEvent(&fDone, NotificationEvent, FALSE); }

void BusRequest::Prepare(RequestTransport* transport, uint32_t first, uint32_t second, CompletionRoutine routine,
                         void* context) {
  fTransport = transport;
  fFirst = first;
  fSecond = second;
  fRoutine = routine;
  fContext = context;
  fResult = STATUS_SUCCESS;
  KeClearEvent(&fDone);
}

NTSTATUS BusRequest::Execute() {
  if (!fTransport) return STATUS_INVALID_DEVICE_STATE;
  KeClearEvent(&fDone);
  // The request's own hold while the transport has it.
  AddReference();
  const NTSTATUS status = fTransport->SubmitRequest(this);
  if (!NT_SUCCESS(status)) {
    Release();
    return status;
  }
  if (fRoutine) return status;
  LARGE_INTEGER wait;
  wait.QuadPart = kSyncWait;
  if (KeWaitForSingleObject(&fDone, Executive, KernelMode, FALSE, &wait) == STATUS_TIMEOUT) return STATUS_LINK_TIMEOUT;
  return fResult;
}

NTSTATUS BusRequest::Complete(NTSTATUS status, uint32_t extra) {
  NTSTATUS answer;
  if (fRoutine) {
    answer = fRoutine(fContext, fSecond, status, extra);
  } else {
    fResult = status;
    KeSetEvent(&fDone, IO_NO_INCREMENT, FALSE);
    answer = status;
  }
  Release();
  return answer;
}

void BusRequest::Release() {
  if (InterlockedDecrement(&fReferences) == 0) delete this;
}

void BlockRequest::SetData(const void* bytes, uint32_t length) {
  if (length > kMaxPayload || (!bytes && length)) return;
  if (length) std::memcpy(fPayload, bytes, length);
  fLength = length;
}

void AsyncRequest::Insert(BusRequest* request, BusRequest** head) {
  request->AddReference();
  if (!*head) {
    request->fNextLink = request->fPreviousLink = request;
    *head = request;
    return;
  }
  BusRequest* first = *head;
  BusRequest* last = first->fPreviousLink;
  request->fNextLink = first;
  request->fPreviousLink = last;
  last->fNextLink = request;
  first->fPreviousLink = request;
}

void AsyncRequest::Unlink(BusRequest* request, BusRequest** head) {
  if (!IsLinked(request)) return;
  if (request->fNextLink == request) {
    *head = nullptr;
  } else {
    request->fPreviousLink->fNextLink = request->fNextLink;
    request->fNextLink->fPreviousLink = request->fPreviousLink;
    if (*head == request) *head = request->fNextLink;
  }
  request->fNextLink = request->fPreviousLink = nullptr;
  request->Release();
}

bool AsyncRequest::IsLinked(const BusRequest* request) {
  return request->fNextLink != nullptr || request->fPreviousLink != nullptr;
}
