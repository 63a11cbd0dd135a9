// The stream clock of a USB interface: relates the performance counter,
// bus time (USB microframes, counted as cycles: 8000 a second) and the
// interface's sample-clock counter (60,000,000 counts a second on the first
// generation, 49,152,000 on the second with a 27-bit counter). The device
// side follows the count stamps the engines observe; the counter side is
// refreshed every 500 ms from the frame sampler, its ratio measured over
// windows that lengthen to a minute and approached in ten steps.
//
// Units: cycles16 are 1/65536 cycle (one second is 0x1F400000); cycle
// times are FixedPoint64 cycles within the second. All conversion state is
// under the driver-wide clock lock.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/StreamClock.h"

class USBBusTime;
class USBFrameSampler;

class USBClock final : public StreamClock {
 public:
  static constexpr int64_t kSecond16 = 0x1F400000;
  static constexpr int64_t kHalfSecond16 = 0xFA00000;
  static constexpr uint32_t kFirstGenerationRate = 60'000'000;
  static constexpr uint32_t kSecondGenerationRate = 49'152'000;
  static constexpr LONG kRefreshMs = 500;
  static constexpr LONG kRetryMs = 10;
  static constexpr uint32_t kMaxInterval = 60;

  // `lower`: the device whose bus time the clock reads.
  USBClock(TransportProvider* provider, PDEVICE_OBJECT lower, uint32_t countsPerSecond);
  ~USBClock() override;

  // ---- StreamClock ----
  void OnClockRemoved(StreamClock* clock, bool flag) override;
  FixedPoint64 DurationToReference(FixedPoint64 duration) override;
  FixedPoint64 DurationFromReference(FixedPoint64 duration) override;
  FixedPoint64 TimeToReference(FixedPoint64 time) override;
  FixedPoint64 TimeFromReference(FixedPoint64 time) override;
  FixedPoint64 CounterToDuration(int64_t counterTicks) override;
  int64_t DurationToCounter(FixedPoint64 duration) override;
  int64_t CycleTimeToCounter(FixedPoint64 time) override;
  FixedPoint64 CounterToCycleTime(int64_t counter) override;

  // Same controller when both providers name the same host controller;
  // the device ratios go back to nominal and the device reference to 0.
  void SetReference(StreamClock* other);
  void SetReferenceIfChanged(StreamClock* other);

  // ---- the device side ----
  // A count stamp and the bus cycle (microframe) it belongs to; true when
  // the ratio was updated.
  bool ObserveDeviceCount(uint64_t busCycles, uint32_t counts);
  FixedPoint64 DeviceCountToCycleTime(uint32_t count);
  int64_t DeviceCountToBusTime(uint32_t count);
  uint32_t BusTimeToDeviceCount(int64_t cycles16);
  FixedPoint64 CountsToCycleDuration(int64_t counts);
  uint32_t CycleTimeToDeviceCount(FixedPoint64 time);
  FixedPoint64 CycleDurationToCounts(FixedPoint64 duration);
  static int64_t CyclesToCycles16(int64_t n) { return n << 16; }
  static int64_t Cycles16ToCycles(int64_t n) { return n >> 16; }

  // The refresh step (the timer DPC's work); answers the delay in ms after
  // which it wants to run again.
  LONG Refresh();

  // For tests and the engines.
  USBBusTime* BusTime() const { return fBusTime; }
  USBFrameSampler* Sampler() const { return fSampler; }
  uint32_t Interval() const { return fInterval; }
  FixedPoint64 DeviceToBus() const { return fKtb; }
  FixedPoint64 BusToDevice() const { return fKbt; }
  FixedPoint64 SmoothedRatio() const { return fKbq; }
  FixedPoint64 MeasuredRatio() const { return fMeasured; }
  bool SameController() const { return fSameController; }
  uint32_t CountsPerSecond() const { return fRate; }

 private:
  static void RefreshDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  void Arm(LONG ms);
  int64_t SignedCounts(uint32_t difference) const;
  int64_t Unwrap(int64_t cycles16) const;
  void SetNominal();

  uint32_t fRate;
  uint32_t fMask;
  FixedPoint64 fKtb;
  FixedPoint64 fKbt;
  // The device reference pair.
  int64_t fRefBus16 = 0;
  uint32_t fRefCount = 0;
  int64_t fRefSeconds16 = 0;
  int64_t fRefRemainder16 = 0;
  // The counter reference.
  int64_t fPcCounter = 0;
  int64_t fPcBus16 = 0;
  FixedPoint64 fKbq;
  FixedPoint64 fKqb;
  FixedPoint64 fMeasured;
  FixedPoint64 fStep;
  bool fMeasuredOnce = false;
  int64_t fAnchorBus16 = 0;
  int64_t fAnchorCounter = 0;
  uint32_t fInterval = 1;
  int64_t fUsedCounter = 0;
  bool fSameController = true;
  KTIMER fTimer;
  KDPC fDpc;
  volatile LONG fStopping = 0;
  USBBusTime* fBusTime = nullptr;
  USBFrameSampler* fSampler = nullptr;
};
