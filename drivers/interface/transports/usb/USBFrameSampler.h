// Ties the start of a USB frame to the performance counter: it reads the
// frame number between two counter reads at the highest level until the
// frame changes, and keeps the pair when the reads took at most 10 us and
// the frame moved by exactly one. A sample is taken at construction and
// then every 100 ms on a timer thread.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class TimerThread;
class USBBusTime;

class USBFrameSampler : public PoolObject {
 public:
  static constexpr LONG kPeriodMs = 100;
  static constexpr ULONG kStallUs = 5;
  static constexpr int64_t kMaxReadUs = 10;
  // The stall between tries (a test's manual clock moves in it).
  using Stall = void (*)(ULONG microseconds);
  static Stall SetStall(Stall stall);

  explicit USBFrameSampler(USBBusTime* busTime);
  virtual ~USBFrameSampler();
  USBFrameSampler(const USBFrameSampler&) = delete;
  USBFrameSampler& operator=(const USBFrameSampler&) = delete;

  // Takes one sample; true when it was accepted.
  bool TakeSample();
  // The last accepted sample: bus time in microframes (frame x 8) and the
  // counter at which that frame began; 0 and 0 before any.
  void LastSample(uint64_t* microframes, int64_t* counter);
  int64_t Frequency() const { return fFrequency; }

 private:
  static void Tick(void* self);

  int64_t fFrequency;
  USBBusTime* fBusTime;
  KSPIN_LOCK fLock = 0;
  uint64_t fMicroframes = 0;
  int64_t fCounter = 0;
  TimerThread* fTimer = nullptr;
};
