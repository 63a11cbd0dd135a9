#include "platform/ks/AudioEngine.h"

#include <algorithm>

#include "platform/win32/sync.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/ps.h"

namespace platform::ks {

CyclicPinEngine::CyclicPinEngine(PMINIPORTWAVECYCLICSTREAM stream, PDMACHANNEL dma, bool capture, Bytes bytes)
    : CUnknown(nullptr), fStream(stream), fDma(dma), fCapture(capture), fBytes(std::move(bytes)) {}

NTSTATUS CyclicPinEngine::Attach(PSERVICEGROUP group) {
  if (!group || !fStream || !fDma || !fDma->SystemAddress() || fGroup) return STATUS_INVALID_PARAMETER;
  fGroup = group;
  fGroup->AddRef();
  return fGroup->AddMember(this);
}

void CyclicPinEngine::Prime() {
  fLast = 0;
  if (!fCapture && fDma && fDma->SystemAddress())
    fBytes(static_cast<uint8_t*>(fDma->SystemAddress()), fDma->BufferSize());
}

void CyclicPinEngine::Detach() {
  if (!fGroup) return;
  PSERVICEGROUP group = fGroup;
  fGroup = nullptr;
  group->RemoveMember(this);
  group->Release();
}

// The bytes the position passed since the last service: a render pin's
// are played and take the next bytes, a capture pin's are recorded and
// handed over. A stream notified at each half serves one half a time; one
// notified more often, the part the position moved.
void CyclicPinEngine::RequestService() {
  ULONG position = 0;
  if (!NT_SUCCESS(fStream->GetPosition(&position))) return;
  const ULONG size = fDma->BufferSize();
  if (size == 0) return;
  position %= size;
  uint8_t* buffer = static_cast<uint8_t*>(fDma->SystemAddress());
  ULONG from = fLast % size;
  // No movement means the whole buffer came round.
  ULONG count = position > from ? position - from : size - from + position;
  while (count > 0) {
    const ULONG piece = std::min<ULONG>(count, size - from);
    fBytes(buffer + from, piece);
    from = (from + piece) % size;
    count -= piece;
  }
  fLast = position;
  ++fHalves;
}

RTPinEngine::RTPinEngine(PMINIPORTWAVERTSTREAMNOTIFICATION stream, uint8_t* buffer, uint32_t length,
                         uint32_t periodBytes, bool capture, Bytes bytes)
    : fStream(stream), fBuffer(buffer), fLength(length), fPeriod(periodBytes), fCapture(capture),
      fBytes(std::move(bytes)) {}

RTPinEngine::~RTPinEngine() { Stop(); }

NTSTATUS RTPinEngine::Start() {
  if (!fStream || !fBuffer || fLength == 0 || fPeriod == 0 || fLength % fPeriod != 0 || fEvent)
    return STATUS_INVALID_PARAMETER;
  fEvent = static_cast<KEVENT*>(ExAllocatePoolZero(NonPagedPool, sizeof(KEVENT), ZARN_POOL_TAG("PcEv")));
  if (!fEvent) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeEvent(fEvent, SynchronizationEvent, FALSE);
  NTSTATUS status = fStream->RegisterNotificationEvent(fEvent);
  KSRTAUDIO_HWREGISTER reg{};
  if (NT_SUCCESS(status)) status = fStream->GetPositionRegister(&reg);
  if (!NT_SUCCESS(status) || !reg.Register) {
    fStream->UnregisterNotificationEvent(fEvent);
    ExFreePool(fEvent);
    fEvent = nullptr;
    return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  }
  fRegister = static_cast<volatile uint64_t*>(reg.Register);
  fSeen = 0;
  if (!fCapture) fBytes(fBuffer, fLength);
  InterlockedExchange(&fStop, 0);
  HANDLE handle = nullptr;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, &Loop, this);
  if (!NT_SUCCESS(status)) return status;
  ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &fThread, nullptr);
  ZwClose(handle);
  return STATUS_SUCCESS;
}

void RTPinEngine::Stop() {
  if (!fEvent) return;
  InterlockedExchange(&fStop, 1);
  KeSetEvent(fEvent, IO_NO_INCREMENT, FALSE);
  if (fThread) {
    KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(fThread);
    fThread = nullptr;
  }
  fStream->UnregisterNotificationEvent(fEvent);
  ExFreePool(fEvent);
  fEvent = nullptr;
}

uint64_t RTPinEngine::Served() const {
  return static_cast<uint64_t>(InterlockedExchangeAdd64(const_cast<LONG64*>(&fServed), 0));
}

void RTPinEngine::Loop(PVOID context) {
  auto* self = static_cast<RTPinEngine*>(context);
  for (;;) {
    KeWaitForSingleObject(self->fEvent, Executive, KernelMode, FALSE, nullptr);
    if (InterlockedCompareExchange(&self->fStop, 0, 0)) break;
    // Every period the register passed since the last wake-up, in order.
    const uint64_t now = *self->fRegister;
    while (self->fSeen + self->fPeriod <= now) {
      self->fBytes(self->fBuffer + self->fSeen % self->fLength, self->fPeriod);
      self->fSeen += self->fPeriod;
      InterlockedIncrement64(&self->fServed);
    }
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

}  // namespace platform::ks
