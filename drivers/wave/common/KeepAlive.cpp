#include "drivers/wave/common/KeepAlive.h"

#include <atomic>

#include "drivers/wave/common/DriverMutex.h"
#include "platform/win32/sync.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/ps.h"

namespace wave {

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
// An idle timer waits three minutes, then re-arms.
constexpr LONGLONG kIdleDue = -1800000000LL;

struct KeepAliveSlot {
  std::atomic<KeepAlive*> keepAlive{nullptr};
  DriverMutex mutex;
};

KeepAliveSlot& SlotOf(KeepAliveKind kind) {
  static KeepAliveSlot cyclic;
  static KeepAliveSlot rt;
  return kind == KeepAliveKind::WaveCyclic ? cyclic : rt;
}

}  // namespace

// ---- DelayTimer ----

void* DelayTimer::operator new(size_t bytes) noexcept { return ExAllocatePoolZero(NonPagedPool, bytes, kTag); }
void DelayTimer::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}

DelayTimer::DelayTimer(DelayCallback* callback) : fCallback(callback) {
  KeInitializeMutex(&fMutex, 0);
  KeInitializeTimer(&fTimer);
  fDue.QuadPart = kIdleDue;
  KeSetTimer(&fTimer, fDue, nullptr);
  HANDLE handle = nullptr;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  if (NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, &Loop, this))) {
    PVOID thread = nullptr;
    if (NT_SUCCESS(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &thread, nullptr)))
      fThread = thread;
    ZwClose(handle);
  }
}

DelayTimer::~DelayTimer() {
  if (!fThread) {
    KeCancelTimer(&fTimer);
    return;
  }
  InterlockedExchange(&fStop, 1);
  LARGE_INTEGER now;
  now.QuadPart = 0;
  KeSetTimer(&fTimer, now, nullptr);
  KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(fThread);
  KeCancelTimer(&fTimer);
}

void DelayTimer::Arm(uint32_t milliseconds) {
  InterlockedExchange(&fArmed, 1);
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;
  fDue = due;
  KeSetTimer(&fTimer, due, nullptr);
}

void DelayTimer::Disarm() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  InterlockedExchange(&fArmed, 0);
  fDue.QuadPart = kIdleDue;
  KeSetTimer(&fTimer, fDue, nullptr);
  KeReleaseMutex(&fMutex, FALSE);
}

void DelayTimer::Loop(PVOID context) {
  auto* self = static_cast<DelayTimer*>(context);
  for (;;) {
    KeWaitForSingleObject(&self->fTimer, Executive, KernelMode, FALSE, nullptr);
    if (InterlockedCompareExchange(&self->fStop, 0, 0)) break;
    KeWaitForSingleObject(&self->fMutex, Executive, KernelMode, FALSE, nullptr);
    if (InterlockedCompareExchange(&self->fArmed, 0, 0) && self->fCallback) self->fCallback->OnDelay();
    self->Disarm();
    KeReleaseMutex(&self->fMutex, FALSE);
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// ---- KeepAlive ----

void* KeepAlive::operator new(size_t bytes) noexcept { return ExAllocatePoolZero(NonPagedPool, bytes, kTag); }
void KeepAlive::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}

KeepAlive::KeepAlive(KeepAliveKind kind) : PeriodListener(WaveParent::Interface), fKind(kind) {
  fTimer = new DelayTimer(this);
}

KeepAlive::~KeepAlive() {
  if (fTimer) {
    fTimer->Disarm();
    delete fTimer;
  }
}

KeepAlive* KeepAlive::Get(KeepAliveKind kind) {
  KeepAliveSlot& slot = SlotOf(kind);
  DriverMutexHold hold(slot.mutex);
  KeepAlive* keepAlive = slot.keepAlive.load(std::memory_order_acquire);
  if (!keepAlive) {
    keepAlive = new KeepAlive(kind);
    if (!keepAlive) return nullptr;
    if (!keepAlive->fTimer || !keepAlive->Session()) {
      delete keepAlive;
      return nullptr;
    }
    slot.keepAlive.store(keepAlive, std::memory_order_release);
  }
  InterlockedIncrement(&keepAlive->fReferences);
  return keepAlive;
}

KeepAlive* KeepAlive::Current(KeepAliveKind kind) { return SlotOf(kind).keepAlive.load(std::memory_order_acquire); }

void KeepAlive::AddReference() { InterlockedIncrement(&fReferences); }

void KeepAlive::Release() {
  KeepAliveSlot& slot = SlotOf(fKind);
  {
    DriverMutexHold hold(slot.mutex);
    if (InterlockedDecrement(&fReferences) != 0) return;
    slot.keepAlive.store(nullptr, std::memory_order_release);
  }
  delete this;
}

void KeepAlive::StreamStarted() {
  if (InterlockedIncrement(&fUsers) == 1 && fTimer) fTimer->Disarm();
}

void KeepAlive::StreamEnded() {
  if (InterlockedDecrement(&fUsers) != 0) return;
  if (InterlockedCompareExchange(&fActive, 1, 0) == 0 && fSession) fSession->AddRun();
  if (fTimer) fTimer->Arm(kHoldMs);
}

void KeepAlive::Expire() {
  if (InterlockedExchange(&fActive, 0) != 0 && fSession) fSession->RemoveRun();
}

void KeepAlive::OnDelay() { Expire(); }

void KeepAlive::PowerDown() {
  if (fTimer) fTimer->Disarm();
  Expire();
}

bool KeepAlive::Active() const { return InterlockedCompareExchange(const_cast<LONG*>(&fActive), 0, 0) != 0; }
LONG KeepAlive::Users() const { return InterlockedCompareExchange(const_cast<LONG*>(&fUsers), 0, 0); }

}  // namespace wave
