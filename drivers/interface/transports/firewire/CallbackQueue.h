// Deferred callbacks of the isochronous descriptor rings, run in order on a
// worker thread at priority 31 so that the stream objects do their packet
// work at passive level. Entries with flag bit 16 (progress within a list)
// run before the others; among the others the smallest signed sequence
// byte (bits 24-31) runs first, the earliest of equals.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/WorkerThread.h"
#include "platform/wdm/wdm.h"

class CallbackQueue : public PoolObject, private WorkerThread::Owner {
 public:
  using Callback = void (*)(void* context, uint64_t flags);
  static constexpr uint64_t kFirstFlag = 1ull << 16;

  CallbackQueue();
  virtual ~CallbackQueue();

  // Any level up to dispatch. False when nothing was queued (no worker, or
  // no room).
  bool Post(Callback callback, void* context, uint64_t flags);
  // Forgets the worker and every entry, then ends the worker (after the
  // callback it runs now).
  void Shutdown();
  // The 8-bit sequence counter the rings mark their descriptors with.
  uint8_t NextSequence();
  // Waits until no entry is queued and none runs. Passive level.
  void WaitIdle();
  // Runs `callback` on the worker, ahead of the queued entries, and returns
  // once it has run: whatever it changes is then ordered with every entry
  // before and after it. Runs it at once on the worker itself. False (and
  // nothing run) when the queue has no worker. Passive level.
  bool RunOnWorker(Callback callback, void* context);
  // Entries queued and not yet started.
  uint32_t QueuedCount();
  // Whether the calling thread is the worker, inside an entry.
  bool OnWorker() const {
    PKTHREAD worker = __atomic_load_n(&fWorkerThread, __ATOMIC_SEQ_CST);
    return worker && worker == KeGetCurrentThread();
  }

 private:
  struct Entry {
    Callback callback;
    void* context;
    uint64_t flags;
  };
  struct Queue {
    Entry* entries = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool Push(const Entry& e);
    Entry Take(uint32_t at);
  };

  void DoWork() override;

  WorkerThread* fWorker = nullptr;
  KSPIN_LOCK fLock = 0;
  Queue fQueueA;
  Queue fQueueB;
  volatile LONG fSequence = 1;
  uint32_t fRunning = 0;
  PKTHREAD fWorkerThread = nullptr;
  KEVENT fIdle;
};
