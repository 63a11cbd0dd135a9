// A worker with a thread of its own and a watchdog timer: Start runs the
// derived class's Run on a new thread; a body that ends by setting the
// state to finished is joined by the 0.1 s timer, which fires on the UI
// thread. The deck controller derives from it.
#pragma once

#include "framework/app/Mutex.h"
#include "framework/app/Thread.h"
#include "framework/app/Timer.h"

namespace Orvanta {

class WorkThread : public Timer, public Thread::RunHandler {
 public:
  enum State : int { kFinished = 0, kIdle = 1, kStopping = 2, kRunning = 3 };

  WorkThread();
  ~WorkThread() override;

  void TimerFired() override;
  // False when a thread exists or the state is stopping or running.
  virtual bool Start();
  // Waits for the thread to end (outside the mutex, so a body that takes it
  // can finish), then leaves the work thread idle.
  virtual void Stop();

  int GetState();
  void SetState(int state);
  Mutex& GetMutex() { return fMutex; }

 protected:
  Thread* fThread = nullptr;
  Mutex fMutex;
  int fState = kIdle;
  int fPriority = 1;
};

}  // namespace Orvanta
