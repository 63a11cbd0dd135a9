// Work items: routines that a driver queues from any level to run later in
// a system worker thread at PASSIVE_LEVEL. A worker is added whenever every
// worker is busy, so a work item that waits for another one cannot stall
// the queue. Idle workers wait on a condition of their own, not in a
// machine wait, so they never count as blocked threads.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "Internal.h"
#include "platform/wdm/probe.h"
#include "platform/win32/dispatcher.h"

struct IO_WORKITEM {
  PDEVICE_OBJECT Device;
  PIO_WORKITEM_ROUTINE Routine;
  PVOID Context;
  PDRIVER_OBJECT Driver;
  bool Queued;
};

namespace platform::wdm {
namespace {

constexpr int kMaxWorkers = 16;

struct SystemWork {
  std::function<void()> routine;
};

struct WorkQueue {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable idle;
  std::deque<PIO_WORKITEM> items;
  std::deque<SystemWork> system;
  int workers = 0;
  int busy = 0;
};

WorkQueue& Queue() {
  static WorkQueue* q = new WorkQueue;
  return *q;
}

void Worker() {
  WorkQueue& q = Queue();
  SetThreadIrql(PASSIVE_LEVEL);
  Dispatcher::MarkWorkerThread();
  std::unique_lock<std::mutex> lock(q.lock);
  for (;;) {
    q.work.wait(lock, [&] { return !q.items.empty() || !q.system.empty(); });
    if (!q.system.empty()) {
      SystemWork work = std::move(q.system.front());
      q.system.pop_front();
      ++q.busy;
      lock.unlock();
      {
        DriverScope scope(nullptr);
        work.routine();
      }
      lock.lock();
      --q.busy;
      if (q.items.empty() && q.system.empty() && q.busy == 0) q.idle.notify_all();
      continue;
    }
    PIO_WORKITEM item = q.items.front();
    q.items.pop_front();
    item->Queued = false;
    PDEVICE_OBJECT device = item->Device;
    PIO_WORKITEM_ROUTINE routine = item->Routine;
    PVOID context = item->Context;
    PDRIVER_OBJECT driver = item->Driver;
    ++q.busy;
    lock.unlock();
    {
      DriverScope scope(driver);
      // The routine may free its own work item; only the copies are used.
      try {
        routine(device, context);
      } catch (const KernelFault& fault) {
        KernelBugCheck("a kernel fault (status " + std::to_string(static_cast<ULONG>(fault.Status())) +
                           ") left a work item",
                       0x1E);
        SetThreadIrql(PASSIVE_LEVEL);
      }
      if (KeGetCurrentIrql() != PASSIVE_LEVEL) {
        KernelBugCheck("a work item returned above PASSIVE_LEVEL", IRQL_NOT_LESS_OR_EQUAL);
        SetThreadIrql(PASSIVE_LEVEL);
      }
    }
    DereferenceDeviceObject(device);
    lock.lock();
    --q.busy;
    if (q.items.empty() && q.system.empty() && q.busy == 0) q.idle.notify_all();
  }
}

void SpawnWorkerIfNeededLocked(WorkQueue& q) {
  if (static_cast<int>(q.items.size() + q.system.size()) > q.workers - q.busy && q.workers < kMaxWorkers) {
    ++q.workers;
    std::thread(Worker).detach();
  }
}

}  // namespace

// A routine asleep for a time on the manual clock (a device start waiting
// for its boxes' links) is as far as it gets until the clock moves: the
// queue is idle then, so a settle does not wait for it in vain.
bool WorkQueueIdle() {
  std::lock_guard<std::mutex> lock(Queue().lock);
  if (!Queue().items.empty() || !Queue().system.empty()) return false;
  return Queue().busy == 0 || Queue().busy <= Dispatcher::ClockBoundWorkers();
}

void DrainWorkQueue() {
  WorkQueue& q = Queue();
  std::unique_lock<std::mutex> lock(q.lock);
  q.idle.wait(lock, [&] { return q.items.empty() && q.system.empty() && q.busy == 0; });
}

void QueueSystemWork(std::function<void()> routine) {
  WorkQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.lock);
  q.system.push_back(SystemWork{std::move(routine)});
  SpawnWorkerIfNeededLocked(q);
  q.work.notify_one();
}

}  // namespace platform::wdm

using namespace platform::wdm;

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject) {
  if (!deviceObject) return nullptr;
  auto* item = static_cast<PIO_WORKITEM>(KernelAllocate(sizeof(IO_WORKITEM), ZarnPoolTag("IoWk")));
  if (!item) return nullptr;
  item->Device = deviceObject;
  item->Driver = deviceObject->DriverObject;
  return item;
}

void IoFreeWorkItem(PIO_WORKITEM item) {
  if (!item) return;
  {
    std::lock_guard<std::mutex> lock(Queue().lock);
    if (item->Queued) {
      KernelBugCheck("IoFreeWorkItem of a work item that is still queued", 0xE4);
      return;
    }
  }
  KernelFree(item);
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE, PVOID context) {
  if (!CheckIrql("IoQueueWorkItem", DISPATCH_LEVEL)) return;
  WorkQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.lock);
  if (item->Queued) {
    KernelBugCheck("IoQueueWorkItem of a work item that is already queued", 0xE4);
    return;
  }
  // The device stays while its work item waits or runs.
  ReferenceDeviceObject(item->Device);
  item->Routine = routine;
  item->Context = context;
  item->Queued = true;
  q.items.push_back(item);
  SpawnWorkerIfNeededLocked(q);
  q.work.notify_one();
}
