#include "drivers/video/fwvideo/CompletionQueue.h"

CompletionQueue::CompletionQueue() : fWorker(this, kPriority) { KeInitializeSpinLock(&fLock); }

bool CompletionQueue::Push(Function function, void* context, ULONG_PTR argument) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  const bool room = fCount < kCapacity;
  if (room) {
    fEntries[(fHead + fCount) % kCapacity] = Entry{function, context, argument};
    ++fCount;
  }
  KeReleaseSpinLock(&fLock, old);
  if (room) fWorker.Signal();
  return room;
}

void CompletionQueue::Clear() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fHead = 0;
  fCount = 0;
  KeReleaseSpinLock(&fLock, old);
}

ULONG CompletionQueue::Pending() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  const ULONG n = fCount;
  KeReleaseSpinLock(&fLock, old);
  return n;
}

void CompletionQueue::Work() {
  for (;;) {
    Entry e;
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    if (fCount == 0) {
      KeReleaseSpinLock(&fLock, old);
      return;
    }
    e = fEntries[fHead];
    fHead = (fHead + 1) % kCapacity;
    --fCount;
    KeReleaseSpinLock(&fLock, old);
    e.function(e.context, e.argument);
  }
}
