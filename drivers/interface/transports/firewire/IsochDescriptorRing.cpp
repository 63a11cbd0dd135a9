#include "drivers/interface/transports/firewire/IsochDescriptorRing.h"

#include <cstring>

#include "drivers/interface/shell/Irb1394Request.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"

namespace {

volatile LONG gInterval = 16;

}  // namespace

void IsochDescriptorRing::SetIntermediateInterval(uint32_t n) { InterlockedExchange(&gInterval, n ? n : 16); }
uint32_t IsochDescriptorRing::IntermediateInterval() {
  return static_cast<uint32_t>(InterlockedCompareExchange(&gInterval, 0, 0));
}

IsochDescriptorRing::IsochDescriptorRing(CallbackQueue* queue, PDEVICE_OBJECT lower, uint32_t count, RingClient* client,
                                         RingFaultClient* faultClient)
    : fQueue(queue), fCount(count), fAttachCount(count), fClient(client), fFaultClient(faultClient) {
  KeInitializeSpinLock(&fQueueLock);
  KeInitializeEvent(&fStopped, NotificationEvent, FALSE);
  fRequest = new (std::nothrow) Irb1394Request(lower, sizeof(IRB), nullptr, RequestDone, this);
  if (count) {
    fDescriptors = static_cast<ISOCH_DESCRIPTOR*>(DriverPool::Allocate(count * sizeof(ISOCH_DESCRIPTOR)));
    fMdls = static_cast<PMDL*>(DriverPool::Allocate(count * sizeof(PMDL)));
  }
}

IsochDescriptorRing::~IsochDescriptorRing() {
  InterlockedExchange(&fStopping, 1);
  bool wait = Queue(kStop);
  if (!wait) {
    // A stop already queued signals the same event.
    KIRQL old;
    KeAcquireSpinLock(&fQueueLock, &old);
    wait = fQueued[kStop];
    KeReleaseSpinLock(&fQueueLock, old);
  }
  if (wait) KeWaitForSingleObject(&fStopped, Executive, KernelMode, FALSE, nullptr);
  if (fMdls)
    for (uint32_t i = 0; i < fAdded; ++i)
      if (fMdls[i]) IoFreeMdl(fMdls[i]);
  DriverPool::Free(fMdls);
  DriverPool::Free(fDescriptors);
  delete fRequest;
}

NTSTATUS IsochDescriptorRing::AddDescriptor(void* buffer, uint32_t quadlets, bool noSync) {
  if (!buffer || !fDescriptors || !fMdls || fAdded >= fCount) return STATUS_INSUFFICIENT_RESOURCES;
  PMDL mdl = IoAllocateMdl(buffer, quadlets * 4, FALSE, FALSE, nullptr);
  if (!mdl) return STATUS_INSUFFICIENT_RESOURCES;
  MmBuildMdlForNonPagedPool(mdl);
  const uint32_t i = fAdded++;
  fMdls[i] = mdl;
  ISOCH_DESCRIPTOR& d = fDescriptors[i];
  d.fulFlags = noSync ? 0 : DESCRIPTOR_SYNCH_ON_TAG;
  d.Mdl = mdl;
  d.ulLength = d.nMaxBytesPerFrame = quadlets * 4;
  d.ulSynch = 0;
  d.ulTag = 1;
  d.Context1 = this;
  d.Context2 = reinterpret_cast<PVOID>(static_cast<uintptr_t>(i));
  d.DeviceReserved[0] = quadlets * 4;
  return STATUS_SUCCESS;
}

void IsochDescriptorRing::SetDescriptorLength(uint32_t index, uint32_t quadlets) {
  if (index >= fAdded) return;
  fDescriptors[index].DeviceReserved[0] = quadlets * 4;
  InterlockedExchange(&fLengthsChanged, 1);
}

void IsochDescriptorRing::RequestTimestamp() {
  if (fAdded) fDescriptors[fAdded - 1].fulFlags |= DESCRIPTOR_TIME_STAMP_ON_COMPLETION;
}

CYCLE_TIME IsochDescriptorRing::LastCycleTime() const {
  return fAdded ? fDescriptors[fAdded - 1].CycleTime : CYCLE_TIME{};
}

