#include "drivers/interface/transports/usb/USBProviderBase.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBPipeReader.h"
#include "drivers/interface/transports/usb/USBRegisterRequest.h"
#include "drivers/interface/transports/usb/UsbRoutines.h"

namespace {

constexpr LONG kSelectionSettleMs = 10;
constexpr ULONG kControllerNameLength = 520;

void Sleep(LONG ms) {
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

}  // namespace

USBProviderBase::USBProviderBase(const Traits& traits, PDEVICE_OBJECT lower, PDEVICE_OBJECT device, RemoveGate* guard)
    : TransportProvider(lower, nullptr), fTraits(traits), fDevice(device), fGuard(guard) {
  KeInitializeEvent(&fIdle, NotificationEvent, TRUE);
  KeInitializeEvent(&fNotifyDrained, NotificationEvent, TRUE);
  KeInitializeEvent(&fModelDrained, NotificationEvent, TRUE);
  KeInitializeSpinLock(&fQueueLock);
  KeInitializeTimer(&fTimer);
  KeInitializeDpc(&fTimerDpc, &TimeoutDpc, this);
  if (fDevice) fTimeoutItem = IoAllocateWorkItem(fDevice);
  fClock = new (std::nothrow) USBClock(this, lower, traits.deviceCountRate);
  fBusInfo = static_cast<uint8_t*>(DriverPool::Allocate(kBusInfoBytes));
  RefreshBusInfo();
  fNotifyReader = USBPipeReader::Create(&NotifyCallback, this, lower, traits.notifyBytes, false);
  fResponseReader = USBPipeReader::Create(&ResponseCallback, this, lower, traits.responseBytes, false);
  fCommandWriter = USBPipeWriter::Create(lower, traits.commandBytes, false);
  fReady = 1;
}

USBProviderBase::~USBProviderBase() {
  KeCancelTimer(&fTimer);
  KeFlushQueuedDpcs();
  Close();
  if (fNotifyReader) fNotifyReader->Release();
  if (fResponseReader) fResponseReader->Release();
  if (fCommandWriter) fCommandWriter->Release();
  // Clocks following this one hear it go before it does.
  TellListeners(fClock);
  delete fClock;
  if (fTimeoutItem) IoFreeWorkItem(fTimeoutItem);
  DriverPool::Free(fBusInfo);
  DriverPool::Free(fConfiguration);
}

void USBProviderBase::Report(StatusBlock* status, uint32_t code, long line) {
  DriverHoster::SetDriverError(status, code, fTraits.source, line);
}

void USBProviderBase::RefreshBusInfo() {
  if (fBusInfo) {
    std::memset(fBusInfo, 0, kBusInfoBytes);
    reinterpret_cast<USB_BUS_INFORMATION_LEVEL_1*>(fBusInfo)->ControllerNameLength = kControllerNameLength;
  }
  QueryUSBDICapabilities(fLowerDevice, &fHighSpeed, fBusInfo, fBusInfo ? kBusInfoBytes : 0);
}

const char16_t* USBProviderBase::GetHostControllerName() {
  if (!fBusInfo) return nullptr;
  const auto* info = reinterpret_cast<const USB_BUS_INFORMATION_LEVEL_1*>(fBusInfo);
  // The name's length word is preset before each query; a name that did
  // not come, or does not fit the buffer, is none.
  if (info->ControllerNameLength == 0 || info->ControllerNameLength == kControllerNameLength ||
      info->ControllerNameLength > kBusInfoBytes - 14)
    return nullptr;
  // The buffer was zeroed before the query: the name ends in a zero.
  return reinterpret_cast<const char16_t*>(fBusInfo + 12);
}

// ---- requests ----

USBRegisterRequest* USBProviderBase::MakeRequest(uint32_t kind, uint32_t address, uint32_t length,
                                                 AsyncRequest::Callback callback, void* context) {
  auto* request = new (std::nothrow) USBRegisterRequest(fLowerDevice, this);
  if (!request) return nullptr;
  if (!request->Prepare(static_cast<USBRegisterRequest::Kind>(kind), address, length, callback, context)) {
    request->Release();
    return nullptr;
  }
  return request;
}

AsyncRequest* USBProviderBase::CreateReadRequest(uint64_t address, AsyncRequest::Callback callback, void* context) {
  return MakeRequest(USBRegisterRequest::kRead, static_cast<uint32_t>(address), 4, callback, context);
}

AsyncRequest* USBProviderBase::CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback, void* context) {
  return MakeRequest(USBRegisterRequest::kWrite, static_cast<uint32_t>(address), 4, callback, context);
}

