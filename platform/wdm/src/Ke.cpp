// Kernel events, mutexes, semaphores, fast mutexes and the waits on them,
// all over the machine's dispatcher; time; thread identity and priority.
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/wdm/ke.h"
#include "platform/wdm/probe.h"

namespace platform::wdm {
namespace {

using Kind = DispatcherObject::Kind;

DispatcherObject* Build(DISPATCHER_HEADER* header, Kind kind, int32_t initial, int32_t limit = 1) {
  return new (header->Opaque) DispatcherObject(kind, initial, limit);
}


// The boost each event was last signalled with. Signalling happens at
// dispatch level on paths that must not allocate (a driver's buffer
// period signals its clients' events), so the table is a fixed array
// probed by address; only events beyond its room go to a map.
struct BoostTable {
  static constexpr size_t kSlots = 4096;
  static constexpr size_t kProbes = 32;
  std::mutex lock;
  const void* keys[kSlots] = {};
  KPRIORITY values[kSlots] = {};
  std::unordered_map<const void*, KPRIORITY> overflow;
  // The slot of `event` (an empty one when `claim`); null when the probes
  // find neither.
  KPRIORITY* Slot(const void* event, bool claim) {
    const size_t start = (reinterpret_cast<uintptr_t>(event) >> 3) * 0x9E3779B97F4A7C15ull >> 52;
    for (size_t i = 0; i < kProbes; ++i) {
      const size_t at = (start + i) % kSlots;
      if (keys[at] == event) return &values[at];
      if (!keys[at]) {
        if (!claim) return nullptr;
        keys[at] = event;
        return &values[at];
      }
    }
    return nullptr;
  }
};
BoostTable& Boosts() {
  static BoostTable* t = new BoostTable;
  return *t;
}

void RecordBoost(const void* event, KPRIORITY boost) {
  BoostTable& table = Boosts();
  std::lock_guard<std::mutex> lock(table.lock);
  if (KPRIORITY* slot = table.Slot(event, true)) {
    *slot = boost;
    return;
  }
  table.overflow[event] = boost;
}

struct PriorityTable {
  std::mutex lock;
  std::unordered_map<const void*, KPRIORITY> priorities;
};
PriorityTable& Priorities() {
  static PriorityTable* t = new PriorityTable;
  return *t;
}

}  // namespace

KPRIORITY LastBoost(PRKEVENT event) {
  BoostTable& table = Boosts();
  std::lock_guard<std::mutex> lock(table.lock);
  if (KPRIORITY* slot = table.Slot(event, false)) return *slot;
  auto it = table.overflow.find(event);
  return it == table.overflow.end() ? -1 : it->second;
}

// Deadline on the machine clock of a kernel time-out (null: none).
Ticks KernelDeadline(const LARGE_INTEGER* timeout) {
  if (!timeout) return kNever;
  LONGLONG t = timeout->QuadPart;
  Ticks now = Clock::Now();
  if (t < 0) {
    if (t == INT64_MIN || -t > kNever - now) return kNever;
    return now - t;
  }
  LONGLONG delta = t - Clock::WallTime();
  return delta <= 0 ? now : (delta > kNever - now ? kNever : now + delta);
}

// The current thread's kernel thread object: a system thread's own object,
// or one per other thread, made on first use.
thread_local PKTHREAD tCurrentThread = nullptr;
PKTHREAD CurrentKernelThread() {
  if (!tCurrentThread) {
    thread_local DispatcherObject self(Kind::Signalled, 0);
    tCurrentThread = reinterpret_cast<PKTHREAD>(&self);
  }
  return tCurrentThread;
}

}  // namespace platform::wdm

using platform::Clock;
using platform::Dispatcher;
using platform::DispatcherObject;
using platform::WaitResult;
using platform::wdm::CheckIrql;
using platform::wdm::KernelBugCheck;

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state) {
  platform::wdm::Build(&event->Header,
                       type == NotificationEvent ? DispatcherObject::Kind::NotificationEvent
                                                 : DispatcherObject::Kind::SynchronizationEvent,
                       state ? 1 : 0);
}

LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN) {
  if (!CheckIrql("KeSetEvent", DISPATCH_LEVEL)) return 0;
  platform::wdm::RecordBoost(event, increment);
  return platform::wdm::DispatcherOf(event)->Set();
}

LONG KeResetEvent(PRKEVENT event) { return platform::wdm::DispatcherOf(event)->Reset(); }
void KeClearEvent(PRKEVENT event) { platform::wdm::DispatcherOf(event)->Reset(); }
LONG KePulseEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN) {
  platform::wdm::RecordBoost(event, increment);
  return platform::wdm::DispatcherOf(event)->Pulse();
}
LONG KeReadStateEvent(PRKEVENT event) { return platform::wdm::DispatcherOf(event)->State(); }

void KeInitializeMutex(PRKMUTEX mutex, ULONG) {
  platform::wdm::Build(&mutex->Header, DispatcherObject::Kind::Mutant, 0);
}

LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN) {
  if (!platform::wdm::DispatcherOf(mutex)->ReleaseMutant(Dispatcher::CurrentThreadId()))
    ExRaiseStatus(STATUS_MUTANT_NOT_OWNED);
  return 0;
}

LONG KeReadStateMutex(PRKMUTEX mutex) { return 1 - platform::wdm::DispatcherOf(mutex)->State(); }

void KeInitializeSemaphore(PRKSEMAPHORE semaphore, LONG count, LONG limit) {
  semaphore->Limit = limit;
  platform::wdm::Build(&semaphore->Header, DispatcherObject::Kind::Semaphore, count, limit);
}

LONG KeReleaseSemaphore(PRKSEMAPHORE semaphore, KPRIORITY, LONG adjustment, BOOLEAN) {
  int32_t previous = 0;
  if (!platform::wdm::DispatcherOf(semaphore)->ReleaseSemaphore(adjustment, &previous))
    ExRaiseStatus(STATUS_SEMAPHORE_LIMIT_EXCEEDED);
  return previous;
}

LONG KeReadStateSemaphore(PRKSEMAPHORE semaphore) { return platform::wdm::DispatcherOf(semaphore)->State(); }

void ExInitializeFastMutex(PFAST_MUTEX mutex) {
  platform::wdm::Build(&mutex->Header, DispatcherObject::Kind::SynchronizationEvent, 1);
  mutex->Owner = 0;
  mutex->OldIrql = PASSIVE_LEVEL;
}

namespace {

bool TakeFastMutex(PFAST_MUTEX mutex, const char* function, platform::Ticks deadline) {
  uint64_t self = Dispatcher::CurrentThreadId();
  if (__atomic_load_n(&mutex->Owner, __ATOMIC_ACQUIRE) == self) {
    KernelBugCheck(std::string(function) + ": the fast mutex is already held by this thread", MUTEX_ALREADY_OWNED);
    return false;
  }
  auto outcome = platform::Dispatcher::WaitOne(platform::wdm::DispatcherOf(mutex), deadline);
  if (outcome.result != WaitResult::Object) return false;
  __atomic_store_n(&mutex->Owner, self, __ATOMIC_RELEASE);
  return true;
}

void GiveFastMutex(PFAST_MUTEX mutex, const char* function) {
  if (__atomic_load_n(&mutex->Owner, __ATOMIC_ACQUIRE) != Dispatcher::CurrentThreadId()) {
    KernelBugCheck(std::string(function) + ": the fast mutex is not held by this thread", MUTEX_ALREADY_OWNED);
    return;
  }
  __atomic_store_n(&mutex->Owner, 0, __ATOMIC_RELEASE);
  platform::wdm::DispatcherOf(mutex)->Set();
}

}  // namespace

void ExAcquireFastMutex(PFAST_MUTEX mutex) {
  if (!CheckIrql("ExAcquireFastMutex", APC_LEVEL)) return;
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  if (!TakeFastMutex(mutex, "ExAcquireFastMutex", platform::kNever)) {
    KeLowerIrql(old);
    return;
  }
  mutex->OldIrql = old;
}

BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex) {
  if (!CheckIrql("ExTryToAcquireFastMutex", APC_LEVEL)) return FALSE;
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  if (__atomic_load_n(&mutex->Owner, __ATOMIC_ACQUIRE) == Dispatcher::CurrentThreadId() ||
      !TakeFastMutex(mutex, "ExTryToAcquireFastMutex", 0)) {
    KeLowerIrql(old);
    return FALSE;
  }
  mutex->OldIrql = old;
  return TRUE;
}

void ExReleaseFastMutex(PFAST_MUTEX mutex) {
  KIRQL old = mutex->OldIrql;
  GiveFastMutex(mutex, "ExReleaseFastMutex");
  KeLowerIrql(old);
}

void ExAcquireFastMutexUnsafe(PFAST_MUTEX mutex) {
  if (!CheckIrql("ExAcquireFastMutexUnsafe", APC_LEVEL)) return;
  TakeFastMutex(mutex, "ExAcquireFastMutexUnsafe", platform::kNever);
}
void ExReleaseFastMutexUnsafe(PFAST_MUTEX mutex) { GiveFastMutex(mutex, "ExReleaseFastMutexUnsafe"); }
void KeInitializeGuardedMutex(PKGUARDED_MUTEX mutex) { ExInitializeFastMutex(mutex); }
void KeAcquireGuardedMutex(PKGUARDED_MUTEX mutex) { ExAcquireFastMutex(mutex); }
void KeReleaseGuardedMutex(PKGUARDED_MUTEX mutex) { ExReleaseFastMutex(mutex); }
namespace {
// Normal kernel APCs are not simulated; the depth is kept so that the calls
// that must run inside a critical region can check it.
thread_local LONG tCriticalRegionDepth = 0;
}  // namespace
namespace platform::wdm {
LONG CriticalRegionDepth() { return tCriticalRegionDepth; }
}  // namespace platform::wdm
void KeEnterCriticalRegion() { ++tCriticalRegionDepth; }
void KeLeaveCriticalRegion() {
  if (tCriticalRegionDepth <= 0) {
    platform::wdm::KernelBugCheck("KeLeaveCriticalRegion: not in a critical region", 0x20);
    return;
  }
  --tCriticalRegionDepth;
}

