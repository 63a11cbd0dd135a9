// One dispatcher lock guards the signal state of every wait object. A
// waiting thread registers a wait block and sleeps on its own condition
// variable; whoever changes a state, or moves the clock, wakes the blocks
// concerned, and each re-checks its objects under the lock.
#include "platform/win32/dispatcher.h"

#include "platform/win32/shared_clock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>

namespace platform {

Ticks ClockNowLocked();
bool ClockManualLocked();
SharedClockPage* FollowedClockPage();

namespace {

struct WaitBlock {
  std::condition_variable cv;
  DispatcherObject* const* objects = nullptr;
  int count = 0;
  Ticks deadline = kNever;
  bool asleep = false;
  int pulsedIndex = -1;  // set by a pulse that satisfied this wait
  bool clockBound = false;  // a marked worker's sleep for a time alone
  bool machine = false;     // the sleeper is one of the machine's own threads
};

thread_local bool tWorkerThread = false;
thread_local bool tMachineThread = false;

struct DispatcherState {
  std::mutex lock;
  std::list<WaitBlock*> waiters;
  int asleep = 0;
  // The threads CreateThread and PsCreateSystemThread run, and how many of
  // them sleep in a machine wait now.
  int machineThreads = 0;
  int machineAsleep = 0;
  std::condition_variable asleepChanged;
};

DispatcherState& D() {
  static DispatcherState* state = new DispatcherState;  // lives for the whole process
  return *state;
}

// A program that follows a machine's clock tells the machine how many of
// its threads sleep.
void CountAsleepLocked(int delta) {
  DispatcherState& d = D();
  d.asleep += delta;
  if (SharedClockPage* page = FollowedClockPage()) page->blocked.store(d.asleep);
}

// The sleeping threads of the programs attached to this machine.
struct Elsewhere {
  std::mutex lock;
  std::function<int()> count;
};
Elsewhere& BlockedElsewhere() {
  static auto* elsewhere = new Elsewhere;
  return *elsewhere;
}
std::function<int()> ElsewhereCount() {
  std::lock_guard<std::mutex> guard(BlockedElsewhere().lock);
  return BlockedElsewhere().count;
}

// A wait block falls asleep or wakes (under the dispatcher lock).
void SetAsleepLocked(WaitBlock* w, bool asleep) {
  if (w->asleep == asleep) return;
  w->asleep = asleep;
  CountAsleepLocked(asleep ? 1 : -1);
  if (w->machine) D().machineAsleep += asleep ? 1 : -1;
}

void WakeLocked(WaitBlock* w) {
  SetAsleepLocked(w, false);
  w->cv.notify_one();
}

bool WaitsOn(const WaitBlock* w, const DispatcherObject* o) {
  for (int i = 0; i < w->count; ++i)
    if (w->objects[i] == o) return true;
  return false;
}

void WakeWaitersOf(const DispatcherObject* o) {
  if (o->fWaitBlocks == 0) return;
  for (WaitBlock* w : D().waiters)
    if (WaitsOn(w, o)) WakeLocked(w);
}

}  // namespace

std::mutex& Dispatcher::Lock() { return D().lock; }

uint64_t Dispatcher::CurrentThreadId() {
  thread_local uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
  return id;
}

DispatcherObject::DispatcherObject(Kind kind, int32_t initial, int32_t limit)
    : fKind(kind), fState(initial), fLimit(limit) {
  if (kind == Kind::Mutant) {
    // initial > 0: owned by the creating thread.
    fState = initial > 0 ? 1 : 0;
    fOwner = initial > 0 ? Dispatcher::CurrentThreadId() : 0;
  }
}

DispatcherObject::~DispatcherObject() = default;

int32_t DispatcherObject::Set() {
  std::lock_guard<std::mutex> lock(D().lock);
  int32_t previous = fState;
  fState = 1;
  WakeWaitersOf(this);
  return previous;
}

int32_t DispatcherObject::Reset() {
  std::lock_guard<std::mutex> lock(D().lock);
  int32_t previous = fState;
  fState = 0;
  return previous;
}

int32_t DispatcherObject::Pulse() {
  std::lock_guard<std::mutex> lock(D().lock);
  int32_t previous = fState;
  // Satisfies the wait-any blocks waiting right now (one of them for a
  // synchronization event), then leaves the event reset.
  for (WaitBlock* w : D().waiters) {
    if (fWaitBlocks == 0) break;  // no one waits on it
    if (w->pulsedIndex >= 0) continue;
    for (int i = 0; i < w->count; ++i) {
      if (w->objects[i] == this) {
        w->pulsedIndex = i;
        WakeLocked(w);
        break;
      }
    }
    if (w->pulsedIndex >= 0 && fKind == Kind::SynchronizationEvent) break;
  }
  fState = 0;
  return previous;
}

bool DispatcherObject::ReleaseSemaphore(int32_t count, int32_t* previous) {
  std::lock_guard<std::mutex> lock(D().lock);
  if (previous) *previous = fState;
  if (count <= 0 || fState > fLimit - count) return false;
  fState += count;
  WakeWaitersOf(this);
  return true;
}

bool DispatcherObject::ReleaseMutant(uint64_t threadId) {
  std::lock_guard<std::mutex> lock(D().lock);
  if (fOwner != threadId || fState <= 0) return false;
  if (--fState == 0) {
    fOwner = 0;
    WakeWaitersOf(this);
  }
  return true;
}

void DispatcherObject::SignalForever() {
  std::lock_guard<std::mutex> lock(D().lock);
  fState = 1;
  WakeWaitersOf(this);
}

int32_t DispatcherObject::State() const {
  std::lock_guard<std::mutex> lock(D().lock);
  return fState;
}

void DispatcherObject::AbandonIfOwnedBy(uint64_t threadId) {
  std::lock_guard<std::mutex> lock(D().lock);
  if (fKind == Kind::Mutant && fOwner == threadId && fState > 0) {
    fOwner = 0;
    fState = 0;
    fAbandoned = true;
    WakeWaitersOf(this);
  }
}

bool DispatcherObject::IsSignalledFor(uint64_t threadId) const {
  switch (fKind) {
    case Kind::Mutant:
      return fOwner == 0 || fOwner == threadId;
    case Kind::Semaphore:
      return fState > 0;
    default:
      return fState != 0;
  }
}

bool DispatcherObject::Acquire(uint64_t threadId) {
  switch (fKind) {
    case Kind::SynchronizationEvent:
      fState = 0;
      return false;
    case Kind::Semaphore:
      --fState;
      return false;
    case Kind::Mutant: {
      bool abandoned = fAbandoned;
      fAbandoned = false;
      fOwner = threadId;
      ++fState;
      return abandoned;
    }
    default:
      return false;
  }
}

WaitOutcome Dispatcher::Wait(DispatcherObject* const* objects, int count, bool waitAll, Ticks deadline) {
  const uint64_t self = CurrentThreadId();
  DispatcherState& d = D();
  std::unique_lock<std::mutex> lock(d.lock);
  WaitBlock block;
  block.objects = objects;
  block.count = count;
  block.deadline = deadline;
  block.clockBound = tWorkerThread && count == 0 && deadline != kNever;
  block.machine = tMachineThread;
  bool registered = false;
  auto finish = [&](WaitOutcome outcome) {
    if (registered) {
      d.waiters.remove(&block);
      for (int i = 0; i < count; ++i) --objects[i]->fWaitBlocks;
      SetAsleepLocked(&block, false);
    }
    return outcome;
  };

  for (;;) {
    if (block.pulsedIndex >= 0) return finish({WaitResult::Object, block.pulsedIndex});
    if (count > 0) {
      if (waitAll) {
        bool all = true;
        for (int i = 0; i < count && all; ++i) all = objects[i]->IsSignalledFor(self);
        if (all) {
          bool abandoned = false;
          for (int i = 0; i < count; ++i) abandoned |= objects[i]->Acquire(self);
          return finish({abandoned ? WaitResult::Abandoned : WaitResult::Object, 0});
        }
      } else {
        for (int i = 0; i < count; ++i) {
          if (objects[i]->IsSignalledFor(self)) {
            bool abandoned = objects[i]->Acquire(self);
            return finish({abandoned ? WaitResult::Abandoned : WaitResult::Object, i});
          }
        }
      }
    }
    Ticks now = ClockNowLocked();
    if (deadline != kNever && now >= deadline) return finish({WaitResult::Timeout, 0});

    if (!registered) {
      d.waiters.push_back(&block);
      for (int i = 0; i < count; ++i) ++objects[i]->fWaitBlocks;
      registered = true;
    }
    SetAsleepLocked(&block, true);
    d.asleepChanged.notify_all();
    if (deadline == kNever || ClockManualLocked()) {
      block.cv.wait(lock);
    } else {
      auto realDeadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds((deadline - now) * 100);
      block.cv.wait_until(lock, realDeadline);
    }
    SetAsleepLocked(&block, false);
  }
}

void Dispatcher::SleepUntil(Ticks deadline) { Wait(nullptr, 0, false, deadline); }

void Dispatcher::WakeAllLocked() {
  for (WaitBlock* w : D().waiters) WakeLocked(w);
}

void Dispatcher::WakeForClock() {
  std::lock_guard<std::mutex> lock(D().lock);
  Ticks now = ClockNowLocked();
  for (WaitBlock* w : D().waiters)
    if (w->deadline != kNever && w->deadline <= now) WakeLocked(w);
}

void Dispatcher::MarkWorkerThread() { tWorkerThread = true; }

void Dispatcher::CountMachineThread(int delta) {
  std::lock_guard<std::mutex> lock(D().lock);
  D().machineThreads += delta;
  D().asleepChanged.notify_all();
}

void Dispatcher::EnterMachineThread() { tMachineThread = true; }

void Dispatcher::NoteBlockedOutside(bool blocked) {
  if (!tMachineThread) return;
  std::lock_guard<std::mutex> lock(D().lock);
  D().machineAsleep += blocked ? 1 : -1;
  D().asleepChanged.notify_all();
}

void Dispatcher::LeaveMachineThread() {
  std::lock_guard<std::mutex> lock(D().lock);
  if (!tMachineThread) return;
  tMachineThread = false;
  --D().machineThreads;
  D().asleepChanged.notify_all();
}

bool Clock::WaitForMachineThreadsAsleep(int realMs) {
  DispatcherState& d = D();
  std::unique_lock<std::mutex> lock(d.lock);
  return d.asleepChanged.wait_for(lock, std::chrono::milliseconds(realMs),
                                  [&] { return d.machineAsleep >= d.machineThreads; });
}

int Dispatcher::ClockBoundWorkers() {
  std::lock_guard<std::mutex> lock(D().lock);
  if (!ClockManualLocked()) return 0;
  const Ticks now = ClockNowLocked();
  int bound = 0;
  for (const WaitBlock* w : D().waiters)
    if (w->asleep && w->clockBound && w->deadline > now) ++bound;
  return bound;
}

bool Clock::WaitForBlockedThreads(int count, int realMs) {
  DispatcherState& d = D();
  const std::function<int()> elsewhere = ElsewhereCount();
  if (!elsewhere) {
    std::unique_lock<std::mutex> lock(d.lock);
    return d.asleepChanged.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return d.asleep >= count; });
  }
  // Programs do not tell when their threads fall asleep: their counts are
  // looked at every millisecond.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    const int others = elsewhere();
    std::unique_lock<std::mutex> lock(d.lock);
    if (d.asleep + others >= count) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    d.asleepChanged.wait_for(lock, std::chrono::milliseconds(1));
  }
}

int Clock::BlockedThreads() {
  const std::function<int()> elsewhere = ElsewhereCount();
  const int others = elsewhere ? elsewhere() : 0;
  std::lock_guard<std::mutex> lock(D().lock);
  return D().asleep + others;
}

void SetBlockedElsewhere(std::function<int()> count) {
  std::lock_guard<std::mutex> guard(BlockedElsewhere().lock);
  BlockedElsewhere().count = std::move(count);
}

Ticks Clock::NextDeadline() {
  std::lock_guard<std::mutex> lock(D().lock);
  Ticks next = kNever;
  for (WaitBlock* w : D().waiters)
    if (w->asleep) next = std::min(next, w->deadline);
  return next;
}

}  // namespace platform