AsyncRequest* USBProviderBase::CreateBlockWriteRequest(uint64_t, uint32_t) { return nullptr; }

NTSTATUS USBProviderBase::ReadRegister(uint32_t address, uint32_t* value) {
  AsyncRequest* request = CreateReadRequest(address);
  if (!request) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = request->Execute();
  if (NT_SUCCESS(status) && value) *value = request->GetValue();
  request->Release();
  return status;
}

NTSTATUS USBProviderBase::WriteRegisterWord(uint32_t address, uint32_t value) {
  AsyncRequest* request = CreateWriteRequest(address);
  if (!request) return STATUS_INSUFFICIENT_RESOURCES;
  request->SetValue(value);
  const NTSTATUS status = request->Execute();
  request->Release();
  return status;
}

uint32_t USBProviderBase::VersionRecord(uint32_t v) {
  const uint32_t b0 = v & 0xFF, b1 = (v >> 4) & 0xE0, b2 = (v >> 12) & 0xFF, b3 = (v >> 20) & 0xFF;
  return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

uint32_t USBProviderBase::QueuedRequests() {
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  uint32_t n = 0;
  if (AsyncRequest* head = fHead) {
    AsyncRequest* r = head;
    do {
      ++n;
      r = r->fNextLink;
    } while (r && r != head);
  }
  KeReleaseSpinLock(&fQueueLock, old);
  return n;
}

NTSTATUS USBProviderBase::QueueRequest(USBRegisterRequest* request) {
  // While the provider reconfigures its pipes are closed, but requests
  // wait for the new ones.
  const bool configuring = __atomic_load_n(&fConfiguring, __ATOMIC_SEQ_CST) != 0;
  if (!request || (!PipesOpen() && !configuring) || IsRemoved()) return STATUS_UNSUCCESSFUL;
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  const bool wasEmpty = fHead == nullptr;
  if (fHead != request && !AsyncRequest::IsLinked(request)) AsyncRequest::Link(request, &fHead);
  KeReleaseSpinLock(&fQueueLock, old);
  if (!wasEmpty) return STATUS_PENDING;
  return SendNext();
}

bool USBProviderBase::ForgetRequest(USBRegisterRequest* request) {
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  if (!AsyncRequest::IsLinked(request)) {
    KeReleaseSpinLock(&fQueueLock, old);
    return false;
  }
  const bool onTheWire = request == fHead && fBusy;
  if (onTheWire) {
    KeCancelTimer(&fTimer);
    InterlockedExchange(&fBusy, 0);
    KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  }
  AsyncRequest::Unlink(request, &fHead);
  KeReleaseSpinLock(&fQueueLock, old);
  if (onTheWire) SendNext();
  return true;
}

NTSTATUS USBProviderBase::SendNext() {
  if (__atomic_load_n(&fConfiguring, __ATOMIC_SEQ_CST)) {
    if (!__atomic_load_n(&fBusy, __ATOMIC_SEQ_CST)) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    return 0;
  }
  if (!PipesOpen()) {
    if (!__atomic_load_n(&fBusy, __ATOMIC_SEQ_CST)) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (!fCommandPipe || !fCommandWriter) return STATUS_INSUFFICIENT_RESOURCES;
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  if (!fHead) {
    KeReleaseSpinLock(&fQueueLock, old);
    return 0;
  }
  if (fBusy) {
    KeReleaseSpinLock(&fQueueLock, old);
    return STATUS_PENDING;
  }
  InterlockedExchange(&fBusy, 1);
  KeClearEvent(&fIdle);
  auto* head = static_cast<USBRegisterRequest*>(fHead);
  if (fGuard && fGuard->IsClosing()) {
    // The requester's own wait runs out.
    AsyncRequest::Unlink(head, &fHead);
    InterlockedExchange(&fBusy, 0);
    KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    KeReleaseSpinLock(&fQueueLock, old);
    return STATUS_DEVICE_NOT_CONNECTED;
  }
  if (__atomic_load_n(&fConfiguring, __ATOMIC_SEQ_CST)) {
    // Stays queued; the selection sends it when it is done.
    InterlockedExchange(&fBusy, 0);
    KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    KeReleaseSpinLock(&fQueueLock, old);
    return 0;
  }
  USBPipePump::Transfer* transfer = fCommandWriter->GetFree();
  if (!transfer) {
    InterlockedExchange(&fBusy, 0);
    KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    KeReleaseSpinLock(&fQueueLock, old);
    return STATUS_UNSUCCESSFUL;
  }
  ++fSequence;
  fSentSequence = fSequence;
  transfer->length = BuildMessage(*head, fSequence, transfer->buffer);
  KeReleaseSpinLock(&fQueueLock, old);
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(fTraits.responseTimeoutMs) * 10'000;
  // Armed before the send: the answer may come before Send returns.
  KeSetTimer(&fTimer, due, &fTimerDpc);
  if (fCommandWriter->Send(transfer)) return 0;
  KeCancelTimer(&fTimer);
  InterlockedExchange(&fBusy, 0);
  CancelAll(STATUS_CANCELLED);
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  return STATUS_UNSUCCESSFUL;
}

void USBProviderBase::CancelAll(NTSTATUS status) {
  AsyncRequest* taken[64];
  for (;;) {
    uint32_t n = 0;
    KIRQL old;
    KeAcquireSpinLock(&fQueueLock, &old);
    while (fHead && n < 64) {
      AsyncRequest* r = fHead;
      r->AddRef();
      AsyncRequest::Unlink(r, &fHead);
      taken[n++] = r;
    }
    KeReleaseSpinLock(&fQueueLock, old);
    for (uint32_t i = 0; i < n; ++i) {
      taken[i]->Complete(status);
      taken[i]->Release();
    }
    if (n < 64) return;
  }
}

void USBProviderBase::ResponseCallback(void* context, const uint8_t* bytes, ULONG length) {
  static_cast<USBProviderBase*>(context)->OnResponse(bytes, length);
}

void USBProviderBase::OnResponse(const uint8_t* bytes, ULONG length) {
  if (!bytes || length < 2) return;
  if (TakeNotification(bytes, length)) return;
  Response response{};
  if (!ParseResponse(bytes, length, &response)) return;
  AnswerHead(&response);
}

bool USBProviderBase::CompletePendingRequest(uint32_t address, uint32_t value) {
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  auto* head = static_cast<USBRegisterRequest*>(fHead);
  Response response{};
  if (head) {
    response.sequence = fSentSequence;
    response.kind = head->GetKind() == USBRegisterRequest::kRead ? 6 : 2;
    response.address = address;
    response.value = value;
  }
  KeReleaseSpinLock(&fQueueLock, old);
  return head && AnswerHead(&response);
}

bool USBProviderBase::AnswerHead(const Response* answer) {
  const Response& response = *answer;
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  auto* head = static_cast<USBRegisterRequest*>(fHead);
  const uint8_t expected = head && head->GetKind() == USBRegisterRequest::kRead ? 6 : 2;
  if (!head || !fBusy || response.sequence != fSentSequence || response.kind != expected ||
      response.address != head->GetAddress()) {
    KeReleaseSpinLock(&fQueueLock, old);
    return false;
  }
  if (expected == 6) head->SetValue(response.value);
  KeCancelTimer(&fTimer);
  head->AddRef();
  AsyncRequest::Unlink(head, &fHead);
  InterlockedExchange(&fBusy, 0);
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  KeReleaseSpinLock(&fQueueLock, old);
  head->Complete(STATUS_SUCCESS);
  head->Release();
  SendNext();
  return true;
}

void USBProviderBase::TimeoutDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<USBProviderBase*>(context);
  // Without a work item the head stays in flight and its requester's own
  // wait runs out.
  if (!self->fTimeoutItem || InterlockedExchange(&self->fTimeoutQueued, 1) != 0) return;
  self->fTimeoutSequence = self->fSentSequence;
  IoQueueWorkItem(self->fTimeoutItem, &TimeoutWork, DelayedWorkQueue, self);
}

void USBProviderBase::TimeoutWork(PDEVICE_OBJECT, PVOID context) {
  auto* self = static_cast<USBProviderBase*>(context);
  InterlockedExchange(&self->fTimeoutQueued, 0);
  if (self->fResponseReader && self->fResponseReader->IsRunning()) self->fResponseReader->Restart();
  if (self->fCommandWriter && self->fCommandWriter->IsRunning()) self->fCommandWriter->Restart();
  KIRQL old;
  KeAcquireSpinLock(&self->fQueueLock, &old);
  // An answer that came after the timer fired has moved the queue on:
  // the time-out was that request's, not the one on the wire now.
  if (self->fSentSequence != self->fTimeoutSequence || !self->fBusy) {
    KeReleaseSpinLock(&self->fQueueLock, old);
    return;
  }
  AsyncRequest* head = self->fHead;
  if (head) {
    head->AddRef();
    AsyncRequest::Unlink(head, &self->fHead);
  }
  InterlockedExchange(&self->fBusy, 0);
  KeSetEvent(&self->fIdle, IO_NO_INCREMENT, FALSE);
  KeReleaseSpinLock(&self->fQueueLock, old);
  if (head) {
    head->Complete(STATUS_UNSUCCESSFUL);
    head->Release();
  }
  self->SendNext();
}

void USBProviderBase::WaitIdle() {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(fTraits.responseTimeoutMs + 100) * 10'000;
  KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, &timeout);
}

