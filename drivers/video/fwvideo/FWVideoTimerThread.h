// A system thread that runs a callback when its timer expires while it is
// armed. Idle, the timer is due in 180 s and its expiry runs nothing.
#pragma once

#include "drivers/video/fwvideo/FWVideoPool.h"
#include "platform/wdm/wdm.h"

class TimerCallback {
 public:
  virtual void OnTimer() = 0;

 protected:
  ~TimerCallback() = default;
};

class FWVideoTimerThread : public FWVideoObject {
 public:
  static constexpr LONGLONG kIdleMs = 180'000;

  explicit FWVideoTimerThread(TimerCallback* callback);
  ~FWVideoTimerThread();
  FWVideoTimerThread(const FWVideoTimerThread&) = delete;
  FWVideoTimerThread& operator=(const FWVideoTimerThread&) = delete;

  bool Start();
  // Runs the callback once in `ms` milliseconds (unless disarmed first).
  void Arm(LONGLONG ms);
  void Disarm();
  // Ends the thread and waits for it.
  void Stop();
  bool IsArmed() const { return __atomic_load_n(&fArmed, __ATOMIC_SEQ_CST) != 0; }
  // The mutex the callback runs under (its owner's operations may take it).
  PKMUTEX Mutex() { return &fMutex; }

 private:
  static void ThreadMain(PVOID context);
  void SetDue(LONGLONG ms);

  TimerCallback* fCallback;
  KTIMER fTimer;
  KMUTEX fMutex;
  PVOID fThread = nullptr;
  volatile LONG fStop = 0;
  volatile LONG fArmed = 0;
};
