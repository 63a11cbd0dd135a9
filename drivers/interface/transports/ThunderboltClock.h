// The stream clock of a Thunderbolt interface: relates the interface's
// free-running tick counter (124,691,000 counts per second) to host time,
// from the (host time, device count) pairs the interface posts in its
// timing ring. It keeps its own spin lock, not the driver-wide clock lock.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/StreamClock.h"

class ThunderboltClock final : public StreamClock {
 public:
  static constexpr uint32_t kCountsPerSecond = 124'691'000;
  static constexpr uint32_t kHistory = 60;

  explicit ThunderboltClock(TransportProvider* provider, StreamClock* reference = nullptr);

  void OnClockRemoved(StreamClock* clock, bool flag) override;
  FixedPoint64 DurationToReference(FixedPoint64 duration) override;
  FixedPoint64 DurationFromReference(FixedPoint64 duration) override;
  FixedPoint64 TimeToReference(FixedPoint64 time) override;
  FixedPoint64 TimeFromReference(FixedPoint64 time) override;
  FixedPoint64 CounterToDuration(int64_t counterTicks) override;
  int64_t DurationToCounter(FixedPoint64 duration) override;
  int64_t CycleTimeToCounter(FixedPoint64 time) override;
  FixedPoint64 CounterToCycleTime(int64_t counter) override;

  // One timing entry: the host counter value and the device count then.
  void Update(int64_t counter, uint32_t deviceCount, bool enginePresent);
  void Reset();
  // 2 at the top calibration level, 1 above 16, else 0.
  uint32_t Level() const;
  uint32_t DeviceCountAt(int64_t nanoseconds) const;
  uint32_t DeviceCountAtCounter(int64_t counter) const;
  // The device count at bus time `time` (cycles) in the second around now.
  uint32_t DeviceCountForCycleTime(FixedPoint64 time) const;
  FixedPoint64 CycleTimeForDeviceCount(uint32_t count) const;
  // A 64-bit count from the wraps seen so far.
  uint64_t Extend(uint32_t count) const;
  // Device counts to nanoseconds and back, at the current ratio.
  int64_t TicksToNs(int64_t counts) const;
  int64_t NsToTicks(int64_t nanoseconds) const;

  // Performance-counter ticks to nanoseconds and back.
  static int64_t CounterToNs(int64_t counter);
  static int64_t NsToCounter(int64_t nanoseconds);

  uint32_t CalibrationLevel() const { return fLevel; }
  uint32_t Ratio() const { return fRatio; }
  uint32_t AverageError() const { return fAverage; }
  bool HasAnchor() const { return fHasAnchor; }

 private:
  struct Entry {
    int64_t nanoseconds;
    uint32_t count;
  };
  struct Anchor {
    int64_t nanoseconds;
    uint32_t count;
    uint32_t ratio;
    uint32_t wraps;
  };
  Anchor ReadAnchor() const;
  static uint32_t CountAt(const Anchor& anchor, int64_t nanoseconds);

  mutable KSPIN_LOCK fLock;
  bool fHasAnchor = false;
  uint32_t fGoodSamples = 0;
  uint32_t fLevel = 1;
  Entry fHistory[kHistory] = {};
  uint32_t fRead = 0;
  uint32_t fWrite = 0;
  int64_t fAnchorNs = 0;
  uint32_t fAnchorCount = 0;
  uint32_t fAverage = 2500;
  uint32_t fWraps = 0;
  // Nanoseconds per device count in unsigned 8.24.
  uint32_t fRatio = 0x1000000;
};
