// Kernel timers and deferred procedure calls. One service thread expires
// the timers on the machine clock and runs queued DPCs at DISPATCH_LEVEL,
// one at a time as a single processor would. It sleeps on a condition of
// its own, not in a machine wait, so it never counts as a blocked thread;
// while timers are pending on a manual clock it looks at the clock every
// real millisecond, and SettleKernel wakes it at once.
#include <chrono>
#include <cstdio>
#include <string>
#include <condition_variable>
#include <deque>
#include <map>
#include <new>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Internal.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/probe.h"

namespace platform::wdm {

Ticks KernelDeadline(const LARGE_INTEGER* timeout);

namespace {

std::string Hex(ULONG value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

class TimerService {
 public:
  static TimerService& Get() {
    static TimerService* service = new TimerService;  // lives for the whole process
    return *service;
  }

  BOOLEAN Set(PKTIMER timer, Ticks due, LONG periodMs, PKDPC dpc) {
    std::unique_lock<std::mutex> lock(fLock);
    BOOLEAN was = RemoveLocked(timer);
    timer->Dpc = dpc;
    timer->Period = periodMs > 0 ? periodMs : 0;
    DispatcherOf(timer)->Reset();
    InsertLocked(timer, due);
    StartLocked();
    fWake.notify_all();
    return was;
  }

  BOOLEAN Cancel(PKTIMER timer) {
    std::lock_guard<std::mutex> lock(fLock);
    return RemoveLocked(timer);
  }

  BOOLEAN QueueDpc(PKDPC dpc, PVOID a1, PVOID a2) {
    std::lock_guard<std::mutex> lock(fLock);
    return QueueDpcLocked(dpc, a1, a2);
  }

  BOOLEAN RemoveDpc(PKDPC dpc) {
    std::lock_guard<std::mutex> lock(fLock);
    if (!dpc->DpcData) return FALSE;
    for (auto it = fDpcs.begin(); it != fDpcs.end(); ++it)
      if (*it == dpc) {
        fDpcs.erase(it);
        break;
      }
    dpc->DpcData = nullptr;
    return TRUE;
  }

  void FlushDpcs() {
    std::unique_lock<std::mutex> lock(fLock);
    fWake.notify_all();
    fIdle.wait(lock, [&] { return fDpcs.empty() && !fBusy; });
  }

  bool Settle(std::chrono::steady_clock::time_point end) {
    std::unique_lock<std::mutex> lock(fLock);
    fWake.notify_all();
    return fIdle.wait_until(lock, end, [&] { return IdleLocked(); });
  }

  bool Idle() {
    std::lock_guard<std::mutex> lock(fLock);
    return IdleLocked();
  }

  Ticks NextDue() {
    std::lock_guard<std::mutex> lock(fLock);
    return fTimers.empty() ? kNever : fTimers.begin()->first;
  }

  bool CheckRange(const void* start, size_t bytes) {
    auto a = reinterpret_cast<uintptr_t>(start);
    auto inside = [&](const void* p) {
      auto x = reinterpret_cast<uintptr_t>(p);
      return x >= a && x < a + (bytes ? bytes : 1);
    };
    std::string problem;
    {
      std::lock_guard<std::mutex> lock(fLock);
      for (auto& [timer, it] : fIndex)
        if (inside(timer)) problem = "pool freed while a timer in it is still set";
      for (PKDPC dpc : fDpcs)
        if (inside(dpc)) problem = "pool freed while a DPC in it is still queued";
    }
    if (problem.empty()) return true;
    KernelBugCheck(problem, TIMER_OR_DPC_INVALID);
    return false;
  }

  void Forget(PKTIMER timer) {
    std::lock_guard<std::mutex> lock(fLock);
    RemoveLocked(timer);
  }

 private:
  bool IdleLocked() {
    if (!fDpcs.empty() || fBusy) return false;
    return fTimers.empty() || fTimers.begin()->first > Clock::Now();
  }

  void InsertLocked(PKTIMER timer, Ticks due) {
    timer->DueTime = due;
    timer->Inserted = TRUE;
    fIndex[timer] = fTimers.emplace(due, timer);
  }

  BOOLEAN RemoveLocked(PKTIMER timer) {
    auto it = fIndex.find(timer);
    if (it == fIndex.end()) return FALSE;
    fTimers.erase(it->second);
    fIndex.erase(it);
    timer->Inserted = FALSE;
    return TRUE;
  }

  BOOLEAN QueueDpcLocked(PKDPC dpc, PVOID a1, PVOID a2) {
    if (dpc->DpcData) return FALSE;
    dpc->SystemArgument1 = a1;
    dpc->SystemArgument2 = a2;
    dpc->DpcData = dpc;
    if (dpc->Importance == HighImportance)
      fDpcs.push_front(dpc);
    else
      fDpcs.push_back(dpc);
    StartLocked();
    fWake.notify_all();
    return TRUE;
  }

  void StartLocked() {
    if (fStarted) return;
    fStarted = true;
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    SetThreadIrql(DISPATCH_LEVEL);
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      Ticks now = Clock::Now();
      while (!fTimers.empty() && fTimers.begin()->first <= now) {
        PKTIMER timer = fTimers.begin()->second;
        Ticks due = timer->DueTime;
        RemoveLocked(timer);
        if (timer->Period > 0) {
          Ticks period = static_cast<Ticks>(timer->Period) * kTicksPerMillisecond;
          Ticks next = due + period;
          if (next <= now) next = now + period - (now - due) % period;
          InsertLocked(timer, next);
        }
        DispatcherOf(timer)->Set();
        if (timer->Dpc) {
          LARGE_INTEGER wall;
          wall.QuadPart = Clock::WallTime();
          QueueDpcLocked(timer->Dpc, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(wall.u.LowPart)),
                         reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(static_cast<ULONG>(wall.u.HighPart))));
        }
      }
      if (!fDpcs.empty()) {
        PKDPC dpc = fDpcs.front();
        fDpcs.pop_front();
        dpc->DpcData = nullptr;
        PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
        PVOID context = dpc->DeferredContext;
        PVOID a1 = dpc->SystemArgument1;
        PVOID a2 = dpc->SystemArgument2;
        auto driver = static_cast<PDRIVER_OBJECT>(dpc->Driver);
        fBusy = true;
        lock.unlock();
        {
          DriverScope scope(driver);
          SetThreadIrql(DISPATCH_LEVEL);
          // A kernel fault that leaves a DPC has no request to end: it is a
          // bug check, not the end of the process.
          try {
            if (routine) routine(dpc, context, a1, a2);
          } catch (const KernelFault& fault) {
            KernelBugCheck("a kernel fault (status 0x" + Hex(static_cast<ULONG>(fault.Status())) + ") left a DPC",
                           0x1E);
            SetThreadIrql(DISPATCH_LEVEL);
          }
          if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
            KernelBugCheck("a DPC returned at another IRQL than DISPATCH_LEVEL", IRQL_NOT_LESS_OR_EQUAL);
            SetThreadIrql(DISPATCH_LEVEL);
          }
        }
        lock.lock();
        fBusy = false;
        continue;
      }
      fIdle.notify_all();
      if (fTimers.empty()) {
        fWake.wait(lock);
      } else if (Clock::IsManual()) {
        fWake.wait_for(lock, std::chrono::milliseconds(1));
      } else {
        Ticks wait = fTimers.begin()->first - Clock::Now();
        if (wait > 50 * kTicksPerMillisecond) wait = 50 * kTicksPerMillisecond;
        if (wait > 0) fWake.wait_for(lock, std::chrono::nanoseconds(wait * 100));
      }
    }
  }

  std::mutex fLock;
  std::condition_variable fWake;
  std::condition_variable fIdle;
  std::multimap<Ticks, PKTIMER> fTimers;
  std::unordered_map<PKTIMER, std::multimap<Ticks, PKTIMER>::iterator> fIndex;
  std::deque<PKDPC> fDpcs;
  bool fBusy = false;
  bool fStarted = false;
};

}  // namespace

