// The stream clock of an IEEE 1394 bus: relates the bus cycle time to the
// host performance counter by sampling both every 500 ms, and, when the
// clock followed sits on another bus, the own bus's cycle time to the
// other's.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/StreamClock.h"

class CycleTimeSource;

class CycleTimeSampler final : public StreamClock {
 public:
  CycleTimeSampler(CycleTimeSource* source, TransportProvider* provider);
  // Waits for a running calibration, detaches from the other bus and stops
  // calibrating.
  ~CycleTimeSampler() override;

  void OnClockRemoved(StreamClock* clock, bool flag) override;
  FixedPoint64 DurationToReference(FixedPoint64 duration) override;
  FixedPoint64 DurationFromReference(FixedPoint64 duration) override;
  FixedPoint64 TimeToReference(FixedPoint64 time) override;
  FixedPoint64 TimeFromReference(FixedPoint64 time) override;
  FixedPoint64 CounterToDuration(int64_t counterTicks) override;
  int64_t DurationToCounter(FixedPoint64 duration) override;
  int64_t CycleTimeToCounter(FixedPoint64 time) override;
  FixedPoint64 CounterToCycleTime(int64_t counter) override;

  // Follows `reference` (none: this clock is the reference) through the
  // performance counter, and starts calibrating anew from one sample.
  void SetReference(StreamClock* reference);
  // Follows the clock of another provider. A 1394 clock is followed bus to
  // bus by sampling both cycle times; any other through the counter.
  void SetOtherBus(StreamClock* other);

  // One calibration pass, as the 500 ms timer runs it.
  void Calibrate();

  CycleTimeSource* Source() const { return fSource; }
  bool IsCrossBus() const { return fCrossBus; }
  int64_t SmoothedLatency() const { return fLatency; }
  FixedPoint64 OtherPerOwn() const { return fOtherPerOwn; }
  FixedPoint64 OwnPerOther() const { return fOwnPerOther; }
  uint32_t CalibrationStep() const { return fState1; }

 private:
  static void CalibrationDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  // Both under the clock lock.
  void Sample();
  void CrossSample();
  void ComputeRatios(uint32_t seconds);
  void ComputeCrossRatios(uint32_t seconds);
  void Detach();
  void ArmTimer(int32_t milliseconds);
  FixedPoint64 ToDuration(int64_t counterTicks) const;
  int64_t ToCounter(FixedPoint64 duration) const;

  int64_t fLatency = 0;
  // Cycles per counter tick = fCyclesPerTick / 2^(32 + fShift); counter
  // ticks per cycle = fTicksPerCycle / 2^32.
  int32_t fShift = 0;
  int64_t fTicksPerCycle = 0;
  int64_t fCyclesPerTick = 0;
  FixedPoint64 fAnchorBusTime;
  int64_t fAnchorCounter = 0;
  int64_t fOlderCounter = 0;
  uint32_t fOlderWord = 0;
  uint32_t fLatestWord = 0;
  volatile LONG fStopping = 0;
  volatile LONG fInUse = 1;
  KEVENT fIdle;
  CycleTimeSource* fSource;
  KTIMER fTimer;
  KDPC fDpc;
  bool fTimerStarted = false;
  // Bus to bus.
  bool fCrossBus = false;
  CycleTimeSource* fOwnSource;
  StreamClock* fOther = nullptr;
  uint32_t fCrossStep = 0;
  uint32_t fOlderOwnWord = 0;
  uint32_t fOlderOtherWord = 0;
  uint32_t fLatestOwnWord = 0;
  uint32_t fLatestOtherWord = 0;
  FixedPoint64 fOtherBusTime;
  FixedPoint64 fOwnBusTime;
  FixedPoint64 fOtherPerOwn = FixedPoint64::FromInt(1);
  FixedPoint64 fOwnPerOther = FixedPoint64::FromInt(1);
  FixedPoint64 fCrossWindow;
};
