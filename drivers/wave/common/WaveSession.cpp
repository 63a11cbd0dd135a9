#include "drivers/wave/common/WaveSession.h"

#include <atomic>
#include <cstring>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/wave/common/DriverMutex.h"
#include "drivers/wave/common/ParentCalls.h"
#include "platform/win32/sync.h"
#include "platform/wdm/pool.h"

namespace wave {

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");

struct SessionSlot {
  std::atomic<WaveSession*> session{nullptr};
  DriverMutex mutex;
};

SessionSlot& SlotOf(WaveParent parent) {
  static SessionSlot interfaceSlot;
  static SessionSlot cardSlot;
  return parent == WaveParent::Interface ? interfaceSlot : cardSlot;
}

class SpinHold {
 public:
  explicit SpinHold(PKSPIN_LOCK lock) : fLock(lock) { KeAcquireSpinLock(fLock, &fIrql); }
  ~SpinHold() { KeReleaseSpinLock(fLock, fIrql); }

 private:
  PKSPIN_LOCK fLock;
  KIRQL fIrql;
};

}  // namespace

// ---- PeriodListener ----

PeriodListener::PeriodListener(WaveParent parent) : fSession(WaveSession::Get(parent)) {}

PeriodListener::~PeriodListener() {
  if (!fSession) return;
  UncountPaused();
  fSession->Release();
}

void PeriodListener::CountPaused() {
  if (fSession && InterlockedCompareExchange(&fCounted, 1, 0) == 0) fSession->IncrementPaused();
}

void PeriodListener::UncountPaused() {
  if (fSession && InterlockedCompareExchange(&fCounted, 0, 1) == 1) fSession->DecrementPaused();
}

bool PeriodListener::Counted() const { return InterlockedCompareExchange(const_cast<LONG*>(&fCounted), 0, 0) != 0; }

// ---- WaveSession ----

void* WaveSession::operator new(size_t bytes) noexcept { return ExAllocatePoolZero(NonPagedPool, bytes, kTag); }
void WaveSession::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}

WaveSession::WaveSession(WaveParent parent)
    : fParent(parent), fDispatch(parent == WaveParent::Interface ? &ZFWAKernelDispatch : &SLKernelDispatch) {
  KeInitializeSpinLock(&fLock);
}

WaveSession::~WaveSession() {
  if (fBegin) ExFreePoolWithTag(fBegin, kTag);
}

WaveSession* WaveSession::Get(WaveParent parent) {
  SessionSlot& slot = SlotOf(parent);
  DriverMutexHold hold(slot.mutex);
  WaveSession* session = slot.session.load(std::memory_order_acquire);
  if (!session) {
    session = new WaveSession(parent);
    if (!session) return nullptr;
    session->fReferences = 1;
    slot.session.store(session, std::memory_order_release);
    if (parent == WaveParent::Interface) session->Start();
    else session->Register();
    return session;
  }
  session->AddReference();
  return session;
}

WaveSession* WaveSession::Current(WaveParent parent) { return SlotOf(parent).session.load(std::memory_order_acquire); }

void WaveSession::AddReference() { InterlockedIncrement(&fReferences); }

void WaveSession::Release() {
  SessionSlot& slot = SlotOf(fParent);
  {
    DriverMutexHold hold(slot.mutex);
    if (InterlockedDecrement(&fReferences) != 0) return;
    slot.session.store(nullptr, std::memory_order_release);
  }
  if (fParent == WaveParent::Interface) {
    Stop();
  } else if (fClientId != 0) {
    // The card driver's operations run at passive level: called with no
    // lock held.
    CallParent(fDispatch, &fStatus, kCardUnregisterClient, fClientId);
    fClientId = 0;
  }
  delete this;
}

// The card session registers once, at creation.
void WaveSession::Register() {
  if (fClientId != 0) return;
  StatusBlock status{};
  const ClientTarget own{BlockAddress(reinterpret_cast<const void*>(&IgnoreNotification)), BlockAddress(this), 0};
  const uint32_t id = CallParentWithTarget(fDispatch, &status, kCardRegisterClient, 0, own);
  if (status.code != 0) return;
  const ClientTarget periods{BlockAddress(reinterpret_cast<const void*>(&PeriodFanOut)), BlockAddress(this), 0};
  status = StatusBlock{};
  CallParentWithTarget(fDispatch, &status, kCardSetClientBufferTarget, id, periods);
  if (status.code != 0) {
    StatusBlock ignored{};
    CallParent(fDispatch, &ignored, kCardUnregisterClient, id);
    return;
  }
  SpinHold hold(&fLock);
  fClientId = id;
}

bool WaveSession::Start() {
  if (fParent != WaveParent::Interface) return fClientId != 0;
  if (fStarted) return true;
  fStarted = 1;
  const ClientTarget own{BlockAddress(reinterpret_cast<const void*>(&IgnoreNotification)), BlockAddress(this), 0};
  fStatus = StatusBlock{};
  fClientId = CallParentWithTarget(fDispatch, &fStatus, kOpRegisterClient, 0, own);
  const ClientTarget periods{BlockAddress(reinterpret_cast<const void*>(&PeriodFanOut)), BlockAddress(this), 0};
  CallParentWithTarget(fDispatch, &fStatus, kOpSetClientBufferTarget, fClientId, periods);
  if (RunningCount() > 0) CallParent(fDispatch, &fStatus, kOpStartClientAudio, fClientId);
  if (fBuffersMapped && ListenerCount() > 0) {
    CallParent(fDispatch, &fStatus, kOpMapClientBuffers, fClientId);
    ResetListeners();
  }
  return fStarted != 0;
}