// ---- configuration ----

NTSTATUS USBProviderBase::ReadConfiguration() {
  if (fConfiguration) return STATUS_SUCCESS;
  URB urb{};
  USB_CONFIGURATION_DESCRIPTOR head{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE,
                               fTraits.configurationIndex, 0, &head, nullptr, sizeof head, nullptr);
  NTSTATUS status = SubmitUrbAndWait(&urb, fLowerDevice);
  if (!NT_SUCCESS(status)) return status;
  if (urb.UrbControlDescriptorRequest.TransferBufferLength < sizeof head || head.wTotalLength < sizeof head)
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  const ULONG total = head.wTotalLength;
  auto* bytes = static_cast<uint8_t*>(DriverPool::Allocate(total));
  if (!bytes) return STATUS_INSUFFICIENT_RESOURCES;
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE,
                               fTraits.configurationIndex, 0, bytes, nullptr, total, nullptr);
  status = SubmitUrbAndWait(&urb, fLowerDevice);
  if (!NT_SUCCESS(status) || urb.UrbControlDescriptorRequest.TransferBufferLength < total) {
    DriverPool::Free(bytes);
    return NT_SUCCESS(status) ? STATUS_DEVICE_CONFIGURATION_ERROR : status;
  }
  FixConfiguration(bytes, total);
  fConfiguration = bytes;
  fConfigurationLength = total;
  return STATUS_SUCCESS;
}

