#include "drivers/interface/transports/firewire/CallbackQueue.h"

#include <cstring>

namespace {
struct RunRequest {
  CallbackQueue::Callback callback;
  void* context;
  bool ran;
  KEVENT done;
};
void RunAndSignal(void* context, uint64_t flags) {
  auto* request = static_cast<RunRequest*>(context);
  request->callback(request->context, flags);
  request->ran = true;
  KeSetEvent(&request->done, IO_NO_INCREMENT, FALSE);
}
}  // namespace

bool CallbackQueue::Queue::Push(const Entry& e) {
  if (count == capacity) {
    const uint32_t grown = capacity ? capacity * 2 : 16;
    auto* more = static_cast<Entry*>(DriverPool::Allocate(grown * sizeof(Entry)));
    if (!more) return false;
    if (count) std::memcpy(more, entries, count * sizeof(Entry));
    DriverPool::Free(entries);
    entries = more;
    capacity = grown;
  }
  entries[count++] = e;
  return true;
}

CallbackQueue::Entry CallbackQueue::Queue::Take(uint32_t at) {
  const Entry e = entries[at];
  std::memmove(entries + at, entries + at + 1, (count - at - 1) * sizeof(Entry));
  --count;
  return e;
}

CallbackQueue::CallbackQueue() {
  KeInitializeSpinLock(&fLock);
  KeInitializeEvent(&fIdle, NotificationEvent, TRUE);
  // Room for 16 entries each from the start: posts at dispatch level then
  // rarely need to grow.
  for (Queue* q : {&fQueueA, &fQueueB}) {
    q->entries = static_cast<Entry*>(DriverPool::Allocate(16 * sizeof(Entry)));
    q->capacity = q->entries ? 16 : 0;
  }
  fWorker = new (std::nothrow) WorkerThread(this, 31);
}

CallbackQueue::~CallbackQueue() {
  Shutdown();
  DriverPool::Free(fQueueA.entries);
  DriverPool::Free(fQueueB.entries);
}

bool CallbackQueue::Post(Callback callback, void* context, uint64_t flags) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  WorkerThread* worker = fWorker;
  bool queued = false;
  if (worker) {
    queued = ((flags & kFirstFlag) ? fQueueA : fQueueB).Push({callback, context, flags});
    if (queued) KeClearEvent(&fIdle);
  }
  KeReleaseSpinLock(&fLock, old);
  if (queued) worker->Wake();
  return queued;
}

void CallbackQueue::DoWork() {
  for (;;) {
    Entry e{};
    bool found = false;
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    if (fQueueA.count) {
      e = fQueueA.Take(0);
      found = true;
    } else if (fQueueB.count) {
      uint32_t best = 0;
      for (uint32_t i = 1; i < fQueueB.count; ++i)
        if (static_cast<int8_t>(fQueueB.entries[i].flags >> 24) < static_cast<int8_t>(fQueueB.entries[best].flags >> 24))
          best = i;
      e = fQueueB.Take(best);
      found = true;
    }
    if (found) {
      ++fRunning;
    } else {
      KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&fLock, old);
    if (!found) return;
    __atomic_store_n(&fWorkerThread, KeGetCurrentThread(), __ATOMIC_SEQ_CST);
    e.callback(e.context, e.flags);
    __atomic_store_n(&fWorkerThread, nullptr, __ATOMIC_SEQ_CST);
    KeAcquireSpinLock(&fLock, &old);
    --fRunning;
    KeReleaseSpinLock(&fLock, old);
  }
}

void CallbackQueue::Shutdown() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  WorkerThread* worker = fWorker;
  fWorker = nullptr;
  // Callers waiting in RunOnWorker are let go (their callback not run).
  for (uint32_t i = 0; i < fQueueA.count; ++i)
    if (fQueueA.entries[i].callback == &RunAndSignal)
      KeSetEvent(&static_cast<RunRequest*>(fQueueA.entries[i].context)->done, IO_NO_INCREMENT, FALSE);
  fQueueA.count = 0;
  fQueueB.count = 0;
  KeReleaseSpinLock(&fLock, old);
  delete worker;
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
}

uint8_t CallbackQueue::NextSequence() { return static_cast<uint8_t>(InterlockedIncrement(&fSequence) - 1); }

bool CallbackQueue::RunOnWorker(Callback callback, void* context) {
  if (OnWorker()) {
    callback(context, kFirstFlag);
    return true;
  }
  RunRequest request{callback, context, false, {}};
  KeInitializeEvent(&request.done, NotificationEvent, FALSE);
  if (!Post(&RunAndSignal, &request, kFirstFlag)) return false;
  KeWaitForSingleObject(&request.done, Executive, KernelMode, FALSE, nullptr);
  // A shutdown in between lets the request go without running it.
  return request.ran;
}

uint32_t CallbackQueue::QueuedCount() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  const uint32_t count = fQueueA.count + fQueueB.count;
  KeReleaseSpinLock(&fLock, old);
  return count;
}

void CallbackQueue::WaitIdle() { KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr); }
