// Interrupt request levels and spin locks. Each thread has its own IRQL
// (user threads and system threads start at PASSIVE_LEVEL, deferred
// procedure calls run at DISPATCH_LEVEL). Calls that may only run at low
// levels check the caller's level; a violation is a kernel bug and goes to
// the bug-check handler: by default a message on stderr and abort(), in
// tests a hook that records it (the call then fails or does nothing).
#pragma once

#include <functional>
#include <string>

#include "platform/wdm/ntdef.h"

typedef ULONG_PTR KSPIN_LOCK;
typedef KSPIN_LOCK* PKSPIN_LOCK;

KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql);
void KeLowerIrql(KIRQL newIrql);
KIRQL KeRaiseIrqlToDpcLevel();

void KeInitializeSpinLock(PKSPIN_LOCK lock);
void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);
KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK lock);
BOOLEAN KeTestSpinLock(PKSPIN_LOCK lock);

// Queued spin locks take the same locks, with the old level kept in the handle.
struct KLOCK_QUEUE_HANDLE {
  PKSPIN_LOCK Lock;
  KIRQL OldIrql;
};
typedef KLOCK_QUEUE_HANDLE* PKLOCK_QUEUE_HANDLE;
void KeAcquireInStackQueuedSpinLock(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle);
void KeReleaseInStackQueuedSpinLock(PKLOCK_QUEUE_HANDLE handle);
void KeAcquireInStackQueuedSpinLockAtDpcLevel(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle);
void KeReleaseInStackQueuedSpinLockFromDpcLevel(PKLOCK_QUEUE_HANDLE handle);

// Bug check codes the layer reports.
#define IRQL_NOT_GREATER_OR_EQUAL 0x00000009u
#define IRQL_NOT_LESS_OR_EQUAL 0x0000000Au
#define NO_MORE_IRP_STACK_LOCATIONS 0x00000035u
#define MULTIPLE_IRP_COMPLETE_REQUESTS 0x00000044u
#define INVALID_PROCESS_ATTACH_ATTEMPT 0x00000005u
#define DRIVER_LEFT_LOCKED_PAGES_IN_PROCESS 0x000000CBu
#define BAD_POOL_CALLER 0x000000C2u
#define TIMER_OR_DPC_INVALID 0x000000C7u
#define SPIN_LOCK_ALREADY_OWNED 0x0000000Fu
#define SPIN_LOCK_NOT_OWNED 0x00000010u
#define MUTEX_ALREADY_OWNED 0x000000BFu
#define ATTEMPTED_SWITCH_FROM_DPC 0x000000B8u

#define KeBugCheckEx(code, a, b, c, d) ::platform::wdm::KernelBugCheck("KeBugCheckEx", code)

namespace platform::wdm {

// Reports a kernel bug (a call at a level it does not allow, a bad pool
// free, an IRP without stack locations...). The handler, when installed,
// receives the message and the call returns with an error; without one the
// message goes to stderr and the process aborts.
void KernelBugCheck(const std::string& message, ULONG code = 0);
using BugCheckHandler = std::function<void(const std::string& message, ULONG code)>;
// Installs a handler (empty: back to abort). Returns the previous one.
BugCheckHandler SetBugCheckHandler(BugCheckHandler handler);

// Checks that the caller runs at or below `maxIrql`; reports a bug check
// naming `function` otherwise. Returns whether the level was allowed.
bool CheckIrql(const char* function, KIRQL maxIrql);

// Sets the calling thread's level without the raise/lower rules (for the
// layer's own threads, e.g. the DPC thread).
void SetThreadIrql(KIRQL irql);

}  // namespace platform::wdm
