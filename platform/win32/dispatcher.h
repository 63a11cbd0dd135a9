// The wait machinery shared by user-mode wait objects (events, mutexes,
// semaphores, threads, processes) and by the kernel's dispatcher objects.
// One dispatcher lock guards every object's signal state, as on Windows;
// a waiting thread sleeps on its own condition variable and is woken when an
// object it waits for is signalled or the clock passes its deadline.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/clock.h"

namespace platform {

class DispatcherObject {
 public:
  enum class Kind { NotificationEvent, SynchronizationEvent, Mutant, Semaphore, Signalled /* thread, process, timer */ };

  explicit DispatcherObject(Kind kind, int32_t initial = 0, int32_t limit = 1);
  virtual ~DispatcherObject();
  DispatcherObject(const DispatcherObject&) = delete;
  DispatcherObject& operator=(const DispatcherObject&) = delete;

  Kind kind() const { return fKind; }

  // Signal state changes; each takes the dispatcher lock.
  // Events: state 1 and wake waiters (a synchronization event wakes one).
  // Returns the previous state.
  int32_t Set();
  int32_t Reset();
  // Pulse: wake who waits now, then reset.
  int32_t Pulse();
  // Semaphores: adds count up to the limit; false when it would exceed it.
  bool ReleaseSemaphore(int32_t count, int32_t* previous);
  // Mutants: the owner releases one level; false when the caller does not own it.
  bool ReleaseMutant(uint64_t threadId);
  // Signalled kind: becomes signalled for good (a thread that ended).
  void SignalForever();
  int32_t State() const;
  // Marks a mutant whose owner ended without releasing it as abandoned.
  void AbandonIfOwnedBy(uint64_t threadId);

  // Internal, under the dispatcher lock.
  bool IsSignalledFor(uint64_t threadId) const;
  // Consumes the signal for `threadId` (auto-reset, semaphore count, mutant
  // ownership). Returns true when the mutant had been abandoned.
  bool Acquire(uint64_t threadId);
  // How many registered wait blocks name this object: a change of state
  // with none looks for no one to wake.
  int32_t fWaitBlocks = 0;

 private:
  friend class Dispatcher;
  Kind fKind;
  int32_t fState;
  int32_t fLimit;
  uint64_t fOwner = 0;     // mutant owner thread id
  bool fAbandoned = false;
};

enum class WaitResult { Object, Abandoned, Timeout, Failed };

struct WaitOutcome {
  WaitResult result;
  int index;  // the object that satisfied the wait (wait-any), 0 for wait-all
};

class Dispatcher {
 public:
  // Waits until one (waitAll false: the lowest signalled index wins) or all
  // of the objects are signalled, or the machine clock reaches the deadline
  // (kNever waits without limit). A deadline already passed polls.
  static WaitOutcome Wait(DispatcherObject* const* objects, int count, bool waitAll, Ticks deadline);
  static WaitOutcome WaitOne(DispatcherObject* object, Ticks deadline) { return Wait(&object, 1, false, deadline); }
  // Sleeps until the deadline on the machine clock.
  static void SleepUntil(Ticks deadline);

  // Identity of the calling thread as the machine counts threads (never 0).
  static uint64_t CurrentThreadId();

  static std::mutex& Lock();
  // Wakes every waiter so it re-checks its objects; called with the lock held.
  static void WakeAllLocked();
  // Wakes waiters whose deadline passed; called by the clock.
  static void WakeForClock();

  // Marks the calling thread as one of the kernel's workers. A worker that
  // sleeps for a time and waits for nothing else is bound to the clock:
  // on a manual clock only moving the clock wakes it.
  static void MarkWorkerThread();
  // The machine's own threads (those that CreateThread and
  // PsCreateSystemThread start), which Clock::WaitForMachineThreadsAsleep
  // waits for: the creator counts a thread before it runs, the thread
  // enters (its waits are then the machine's) and leaves when it ends.
  static void CountMachineThread(int delta);
  static void EnterMachineThread();
  static void LeaveMachineThread();
  // A machine thread blocks on a lock outside the dispatcher (a critical
  // section another thread holds): it waits on that thread as in a machine
  // wait, and counts as asleep until it has the lock.
  static void NoteBlockedOutside(bool blocked);
  // The marked threads asleep that way now, on a manual clock (0 on a real
  // one, whose sleepers wake by themselves).
  static int ClockBoundWorkers();
};

}  // namespace platform