NTSTATUS USBProviderBase::SelectAlternate(uint32_t inSize, uint32_t outSize) {
  int32_t alternate = ChooseAlternate(inSize, outSize);
  if (alternate < 0) return STATUS_DEVICE_CONFIGURATION_ERROR;
  if (alternate == fAlternate) return STATUS_SUCCESS;
  WaitIdle();
  InterlockedExchange(&fConfiguring, 1);
  InterlockedExchange(&fPipesOpen, 0);
  NTSTATUS status = ReadConfiguration();
  auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(fConfiguration);
  USBD_INTERFACE_LIST_ENTRY list[2] = {};
  if (NT_SUCCESS(status)) {
    list[0].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(
        config, config, fTraits.configurationIndex == 0 ? 0 : -1, alternate, -1, -1, -1);
    if (!list[0].InterfaceDescriptor) status = STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  if (NT_SUCCESS(status)) {
    const UCHAR endpoints = list[0].InterfaceDescriptor->bNumEndpoints;
    if (!(endpoints == 5 || (alternate == 0 && endpoints == 2))) status = STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  PURB urb = nullptr;
  if (NT_SUCCESS(status)) {
    urb = USBD_CreateConfigurationRequestEx(config, list);
    if (!urb) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) {
    Sleep(kSelectionSettleMs);
    PrepareSelection(list[0].Interface, alternate, inSize, outSize);
    status = SubmitUrbAndWait(urb, fLowerDevice);
    if (NT_SUCCESS(status) && !USBD_SUCCESS(urb->UrbHeader.Status)) status = STATUS_UNSUCCESSFUL;
  }
  if (NT_SUCCESS(status)) {
    fIsochInPipe = fIsochOutPipe = fNotifyPipe = nullptr;
    fConfigHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
    if (!fConfigHandle || !list[0].Interface->InterfaceHandle ||
        !TakePipes(list[0].Interface, alternate, inSize, outSize))
      status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (urb) ExFreePool(urb);
  if (!NT_SUCCESS(status)) return status;
  ++fSelections;
  fAlternate = alternate;
  fInSize = inSize;
  fOutSize = outSize;
  InterlockedExchange(&fConfiguring, 0);
  return STATUS_SUCCESS;
}

void USBProviderBase::Close() {
  InterlockedExchange(&fPipesOpen, 0);
  if (fNotifyReader) fNotifyReader->Stop();
  if (fResponseReader) fResponseReader->Stop();
  if (fCommandWriter) fCommandWriter->Stop();
  for (USBD_PIPE_HANDLE pipe : {fCommandPipe, fResponsePipe, fIsochInPipe, fIsochOutPipe, fNotifyPipe})
    if (pipe) AbortPipe(pipe, fLowerDevice);
  KeCancelTimer(&fTimer);
  InterlockedExchange(&fBusy, 0);
  CancelAll(STATUS_CANCELLED);
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
}

void USBProviderBase::ApplyPendingReset() {
  if (InterlockedExchange(&fResetPending, 0) == 0) return;
  Close();
  Start();
}

void USBProviderBase::NotifyRemoval() {
  TransportProvider::NotifyRemoval();
  Shutdown();
}

uint16_t USBProviderBase::GetStatusBits() {
  const uint32_t alternate = fAlternate < 0 ? 0xFFu : static_cast<uint32_t>(fAlternate) & 0xFFu;
  return static_cast<uint16_t>(alternate | static_cast<uint32_t>(fSequence) << 8);
}

void USBProviderBase::Poll(uint32_t, uint32_t powerState, uint32_t) {
  if (powerState == PowerDeviceD0 && !IsRemoved()) RefreshBusInfo();
}

void USBProviderBase::Shutdown() {
  InterlockedExchange(&fRemoved, 1);
  InterlockedExchange(&fPipesOpen, 0);
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  if (fNotifyReader) fNotifyReader->Stop();
  if (fResponseReader) fResponseReader->Stop();
  if (fCommandWriter) fCommandWriter->Stop();
}

// ---- notifications ----

bool USBProviderBase::EnterNotification() {
  InterlockedIncrement(&fNotifyCallbacks);
  KeClearEvent(&fNotifyDrained);
  if (__atomic_load_n(&fNotifyGate, __ATOMIC_SEQ_CST)) return true;
  LeaveNotification();
  return false;
}

void USBProviderBase::LeaveNotification() {
  if (InterlockedDecrement(&fNotifyCallbacks) == 0) KeSetEvent(&fNotifyDrained, IO_NO_INCREMENT, FALSE);
}

void USBProviderBase::CloseNotifications() {
  InterlockedExchange(&fNotifyGate, 0);
  while (__atomic_load_n(&fNotifyCallbacks, __ATOMIC_SEQ_CST) != 0)
    KeWaitForSingleObject(&fNotifyDrained, Executive, KernelMode, FALSE, nullptr);
}

void USBProviderBase::OpenNotifications() { InterlockedExchange(&fNotifyGate, 1); }

void USBProviderBase::NotifyCallback(void* context, const uint8_t* bytes, ULONG length) {
  auto* self = static_cast<USBProviderBase*>(context);
  if (!self->EnterNotification()) return;
  self->OnNotification(bytes, length);
  self->LeaveNotification();
}

bool USBProviderBase::EnterModel() {
  InterlockedIncrement(&fModelCallbacks);
  KeClearEvent(&fModelDrained);
  if (__atomic_load_n(&fModelGate, __ATOMIC_SEQ_CST) && fModel) return true;
  LeaveModel();
  return false;
}

void USBProviderBase::LeaveModel() {
  if (InterlockedDecrement(&fModelCallbacks) == 0) KeSetEvent(&fModelDrained, IO_NO_INCREMENT, FALSE);
}

void USBProviderBase::StopNotifications() {
  InterlockedExchange(&fModelGate, 0);
  while (__atomic_load_n(&fModelCallbacks, __ATOMIC_SEQ_CST) != 0)
    KeWaitForSingleObject(&fModelDrained, Executive, KernelMode, FALSE, nullptr);
}
