// The system thread pool. Pool threads live for the rest of the process and
// wait for work when idle. A queued item is handed to an idle thread; when
// none is idle, a long item (and any item while the pool is smaller than the
// processor count) starts a new thread, so items flagged long run at once
// even on a small machine; a short item beyond that waits for the next
// thread to come free. An item is the machine's work from being queued
// until it returns: whoever steps the clock waits for it, as for a machine
// thread, and its waits count as a machine thread's sleep.
#include "platform/win32/threadpool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/win32/dispatcher.h"
#include "platform/win32/errors.h"
#include "platform/win32/sysinfo.h"

namespace {

struct WorkItem {
  LPTHREAD_START_ROUTINE function;
  PVOID context;
};

class SystemPool {
 public:
  bool Queue(LPTHREAD_START_ROUTINE function, PVOID context, ULONG flags) {
    // Counted before it is handed over, so a step right after this call
    // already waits for the item's work.
    platform::Dispatcher::CountMachineThread(1);
    if (!Enqueue(function, context, flags)) {
      platform::Dispatcher::CountMachineThread(-1);
      return false;
    }
    return true;
  }

  bool Enqueue(LPTHREAD_START_ROUTINE function, PVOID context, ULONG flags) {
    std::unique_lock<std::mutex> lock(fLock);
    if (fRefusals > 0) {
      --fRefusals;
      return false;
    }
    fQueue.push_back({function, context});
    ++fPending;
    // Threads already woken for earlier items are not idle any more.
    bool idleThreadFree = fIdle > static_cast<int>(fQueue.size()) - 1;
    bool grow = !idleThreadFree && ((flags & WT_EXECUTELONGFUNCTION) != 0 || fThreads < MinimumThreads());
    if (grow) {
      try {
        std::thread([this] { Run(); }).detach();
        ++fThreads;
      } catch (const std::system_error&) {
        fQueue.pop_back();
        --fPending;
        return false;
      }
    } else {
      fWork.notify_one();
    }
    return true;
  }

  void Refuse(int count) {
    std::lock_guard<std::mutex> lock(fLock);
    fRefusals = count > 0 ? count : 0;
  }
  int Pending() {
    std::lock_guard<std::mutex> lock(fLock);
    return fPending;
  }
  int Threads() {
    std::lock_guard<std::mutex> lock(fLock);
    return fThreads;
  }

 private:
  static int MinimumThreads() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      ++fIdle;
      fWork.wait(lock, [this] { return !fQueue.empty(); });
      --fIdle;
      WorkItem item = fQueue.front();
      fQueue.pop_front();
      lock.unlock();
      platform::Dispatcher::EnterMachineThread();
      item.function(item.context);
      platform::Dispatcher::LeaveMachineThread();
      lock.lock();
      --fPending;
    }
  }

  std::mutex fLock;
  std::condition_variable fWork;
  std::deque<WorkItem> fQueue;
  int fIdle = 0;
  int fThreads = 0;
  int fPending = 0;
  int fRefusals = 0;
};

SystemPool& Pool() {
  // Never destroyed: pool threads may still wait on it while the process ends.
  static SystemPool* pool = new SystemPool;
  return *pool;
}

}  // namespace

BOOL QueueUserWorkItem(LPTHREAD_START_ROUTINE function, PVOID context, ULONG flags) {
  if (!function) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Pool().Queue(function, context, flags)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

namespace platform {
void RefuseNextWorkItems(int count) { Pool().Refuse(count); }
int PendingWorkItems() { return Pool().Pending(); }
int PoolThreadCount() { return Pool().Threads(); }
}  // namespace platform
