#include "drivers/interface/transports/usb/USBFrameSampler.h"

#include <new>

#include "drivers/interface/shell/TimerThread.h"
#include "drivers/interface/transports/usb/USBBusTime.h"

namespace {

USBFrameSampler::Stall gStall = nullptr;

int64_t CounterNow() { return KeQueryPerformanceCounter(nullptr).QuadPart; }

}  // namespace

USBFrameSampler::Stall USBFrameSampler::SetStall(Stall stall) { return __atomic_exchange_n(&gStall, stall, __ATOMIC_SEQ_CST); }

USBFrameSampler::USBFrameSampler(USBBusTime* busTime) : fBusTime(busTime) {
  LARGE_INTEGER frequency;
  KeQueryPerformanceCounter(&frequency);
  fFrequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  KeInitializeSpinLock(&fLock);
  TakeSample();
  fTimer = new (std::nothrow) TimerThread(&Tick, this);
  if (fTimer) fTimer->Start(kPeriodMs, true);
}

USBFrameSampler::~USBFrameSampler() {
  if (fTimer) fTimer->Stop();
  delete fTimer;
}

void USBFrameSampler::Tick(void* self) { static_cast<USBFrameSampler*>(self)->TakeSample(); }

bool USBFrameSampler::TakeSample() {
  if (!fBusTime) return false;
  const int64_t t0 = CounterNow();
  const uint64_t f0 = fBusTime->GetBusTime();
  // Two milliseconds of tries at most (also where the counter stands still).
  const int64_t limit = fFrequency / 500;
  const uint32_t maxTries = static_cast<uint32_t>(2000 / kStallUs);
  uint64_t frame = f0;
  int64_t a = 0, b = 0;
  bool changed = false;
  for (uint32_t tries = 0; tries <= maxTries; ++tries) {
    fBusTime->GetBusTimeTimed(&frame, &a, &b);
    if (frame != f0) {
      changed = true;
      break;
    }
    if (CounterNow() - t0 > limit) break;
    if (Stall stall = __atomic_load_n(&gStall, __ATOMIC_SEQ_CST))
      stall(kStallUs);
    else
      KeStallExecutionProcessor(kStallUs);
  }
  if (!changed || frame != f0 + 1 || (b - a) * 1'000'000 / fFrequency > kMaxReadUs) return false;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fMicroframes = frame * 8;
  fCounter = a;
  KeReleaseSpinLock(&fLock, old);
  return true;
}

void USBFrameSampler::LastSample(uint64_t* microframes, int64_t* counter) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  *microframes = fMicroframes;
  *counter = fCounter;
  KeReleaseSpinLock(&fLock, old);
}
