// Work handed from DISPATCH_LEVEL to a thread of priority 27: entries
// {function, context, argument} queued under a spin lock and run in order
// on the queue's worker thread.
#pragma once

#include "drivers/video/fwvideo/FWVideoWorkerThread.h"

class CompletionQueue final : public WorkerCallback {
 public:
  using Function = void (*)(void* context, ULONG_PTR argument);
  static constexpr KPRIORITY kPriority = 27;
  static constexpr ULONG kCapacity = 256;

  CompletionQueue();
  ~CompletionQueue() { Stop(); }

  bool Start() { return fWorker.Start(); }
  void Stop() { fWorker.Stop(); }
  // False when the queue is full (the entry is dropped).
  bool Push(Function function, void* context, ULONG_PTR argument);
  void Clear();
  ULONG Pending();
  void Work() override;

 private:
  struct Entry {
    Function function;
    void* context;
    ULONG_PTR argument;
  };
  FWVideoWorkerThread fWorker;
  KSPIN_LOCK fLock;
  Entry fEntries[kCapacity] = {};
  ULONG fHead = 0;
  ULONG fCount = 0;
};
