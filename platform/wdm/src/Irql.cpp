// Per-thread IRQL, spin locks and the bug-check handler.
#include "platform/wdm/irql.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::wdm {
namespace {

thread_local KIRQL tIrql = PASSIVE_LEVEL;

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}
BugCheckHandler& Handler() {
  static BugCheckHandler handler;
  return handler;
}

const char* IrqlName(KIRQL irql) {
  switch (irql) {
    case PASSIVE_LEVEL:
      return "PASSIVE_LEVEL";
    case APC_LEVEL:
      return "APC_LEVEL";
    case DISPATCH_LEVEL:
      return "DISPATCH_LEVEL";
    default:
      return "a device level";
  }
}

}  // namespace

void KernelBugCheck(const std::string& message, ULONG code) {
  BugCheckHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerLock());
    handler = Handler();
  }
  if (handler) {
    handler(message, code);
    return;
  }
  std::fprintf(stderr, "*** kernel bug check 0x%08X: %s\n", static_cast<unsigned>(code), message.c_str());
  std::fflush(stderr);
  std::abort();
}

BugCheckHandler SetBugCheckHandler(BugCheckHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerLock());
  BugCheckHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

bool CheckIrql(const char* function, KIRQL maxIrql) {
  if (tIrql <= maxIrql) return true;
  KernelBugCheck(std::string(function) + " called at " + IrqlName(tIrql) + " (allowed up to " + IrqlName(maxIrql) +
                     ")",
                 IRQL_NOT_LESS_OR_EQUAL);
  return false;
}

void SetThreadIrql(KIRQL irql) { tIrql = irql; }

}  // namespace platform::wdm

using platform::wdm::KernelBugCheck;

KIRQL KeGetCurrentIrql() { return platform::wdm::tIrql; }

void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  KIRQL old = platform::wdm::tIrql;
  if (newIrql < old) {
    KernelBugCheck("KeRaiseIrql to a level below the current one", IRQL_NOT_GREATER_OR_EQUAL);
    if (oldIrql) *oldIrql = old;
    return;
  }
  platform::wdm::tIrql = newIrql;
  if (oldIrql) *oldIrql = old;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql > platform::wdm::tIrql) {
    KernelBugCheck("KeLowerIrql to a level above the current one", IRQL_NOT_LESS_OR_EQUAL);
    return;
  }
  platform::wdm::tIrql = newIrql;
}

KIRQL KeRaiseIrqlToDpcLevel() {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  return old;
}

namespace {

// A spin lock word holds 0 when free and the owner's tag otherwise; a
// thread that spins too long yields, so a two-core machine stays fair.
uintptr_t OwnerTag() {
  static thread_local char tag;
  return reinterpret_cast<uintptr_t>(&tag) | 1;
}

void Spin(PKSPIN_LOCK lock) {
  uintptr_t self = OwnerTag();
  if (__atomic_load_n(lock, __ATOMIC_RELAXED) == self) {
    KernelBugCheck("spin lock acquired twice by its owner", SPIN_LOCK_ALREADY_OWNED);
    return;
  }
  for (int spins = 0;; ++spins) {
    uintptr_t expected = 0;
    if (__atomic_compare_exchange_n(lock, &expected, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    if (spins > 64) sched_yield();
  }
}

void Unspin(PKSPIN_LOCK lock) {
  if (__atomic_load_n(lock, __ATOMIC_RELAXED) != OwnerTag()) {
    KernelBugCheck("spin lock released by a thread that does not hold it", SPIN_LOCK_NOT_OWNED);
    return;
  }
  __atomic_store_n(lock, 0, __ATOMIC_RELEASE);
}

}  // namespace

void KeInitializeSpinLock(PKSPIN_LOCK lock) { *lock = 0; }

void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql) {
  KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
  Spin(lock);
}

KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  return old;
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql) {
  Unspin(lock);
  KeLowerIrql(oldIrql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
  if (platform::wdm::tIrql < DISPATCH_LEVEL)
    KernelBugCheck("KeAcquireSpinLockAtDpcLevel below DISPATCH_LEVEL", IRQL_NOT_GREATER_OR_EQUAL);
  Spin(lock);
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) { Unspin(lock); }

BOOLEAN KeTestSpinLock(PKSPIN_LOCK lock) { return __atomic_load_n(lock, __ATOMIC_RELAXED) == 0; }

void KeAcquireInStackQueuedSpinLock(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle) {
  handle->Lock = lock;
  KeAcquireSpinLock(lock, &handle->OldIrql);
}
void KeReleaseInStackQueuedSpinLock(PKLOCK_QUEUE_HANDLE handle) { KeReleaseSpinLock(handle->Lock, handle->OldIrql); }
void KeAcquireInStackQueuedSpinLockAtDpcLevel(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle) {
  handle->Lock = lock;
  handle->OldIrql = DISPATCH_LEVEL;
  KeAcquireSpinLockAtDpcLevel(lock);
}
void KeReleaseInStackQueuedSpinLockFromDpcLevel(PKLOCK_QUEUE_HANDLE handle) {
  KeReleaseSpinLockFromDpcLevel(handle->Lock);
}