namespace {

NTSTATUS Wait(ULONG count, PVOID objects[], bool all, PLARGE_INTEGER timeout, const char* function) {
  bool poll = timeout && timeout->QuadPart == 0;
  if (!CheckIrql(function, poll ? DISPATCH_LEVEL : APC_LEVEL)) return STATUS_UNSUCCESSFUL;
  DispatcherObject* list[MAXIMUM_WAIT_OBJECTS];
  for (ULONG i = 0; i < count; ++i) list[i] = platform::wdm::DispatcherOf(objects[i]);
  platform::Ticks deadline = platform::wdm::KernelDeadline(timeout);
  auto outcome = Dispatcher::Wait(list, static_cast<int>(count), all, deadline);
  switch (outcome.result) {
    case WaitResult::Object:
      return all ? STATUS_SUCCESS : STATUS_WAIT_0 + outcome.index;
    case WaitResult::Abandoned:
      return STATUS_ABANDONED_WAIT_0 + (all ? 0 : outcome.index);
    case WaitResult::Timeout:
      return STATUS_TIMEOUT;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

}  // namespace

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout) {
  if (!object) return STATUS_INVALID_PARAMETER;
  PVOID list[1] = {object};
  return Wait(1, list, false, timeout, "KeWaitForSingleObject");
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType, KWAIT_REASON, KPROCESSOR_MODE,
                                  BOOLEAN, PLARGE_INTEGER timeout, PKWAIT_BLOCK waitBlocks) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || (count > THREAD_WAIT_OBJECTS && !waitBlocks)) {
    KernelBugCheck("KeWaitForMultipleObjects with " + std::to_string(count) +
                       " objects and no wait block array for more than three",
                   0x0C);
    return STATUS_INVALID_PARAMETER;
  }
  for (ULONG i = 0; i < count; ++i)
    if (!objects[i]) return STATUS_INVALID_PARAMETER;
  return Wait(count, objects, waitType == WaitAll, timeout, "KeWaitForMultipleObjects");
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval) {
  if (!CheckIrql("KeDelayExecutionThread", APC_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!interval) return STATUS_INVALID_PARAMETER;
  Dispatcher::SleepUntil(platform::wdm::KernelDeadline(interval));
  return STATUS_SUCCESS;
}

// A stall is time the processor spends: on a manual clock it moves the
// clock by that much, so a driver's bounded busy-wait ends after the time
// it allows, and a device that answers after a delay answers in it.
void KeStallExecutionProcessor(ULONG microseconds) {
  if (Clock::IsManual()) Clock::Advance(static_cast<platform::Ticks>(microseconds) * 10);
}

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  if (frequency) frequency->QuadPart = platform::kTicksPerSecond;
  LARGE_INTEGER now;
  now.QuadPart = Clock::Now();
  return now;
}

void KeQuerySystemTime(PLARGE_INTEGER time) { time->QuadPart = Clock::WallTime(); }
void KeQuerySystemTimePrecise(PLARGE_INTEGER time) { time->QuadPart = Clock::WallTime(); }
ULONGLONG KeQueryInterruptTime() { return static_cast<ULONGLONG>(Clock::Now()); }
void KeQueryTickCount(PLARGE_INTEGER count) { count->QuadPart = Clock::Now() / KeQueryTimeIncrement(); }
ULONG KeQueryTimeIncrement() { return 156250; }

PKTHREAD KeGetCurrentThread() { return platform::wdm::CurrentKernelThread(); }

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
  auto& t = platform::wdm::Priorities();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.priorities.find(thread);
  KPRIORITY old = it == t.priorities.end() ? 8 : it->second;
  t.priorities[thread] = priority;
  return old;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) {
  auto& t = platform::wdm::Priorities();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.priorities.find(thread);
  return it == t.priorities.end() ? 8 : it->second;
}

ULONG KeGetCurrentProcessorNumber() { return 0; }
ULONG KeQueryActiveProcessorCount(KAFFINITY* affinity) {
  if (affinity) *affinity = 1;
  return 1;
}

PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  PLIST_ENTRY first = IsListEmpty(head) ? nullptr : head->Flink;
  InsertHeadList(head, entry);
  KeReleaseSpinLock(lock, old);
  return first;
}

PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  PLIST_ENTRY last = IsListEmpty(head) ? nullptr : head->Blink;
  InsertTailList(head, entry);
  KeReleaseSpinLock(lock, old);
  return last;
}

PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  PLIST_ENTRY first = IsListEmpty(head) ? nullptr : RemoveHeadList(head);
  KeReleaseSpinLock(lock, old);
  return first;
}
