// Kernel dispatcher objects, waits, deferred procedure calls, timers and
// time. Events, mutexes, semaphores, timers and thread objects are
// dispatcher objects of the machine's one wait machinery, so a kernel wait
// and a user-mode wait are the same thing, and a user event referenced
// through its handle is the very object the program waits on.
//
// Timers and DPCs run on the machine clock. A kernel service thread expires
// timers and runs queued DPCs at DISPATCH_LEVEL; on a manual clock a test
// advances the clock and then calls platform::wdm::SettleKernel (or
// AdvanceAndSettle) to let every timer due by then fire and every queued
// DPC run before it looks. The service threads do not count as blocked
// threads for Clock::WaitForBlockedThreads.
#pragma once

#include "platform/wdm/irql.h"
#include "platform/win32/clock.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/sync.h"

// The storage of a dispatcher object inside a kernel structure: the
// Ke*Initialize call builds the object in place. Pointers to events,
// mutexes, semaphores, timers and threads point at such an object.
struct DISPATCHER_HEADER {
  alignas(platform::DispatcherObject) unsigned char Opaque[sizeof(platform::DispatcherObject)];
};

enum EVENT_TYPE { NotificationEvent, SynchronizationEvent };
enum TIMER_TYPE { NotificationTimer, SynchronizationTimer };
enum WAIT_TYPE { WaitAll, WaitAny, WaitNotification, WaitDequeue };
enum KWAIT_REASON {
  Executive = 0,
  FreePage,
  PageIn,
  PoolAllocation,
  DelayExecution,
  Suspended,
  UserRequest,
  WrExecutive,
  WrFreePage,
  WrPageIn,
  WrPoolAllocation,
  WrDelayExecution,
  WrSuspended,
  WrUserRequest,
};

struct KEVENT {
  DISPATCHER_HEADER Header;
};
typedef KEVENT* PKEVENT;
typedef KEVENT* PRKEVENT;

struct KMUTEX {
  DISPATCHER_HEADER Header;
};
typedef KMUTEX* PKMUTEX;
typedef KMUTEX* PRKMUTEX;
typedef KMUTEX KMUTANT;

struct KSEMAPHORE {
  DISPATCHER_HEADER Header;
  LONG Limit;
};
typedef KSEMAPHORE* PKSEMAPHORE;
typedef KSEMAPHORE* PRKSEMAPHORE;

// A fast mutex: not recursive; holding it raises to APC_LEVEL.
struct FAST_MUTEX {
  DISPATCHER_HEADER Header;
  ULONG64 Owner;
  KIRQL OldIrql;
};
typedef FAST_MUTEX* PFAST_MUTEX;
typedef FAST_MUTEX KGUARDED_MUTEX;
typedef FAST_MUTEX* PKGUARDED_MUTEX;

struct KDPC;
typedef KDPC* PKDPC;
typedef KDPC* PRKDPC;
typedef VOID KDEFERRED_ROUTINE(PKDPC dpc, PVOID deferredContext, PVOID systemArgument1, PVOID systemArgument2);
typedef KDEFERRED_ROUTINE* PKDEFERRED_ROUTINE;

enum KDPC_IMPORTANCE { LowImportance, MediumImportance, HighImportance, MediumHighImportance };

struct KDPC {
  UCHAR Type;
  UCHAR Importance;
  USHORT Number;
  LIST_ENTRY DpcListEntry;
  PKDEFERRED_ROUTINE DeferredRoutine;
  PVOID DeferredContext;
  PVOID SystemArgument1;
  PVOID SystemArgument2;
  PVOID DpcData;  // non-null while queued
  PVOID Driver;   // the driver the DPC runs for
};

struct KTIMER {
  DISPATCHER_HEADER Header;
  LONGLONG DueTime;  // machine clock ticks while inserted
  LONG Period;       // milliseconds, 0 for a one-shot timer
  PKDPC Dpc;
  BOOLEAN Inserted;
  ULONG64 Sequence;
};
typedef KTIMER* PKTIMER;
typedef KTIMER* PRKTIMER;

struct KWAIT_BLOCK {
  PVOID Reserved[6];
};
typedef KWAIT_BLOCK* PKWAIT_BLOCK;
#define THREAD_WAIT_OBJECTS 3
#define MAXIMUM_WAIT_OBJECTS 64

// Thread objects (opaque; a pointer names the thread's dispatcher object).
struct KTHREAD;
typedef KTHREAD* PKTHREAD;
typedef KTHREAD* PRKTHREAD;
typedef KTHREAD* PETHREAD;
struct KPROCESS;
typedef KPROCESS* PKPROCESS;
typedef KPROCESS* PEPROCESS;
typedef KPROCESS* PRKPROCESS;