void WaveSession::Stop() {
  if (fParent != WaveParent::Interface || !fStarted) return;
  fStarted = 0;
  if (fClientId == 0) return;
  CallParent(fDispatch, &fStatus, kOpUnregisterClient, fClientId);
  fClientId = 0;
  ResetListeners();
}

void WaveSession::ResetListeners() {
  SpinHold hold(&fLock);
  for (PeriodListener** p = fBegin; p != fEnd; ++p) (*p)->OnReset();
}

bool WaveSession::InsertLocked(PeriodListener* listener) {
  for (PeriodListener** p = fBegin; p != fEnd; ++p)
    if (*p == listener) return false;
  if (fEnd == fCapacity) {
    const size_t size = static_cast<size_t>(fEnd - fBegin);
    const size_t grown = size + (size > 1 ? size : 1);
    auto** array = static_cast<PeriodListener**>(ExAllocatePoolZero(NonPagedPool, grown * sizeof(void*), kTag));
    if (!array) return false;
    if (size) std::memcpy(array, fBegin, size * sizeof(void*));
    if (fBegin) ExFreePoolWithTag(fBegin, kTag);
    fBegin = array;
    fEnd = array + size;
    fCapacity = array + grown;
  }
  *fEnd++ = listener;
  return true;
}

bool WaveSession::EraseLocked(PeriodListener* listener) {
  for (PeriodListener** p = fBegin; p != fEnd; ++p) {
    if (*p != listener) continue;
    std::memmove(p, p + 1, static_cast<size_t>(fEnd - p - 1) * sizeof(void*));
    --fEnd;
    return true;
  }
  return false;
}

size_t WaveSession::ListenerCount() {
  SpinHold hold(&fLock);
  return static_cast<size_t>(fEnd - fBegin);
}

void WaveSession::AddListener(PeriodListener* listener) {
  bool inserted;
  size_t listeners;
  {
    SpinHold hold(&fLock);
    inserted = InsertLocked(listener);
    listeners = static_cast<size_t>(fEnd - fBegin);
  }
  if (!inserted || fParent != WaveParent::Interface) return;
  AddRun();
  if (!fBuffersMapped && listeners > 0) {
    if (fBus) fBus->SetChildIdle(fChildId, false);
    CallParent(fDispatch, &fStatus, kOpMapClientBuffers, fClientId);
    fBuffersMapped = 1;
  }
}

void WaveSession::RemoveListener(PeriodListener* listener) {
  bool removed;
  size_t listeners;
  {
    SpinHold hold(&fLock);
    removed = EraseLocked(listener);
    listeners = static_cast<size_t>(fEnd - fBegin);
  }
  if (!removed || fParent != WaveParent::Interface) return;
  if (fBuffersMapped && listeners == 0) {
    CallParent(fDispatch, &fStatus, kOpUnmapClientBuffers, fClientId);
    if (fBus) fBus->SetChildIdle(fChildId, true);
    fBuffersMapped = 0;
  }
  RemoveRun();
}

void WaveSession::AddRun() {
  if (fParent == WaveParent::Interface) {
    if (InterlockedIncrement(&fRunning) == 1) CallParent(fDispatch, &fStatus, kOpStartClientAudio, fClientId);
    return;
  }
  // The card driver's start maps memory and waits: count under the lock,
  // call once it is released.
  bool start = false;
  uint32_t id;
  {
    SpinHold hold(&fLock);
    InterlockedIncrement(&fRunning);
    if (!fStarted) {
      fStarted = 1;
      start = true;
    }
    id = fClientId;
  }
  if (start) {
    StatusBlock status{};
    CallParent(fDispatch, &status, kCardStartClientAudio, id);
  }
}

void WaveSession::RemoveRun() {
  if (fParent == WaveParent::Interface) {
    if (InterlockedDecrement(&fRunning) == 0) CallParent(fDispatch, &fStatus, kOpStopClientAudio, fClientId);
    return;
  }
  bool stop = false;
  uint32_t id;
  {
    SpinHold hold(&fLock);
    const LONG left = InterlockedDecrement(&fRunning);
    if (fStarted && left == 0) {
      fStarted = 0;
      stop = true;
    }
    id = fClientId;
  }
  if (stop) {
    StatusBlock status{};
    CallParent(fDispatch, &status, kCardStopClientAudio, id);
  }
}

LONG WaveSession::RunningCount() const { return InterlockedCompareExchange(const_cast<LONG*>(&fRunning), 0, 0); }
LONG WaveSession::PausedCount() const { return InterlockedCompareExchange(const_cast<LONG*>(&fPaused), 0, 0); }
void WaveSession::IncrementPaused() { InterlockedIncrement(&fPaused); }
void WaveSession::DecrementPaused() { InterlockedDecrement(&fPaused); }

void WaveSession::SetBusChild(ChildBus* bus, uint32_t childId) {
  fBus = bus;
  fChildId = childId;
}

void WaveSession::PeriodFanOut(uint64_t context, uint64_t, uint64_t input, uint64_t output) {
  auto* session = reinterpret_cast<WaveSession*>(static_cast<uintptr_t>(context));
  if (!session) return;
  auto* in = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(input));
  auto* out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(output));
  SpinHold hold(&session->fLock);
  const bool somePaused = session->PausedCount() > 0;
  for (PeriodListener** p = session->fBegin; p != session->fEnd; ++p) (*p)->OnPeriod(in, out, somePaused);
  for (PeriodListener** p = session->fBegin; p != session->fEnd; ++p) (*p)->AfterPeriod();
}

}  // namespace wave