uint32_t IsochDescriptorRing::Attach(uint32_t first) {
  if (fStopping) return 1;
  {
    KIRQL old;
    KeAcquireSpinLock(&fQueueLock, &old);
    const bool queued = fQueued[kAttach];
    if (!queued) fPendingFirst = first;
    KeReleaseSpinLock(&fQueueLock, old);
    if (queued) return 1;
  }
  return Queue(kAttach) ? 0 : 1;
}

// ---- the device queue ----

bool IsochDescriptorRing::Queue(Kind kind) {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  KeAcquireSpinLockAtDpcLevel(&fQueueLock);
  if (fQueued[kind]) {
    KeReleaseSpinLockFromDpcLevel(&fQueueLock);
    KeLowerIrql(old);
    return false;
  }
  fQueued[kind] = true;
  bool run = false;
  if (fRunning < 0) {
    fRunning = kind;
    run = true;
  } else {
    fPending[fPendingCount++] = kind;
  }
  KeReleaseSpinLockFromDpcLevel(&fQueueLock);
  if (run) RunEntry(kind);
  KeLowerIrql(old);
  return true;
}

void IsochDescriptorRing::RunEntry(Kind kind) {
  switch (kind) {
    case kAttach:
      AttachRoutine();
      break;
    case kDetach:
      DetachRoutine();
      break;
    default:
      StopRoutine();
      break;
  }
}

// The running entry is done: its flag clears and the next one runs.
void IsochDescriptorRing::StartNext() {
  KeAcquireSpinLockAtDpcLevel(&fQueueLock);
  if (fRunning >= 0) fQueued[fRunning] = false;
  fRunning = -1;
  Kind next = kAttach;
  bool run = false;
  if (fPendingCount) {
    next = fPending[0];
    std::memmove(fPending, fPending + 1, (fPendingCount - 1) * sizeof(Kind));
    --fPendingCount;
    fRunning = next;
    run = true;
  }
  KeReleaseSpinLockFromDpcLevel(&fQueueLock);
  if (run) RunEntry(next);
}

void IsochDescriptorRing::AttachRoutine() {
  __atomic_store_n(&fState, kAttachSubmitted, __ATOMIC_SEQ_CST);
  const uint32_t count = fAttachCount;
  uint32_t first = fPendingFirst;
  if (count == 0 || first >= count || !fRequest || !fRequest->Irp()) {
    __atomic_store_n(&fState, kFailed, __ATOMIC_SEQ_CST);
    if (fFaultClient) fFaultClient->OnRingFault(this, STATUS_INVALID_PARAMETER);
    return StartNext();
  }
  for (uint32_t i = 0; i < fAdded; ++i) {
    fDescriptors[i].Callback = nullptr;
    fDescriptors[i].Context2 = reinterpret_cast<PVOID>(static_cast<uintptr_t>(i));
  }
  const uint32_t last = count - 1;
  auto mark = [this](uint32_t i) {
    const uint64_t flags = i | kIntermediateFlag | (uint64_t{fQueue ? fQueue->NextSequence() : 0u} << 24);
    fDescriptors[i].Context2 = reinterpret_cast<PVOID>(static_cast<uintptr_t>(flags));
  };
  if (fDescriptorClient) {
    const uint32_t n = IntermediateInterval();
    for (uint64_t i = uint64_t{first} + n - 1; i + n < last; i += n) {
      fDescriptors[i].Callback = IntermediateCallback;
      mark(static_cast<uint32_t>(i));
    }
    mark(last);
  }
  fDescriptors[last].Callback = ListEndCallback;
  for (uint32_t i : {last / 4, last / 2})
    if (!fDescriptors[i].Callback) fDescriptors[i].Callback = EmptyCallback;
  if (InterlockedExchange(&fLengthsChanged, 0)) {
    for (uint32_t i = first; i < count; ++i)
      fDescriptors[i].ulLength = fDescriptors[i].nMaxBytesPerFrame = static_cast<ULONG>(fDescriptors[i].DeviceReserved[0]);
  }
  fAttachedFirst = first;
  fAttachedNumber = count - first;
  fNextExpected = first;
  auto* irb = static_cast<IRB*>(fRequest->RequestBlock());
  std::memset(irb, 0, sizeof(IRB));
  irb->FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
  irb->u.IsochAttachBuffers.hResource = fResource;
  irb->u.IsochAttachBuffers.nNumberOfDescriptors = count - first;
  irb->u.IsochAttachBuffers.pIsochDescriptor = &fDescriptors[first];
  fRequest->Submit();
}

