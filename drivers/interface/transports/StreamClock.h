// A stream clock relates the time of a bus or an interface to the host
// performance counter, and through a reference clock to another engine's
// time. Times are FixedPoint64 cycles within one bus second (0 to 8000),
// durations FixedPoint64 cycles, counter values performance-counter ticks.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/FixedPoint64.h"
#include "platform/wdm/wdm.h"

class TransportProvider;

class StreamClock : public PoolObject {
 public:
  StreamClock(StreamClock* reference, TransportProvider* provider);
  StreamClock(const StreamClock&) = delete;
  StreamClock& operator=(const StreamClock&) = delete;

  // A clock this one follows is going away.
  virtual void OnClockRemoved(StreamClock* clock, bool flag) = 0;
  virtual FixedPoint64 DurationToReference(FixedPoint64 duration) = 0;
  virtual FixedPoint64 DurationFromReference(FixedPoint64 duration) = 0;
  virtual FixedPoint64 TimeToReference(FixedPoint64 time) = 0;
  virtual FixedPoint64 TimeFromReference(FixedPoint64 time) = 0;
  virtual FixedPoint64 CounterToDuration(int64_t counterTicks) = 0;
  virtual int64_t DurationToCounter(FixedPoint64 duration) = 0;
  virtual int64_t CycleTimeToCounter(FixedPoint64 time) = 0;
  virtual FixedPoint64 CounterToCycleTime(int64_t counter) = 0;
  virtual ~StreamClock() = default;

  StreamClock* Reference() const { return fReference; }
  TransportProvider* Provider() const { return fProvider; }
  // The second state word: set on clocks of an IEEE 1394 bus.
  uint32_t BusClockFlag() const { return fState2; }

  // The driver-wide lock that all stream clocks share.
  static KIRQL AcquireClockLock();
  static void ReleaseClockLock(KIRQL irql);

 protected:
  StreamClock* fReference;
  uint32_t fState1 = 0;
  uint32_t fState2 = 0;
  TransportProvider* fProvider;
};

// Holds the driver-wide clock lock for a scope.
class ClockLockHold {
 public:
  ClockLockHold() : fIrql(StreamClock::AcquireClockLock()) {}
  ~ClockLockHold() { StreamClock::ReleaseClockLock(fIrql); }
  ClockLockHold(const ClockLockHold&) = delete;
  ClockLockHold& operator=(const ClockLockHold&) = delete;

 private:
  KIRQL fIrql;
};
