// A timer whose TimerFired always runs on the UI thread, whichever thread
// started it. A repeating timer fires once per interval; periods missed
// while the UI thread was busy are skipped, not fired. A concrete timer may
// delete itself from its own TimerFired.
#pragma once

namespace Orvanta {

class Timer {
 public:
  Timer();
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Runs on the UI thread; whatever it throws is dropped.
  virtual void TimerFired() = 0;

  // Seconds; a set timer is scheduled again at now + the new interval.
  void SetInterval(double seconds);
  double GetInterval() const;
  // Stops, then schedules the first firing at now + the interval.
  void Start(bool oneShot = false);
  // Afterwards the timer does not fire until started again, also when it was
  // started from another thread and not yet set, or is firing right now.
  void Stop();

  class TimerData;

 private:
  TimerData* fData;
};

}  // namespace Orvanta