void IsochDescriptorRing::DetachRoutine() {
  if (GetState() == kFailed || !fRequest || !fRequest->Irp()) return StartNext();
  if (GetState() != kStopDetaching) __atomic_store_n(&fState, kDetachSubmitted, __ATOMIC_SEQ_CST);
  auto* irb = static_cast<IRB*>(fRequest->RequestBlock());
  std::memset(irb, 0, sizeof(IRB));
  irb->FunctionNumber = REQUEST_ISOCH_DETACH_BUFFERS;
  irb->u.IsochDetachBuffers.hResource = fResource;
  irb->u.IsochDetachBuffers.nNumberOfDescriptors = fAttachedNumber;
  irb->u.IsochDetachBuffers.pIsochDescriptor = &fDescriptors[fAttachedFirst];
  fAttachedNumber = 0;
  fRequest->Submit();
}

void IsochDescriptorRing::StopRoutine() {
  if (GetState() == kAttached) {
    __atomic_store_n(&fState, kStopDetaching, __ATOMIC_SEQ_CST);
    return DetachRoutine();
  }
  __atomic_store_n(&fState, kStopped, __ATOMIC_SEQ_CST);
  // The event goes last: the waiting destructor may free the ring at once.
  StartNext();
  KeSetEvent(&fStopped, IO_NO_INCREMENT, FALSE);
}

NTSTATUS IsochDescriptorRing::RequestDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<IsochDescriptorRing*>(context);
  const NTSTATUS status = irp->IoStatus.Status;
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  const uint32_t state = self->GetState();
  if (NT_SUCCESS(status) || self->fStopping) {
    if (state == kAttachSubmitted) {
      __atomic_store_n(&self->fState, kAttached, __ATOMIC_SEQ_CST);
    } else if (state == kDetachSubmitted) {
      __atomic_store_n(&self->fState, kDetached, __ATOMIC_SEQ_CST);
      self->fAttachedFirst = self->fAttachedNumber = 0;
    } else if (state == kStopDetaching) {
      __atomic_store_n(&self->fState, kStopped, __ATOMIC_SEQ_CST);
    }
  } else {
    __atomic_store_n(&self->fState, kFailed, __ATOMIC_SEQ_CST);
    if (self->fFaultClient) self->fFaultClient->OnRingFault(self, status);
  }
  // The event goes last: the waiting destructor may free the ring at once.
  const bool stopped = self->GetState() == kStopped;
  self->StartNext();
  if (stopped) KeSetEvent(&self->fStopped, IO_NO_INCREMENT, FALSE);
  KeLowerIrql(old);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// ---- descriptor callbacks (bus driver context) and their reports ----

void IsochDescriptorRing::IntermediateCallback(PVOID context1, PVOID context2) {
  auto* self = static_cast<IsochDescriptorRing*>(context1);
  if (self->fQueue) self->fQueue->Post(ProgressReport, self, reinterpret_cast<uintptr_t>(context2));
}

void IsochDescriptorRing::EmptyCallback(PVOID, PVOID) {}

void IsochDescriptorRing::ListEndCallback(PVOID context1, PVOID context2) {
  auto* self = static_cast<IsochDescriptorRing*>(context1);
  const uint64_t flags = reinterpret_cast<uintptr_t>(context2);
  if ((flags & kIntermediateFlag) && self->fQueue) self->fQueue->Post(ProgressReport, self, flags);
  if (!self->fStopping) self->Queue(kDetach);
  if (self->fQueue) self->fQueue->Post(ListCompleteReport, self, 0);
}

void IsochDescriptorRing::ProgressReport(void* context, uint64_t flags) {
  auto* self = static_cast<IsochDescriptorRing*>(context);
  if (!self->fDescriptorClient) return;
  const uint32_t d = static_cast<uint32_t>(flags & 0xFFFF);
  const uint32_t e = self->fNextExpected;
  if (static_cast<int32_t>(d - e) < 0) return;
  self->fDescriptorClient->OnDescriptors(e, d - e + 1, flags);
  self->fNextExpected = d + 1;
}

void IsochDescriptorRing::ListCompleteReport(void* context, uint64_t flags) {
  auto* self = static_cast<IsochDescriptorRing*>(context);
  if (self->fClient) self->fClient->OnListComplete(self, flags);
}
