// A system thread that runs its owner's work routine whenever it is woken.
// Wakes that arrive while the routine runs cause one more pass.
#pragma once

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class WorkerThread : public PoolObject {
 public:
  class Owner {
   public:
    virtual void DoWork() = 0;

   protected:
    ~Owner() = default;
  };

  WorkerThread(Owner* owner, KPRIORITY priority);
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Wake();
  bool HasThread() const { return fThread != nullptr; }

 private:
  static void ThreadMain(PVOID self);
  void Loop();

  Owner* fOwner;
  KPRIORITY fPriority;
  PVOID fThread = nullptr;
  KEVENT fWake;
  volatile LONG fStop = 0;
};
