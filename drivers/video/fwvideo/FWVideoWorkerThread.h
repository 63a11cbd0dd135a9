// A system thread of a given priority that runs its callback's work each
// time its event is set, inside an exception guard.
#pragma once

#include "drivers/video/fwvideo/FWVideoPool.h"
#include "platform/wdm/wdm.h"

class WorkerCallback {
 public:
  virtual void Work() = 0;

 protected:
  ~WorkerCallback() = default;
};

class FWVideoWorkerThread {
 public:
  FWVideoWorkerThread(WorkerCallback* callback, KPRIORITY priority);
  ~FWVideoWorkerThread() { Stop(); }
  FWVideoWorkerThread(const FWVideoWorkerThread&) = delete;
  FWVideoWorkerThread& operator=(const FWVideoWorkerThread&) = delete;

  bool Start();
  void Signal() { KeSetEvent(&fEvent, IO_NO_INCREMENT, FALSE); }
  void Stop();
  KPRIORITY Priority() const { return fPriority; }

 private:
  static void ThreadMain(PVOID context);

  WorkerCallback* fCallback;
  KPRIORITY fPriority;
  KEVENT fEvent;
  PVOID fThread = nullptr;
  volatile LONG fStop = 0;
};