// Priority boosts of KeSetEvent and IoCompleteRequest.
#define IO_NO_INCREMENT 0
#define IO_CD_ROM_INCREMENT 1
#define IO_DISK_INCREMENT 1
#define IO_KEYBOARD_INCREMENT 6
#define IO_MAILSLOT_INCREMENT 2
#define IO_MOUSE_INCREMENT 6
#define IO_NAMED_PIPE_INCREMENT 2
#define IO_NETWORK_INCREMENT 2
#define IO_PARALLEL_INCREMENT 1
#define IO_SERIAL_INCREMENT 2
#define IO_SOUND_INCREMENT 8
#define IO_VIDEO_INCREMENT 1
#define EVENT_INCREMENT 1
#define SEMAPHORE_INCREMENT 1

#define LOW_PRIORITY 0
#define LOW_REALTIME_PRIORITY 16
#define HIGH_PRIORITY 31
#define MAXIMUM_PRIORITY 32

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
LONG KeResetEvent(PRKEVENT event);
void KeClearEvent(PRKEVENT event);
LONG KePulseEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
LONG KeReadStateEvent(PRKEVENT event);

void KeInitializeMutex(PRKMUTEX mutex, ULONG level);
LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN wait);
LONG KeReadStateMutex(PRKMUTEX mutex);

void KeInitializeSemaphore(PRKSEMAPHORE semaphore, LONG count, LONG limit);
// Raises STATUS_SEMAPHORE_LIMIT_EXCEEDED (a kernel fault) past the limit.
LONG KeReleaseSemaphore(PRKSEMAPHORE semaphore, KPRIORITY increment, LONG adjustment, BOOLEAN wait);
LONG KeReadStateSemaphore(PRKSEMAPHORE semaphore);

void ExInitializeFastMutex(PFAST_MUTEX mutex);
void ExAcquireFastMutex(PFAST_MUTEX mutex);
void ExReleaseFastMutex(PFAST_MUTEX mutex);
BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex);
void ExAcquireFastMutexUnsafe(PFAST_MUTEX mutex);
void ExReleaseFastMutexUnsafe(PFAST_MUTEX mutex);
void KeInitializeGuardedMutex(PKGUARDED_MUTEX mutex);
void KeAcquireGuardedMutex(PKGUARDED_MUTEX mutex);
void KeReleaseGuardedMutex(PKGUARDED_MUTEX mutex);
void KeEnterCriticalRegion();
void KeLeaveCriticalRegion();

// Timeout: null waits without limit; negative is relative (100 ns units),
// positive an absolute system time; zero polls (allowed at DISPATCH_LEVEL).
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               PLARGE_INTEGER timeout);
NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType, KWAIT_REASON reason,
                                  KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER timeout,
                                  PKWAIT_BLOCK waitBlocks);
#define KeWaitForMutexObject KeWaitForSingleObject
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);
// A processor stall; returns at once (no simulated device moves during it).
void KeStallExecutionProcessor(ULONG microseconds);

void KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID argument1, PVOID argument2);
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc);
void KeFlushQueuedDpcs();
void KeSetImportanceDpc(PRKDPC dpc, KDPC_IMPORTANCE importance);
void KeSetTargetProcessorDpc(PRKDPC dpc, CCHAR number);

void KeInitializeTimer(PKTIMER timer);
void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc);
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);

// Counter in machine clock ticks; frequency 10 MHz.
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency);
void KeQuerySystemTime(PLARGE_INTEGER time);
void KeQuerySystemTimePrecise(PLARGE_INTEGER time);
ULONGLONG KeQueryInterruptTime();
void KeQueryTickCount(PLARGE_INTEGER count);
ULONG KeQueryTimeIncrement();

PKTHREAD KeGetCurrentThread();
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
KPRIORITY KeQueryPriorityThread(PKTHREAD thread);
ULONG KeGetCurrentProcessorNumber();
ULONG KeQueryActiveProcessorCount(KAFFINITY* affinity);

// Lists under a spin lock.
PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock);
PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock);
PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock);

namespace platform::wdm {

// The dispatcher object behind a kernel object pointer (event, mutex,
// semaphore, timer, thread).
inline DispatcherObject* DispatcherOf(PVOID object) { return reinterpret_cast<DispatcherObject*>(object); }

// Waits in real time (at most realMs) until every timer due on the machine
// clock has expired and its DPC, like every other queued DPC, has run; with
// workItems, also until the queued work items have run. True when settled.
bool SettleKernel(bool workItems = true, int realMs = 10'000);
// Advances the manual clock by `delta`, stopping at each timer due on the
// way, and settles after each step, so a periodic timer fires once per
// period passed.
void AdvanceAndSettle(Ticks delta);
// Earliest due time of an inserted timer (kNever when none).
Ticks NextTimerDue();
// Priority boost of the latest KeSetEvent/KePulseEvent on the event.
KPRIORITY LastBoost(PRKEVENT event);

}  // namespace platform::wdm