bool CheckFreedRange(const void* start, size_t bytes) { return TimerService::Get().CheckRange(start, bytes); }

bool SettleKernel(bool workItems, int realMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    if (!TimerService::Get().Settle(end)) return false;
    if (!workItems) return true;
    while (!WorkQueueIdle()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (TimerService::Get().Idle()) return true;
  }
}

void AdvanceAndSettle(Ticks delta) {
  Ticks target = Clock::Now() + (delta > 0 ? delta : 0);
  for (int steps = 0; steps < 1'000'000; ++steps) {
    Ticks next = TimerService::Get().NextDue();
    if (next > target) break;
    Ticks now = Clock::Now();
    if (next > now) Clock::Advance(next - now);
    SettleKernel();
  }
  Ticks now = Clock::Now();
  if (target > now) Clock::Advance(target - now);
  SettleKernel();
}

Ticks NextTimerDue() { return TimerService::Get().NextDue(); }

}  // namespace platform::wdm

using platform::wdm::TimerService;

void KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context) {
  dpc->Type = 0x13;
  dpc->Importance = MediumImportance;
  dpc->Number = 0;
  dpc->DeferredRoutine = routine;
  dpc->DeferredContext = context;
  dpc->SystemArgument1 = dpc->SystemArgument2 = nullptr;
  dpc->DpcData = nullptr;
  dpc->Driver = platform::wdm::CurrentDriver();
}

BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID a1, PVOID a2) { return TimerService::Get().QueueDpc(dpc, a1, a2); }
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc) { return TimerService::Get().RemoveDpc(dpc); }
void KeFlushQueuedDpcs() {
  if (!platform::wdm::CheckIrql("KeFlushQueuedDpcs", PASSIVE_LEVEL)) return;
  TimerService::Get().FlushDpcs();
}
void KeSetImportanceDpc(PRKDPC dpc, KDPC_IMPORTANCE importance) { dpc->Importance = static_cast<UCHAR>(importance); }
void KeSetTargetProcessorDpc(PRKDPC dpc, CCHAR number) { dpc->Number = static_cast<USHORT>(number); }

void KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type) {
  // A timer initialised again while set is taken out of the timer list first.
  if (timer->Inserted) TimerService::Get().Forget(timer);
  new (timer->Header.Opaque) platform::DispatcherObject(
      type == NotificationTimer ? platform::DispatcherObject::Kind::NotificationEvent
                                : platform::DispatcherObject::Kind::SynchronizationEvent,
      0);
  timer->DueTime = 0;
  timer->Period = 0;
  timer->Dpc = nullptr;
  timer->Inserted = FALSE;
  timer->Sequence = 0;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc) {
  if (!platform::wdm::CheckIrql("KeSetTimerEx", DISPATCH_LEVEL)) return FALSE;
  return TimerService::Get().Set(timer, platform::wdm::KernelDeadline(&dueTime), periodMs, dpc);
}

BOOLEAN KeCancelTimer(PKTIMER timer) { return TimerService::Get().Cancel(timer); }
BOOLEAN KeReadStateTimer(PKTIMER timer) { return platform::wdm::DispatcherOf(timer)->State() != 0; }
