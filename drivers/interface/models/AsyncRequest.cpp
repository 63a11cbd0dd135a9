#include "drivers/interface/models/AsyncRequest.h"

AsyncRequest::AsyncRequest(RemoveGate* guard) : fGuard(guard) {}

void AsyncRequest::AddRef() { InterlockedIncrement(&fReferences); }

void AsyncRequest::Release() {
  if (InterlockedDecrement(&fReferences) == 0) delete this;
}

NTSTATUS AsyncRequest::Execute() {
  if (InterlockedCompareExchange(&fRunning, 1, 0) != 0) {
    // Still in flight: the completion sends the latest value again. The
    // running flag is checked again, since the completion may have ended
    // between the two steps and would not have seen the latch.
    InterlockedExchange(&fLatched, 1);
    if (InterlockedCompareExchange(&fRunning, 1, 0) != 0) return STATUS_SUCCESS;
    InterlockedExchange(&fLatched, 0);
  }
  AddRef();
  NTSTATUS status = Submit();
  if (!fCallback && status == STATUS_IO_TIMEOUT) status = Submit();
  if (!fCallback) InterlockedExchange(&fRunning, 0);
  Release();
  return status;
}

NTSTATUS AsyncRequest::Complete(NTSTATUS status) {
  fLastStatus = status;
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&fCompletionStatus), status);
  AddRef();
  const NTSTATUS answer = OnComplete(status);
  if (fCallback) {
    // A latched Execute sends the request again, keeping it running; the
    // reference taken here is handed to that submission's completion.
    if (InterlockedExchange(&fLatched, 0) != 0) {
      AddRef();
      Submit();
      Release();
    } else {
      InterlockedExchange(&fRunning, 0);
    }
  }
  Release();
  return answer;
}

void AsyncRequest::Link(AsyncRequest* request, AsyncRequest** head) {
  request->AddRef();
  if (!*head) {
    request->fNextLink = request->fPreviousLink = request;
    *head = request;
    return;
  }
  AsyncRequest* first = *head;
  AsyncRequest* last = first->fPreviousLink;
  request->fNextLink = first;
  request->fPreviousLink = last;
  last->fNextLink = request;
  first->fPreviousLink = request;
}

void AsyncRequest::Unlink(AsyncRequest* request, AsyncRequest** head) {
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

bool AsyncRequest::IsLinked(const AsyncRequest* request) {
  return request->fNextLink != nullptr || request->fPreviousLink != nullptr;
}
