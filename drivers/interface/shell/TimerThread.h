// A system thread that calls its owner's routine on a kernel timer, once or
// periodically. Runs at priority 17.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class TimerThread : public PoolObject {
 public:
  using Routine = void (*)(void* context);
  static constexpr KPRIORITY kPriority = 17;

  TimerThread(Routine routine, void* context);
  virtual ~TimerThread();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Nothing for a period of 0 or less; otherwise the timer fires after the
  // period and, with `repeat`, every period after that.
  void Start(LONG periodMs, bool repeat);
  void Stop();

  bool HasThread() const { return fThread != nullptr; }
  LONGLONG LastDueTime() const { return fDueTime; }

 private:
  static void ThreadMain(PVOID self);
  void Loop();

  Routine fRoutine;
  void* fContext;
  PVOID fThread = nullptr;
  KTIMER fTimer;
  KEVENT fStop;
  LONGLONG fDueTime = 0;
};
