#include "drivers/interface/transports/firewire/CallbackQueue.h"

#include <cstring>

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

void CallbackQueue::Post(Callback callback, void* context, uint64_t flags) {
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
    e.callback(e.context, e.flags);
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
  fQueueA.count = 0;
  fQueueB.count = 0;
  KeReleaseSpinLock(&fLock, old);
  delete worker;
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
}

uint8_t CallbackQueue::NextSequence() { return static_cast<uint8_t>(InterlockedIncrement(&fSequence) - 1); }

void CallbackQueue::WaitIdle() { KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr); }
