#include "drivers/interface/transports/usb/USBClock.h"

#include <new>

#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/transports/usb/USBBusTime.h"
#include "drivers/interface/transports/usb/USBFrameSampler.h"

namespace {

// The integer nearest a 32.32 value, halves upward.
int64_t Nearest(__int128 raw) { return static_cast<int64_t>((raw + (static_cast<__int128>(1) << 31)) >> 32); }

// x (an integer) times a 32.32 ratio, as 32.32.
__int128 Times(int64_t x, FixedPoint64 ratio) { return static_cast<__int128>(x) * ratio.Raw(); }

FixedPoint64 Ratio(int64_t numerator, int64_t denominator) {
  if (denominator == 0) return FixedPoint64::FromRaw(0);
  return FixedPoint64::FromRaw(static_cast<int64_t>((static_cast<__int128>(numerator) << 32) / denominator));
}

FixedPoint64 Cycles16AsTime(int64_t cycles16) { return FixedPoint64::FromRaw(cycles16 << 16); }

// t >> 16 rounded: a cycle time as cycles16.
int64_t TimeAsCycles16(FixedPoint64 t) { return (t.Raw() + 0x8000) >> 16; }

int64_t Modulo(int64_t x, int64_t m) {
  const int64_t r = x % m;
  return r < 0 ? r + m : r;
}

}  // namespace

USBClock::USBClock(TransportProvider* provider, PDEVICE_OBJECT lower, uint32_t countsPerSecond)
    : StreamClock(nullptr, provider),
      fRate(countsPerSecond ? countsPerSecond : kFirstGenerationRate),
      fMask(countsPerSecond == kSecondGenerationRate ? 0x7FFFFFFu : 0xFFFFFFFFu) {
  fReference = this;
  SetNominal();
  KeInitializeTimer(&fTimer);
  KeInitializeDpc(&fDpc, &RefreshDpc, this);
  fBusTime = new (std::nothrow) USBBusTime(lower);
  if (fBusTime) fSampler = new (std::nothrow) USBFrameSampler(fBusTime);
  const int64_t frequency = fSampler ? fSampler->Frequency() : 10'000'000;
  fKbq = Ratio(kSecond16, frequency);
  fKqb = Ratio(frequency, kSecond16);
  if (fSampler) {
    uint64_t microframes = 0;
    int64_t counter = 0;
    fSampler->LastSample(&microframes, &counter);
    fPcCounter = fAnchorCounter = counter;
    fPcBus16 = fAnchorBus16 = static_cast<int64_t>(microframes) << 16;
  }
  Arm(kRefreshMs);
}

USBClock::~USBClock() {
  InterlockedExchange(&fStopping, 1);
  delete fSampler;
  fSampler = nullptr;
  {
    ClockLockHold hold;
    KeCancelTimer(&fTimer);
  }
  KeFlushQueuedDpcs();
  delete fBusTime;
}

void USBClock::SetNominal() {
  fKtb = Ratio(kSecond16, fRate);
  fKbt = Ratio(fRate, kSecond16);
}

void USBClock::Arm(LONG ms) {
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) return;
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
  KeSetTimer(&fTimer, due, &fDpc);
}

void USBClock::RefreshDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<USBClock*>(context);
  self->Arm(self->Refresh());
}

LONG USBClock::Refresh() {
  uint64_t b = 0;
  int64_t c = 0;
  if (fSampler) fSampler->LastSample(&b, &c);
  ClockLockHold hold;
  if (b == 0 || c == 0 || c == fUsedCounter) return kRetryMs;
  fUsedCounter = c;
  fPcCounter = c;
  fPcBus16 = static_cast<int64_t>(b) << 16;
  const int64_t seconds = (static_cast<int64_t>(b) - (fAnchorBus16 >> 16)) / 8000;
  if (seconds > static_cast<int64_t>(fInterval)) {
    unsigned __int128 numerator = static_cast<unsigned __int128>(fPcBus16 - fAnchorBus16) << 32;
    const uint64_t denominator = static_cast<uint64_t>(c - fAnchorCounter);
    int64_t measured = 0;
    if (denominator) {
      const bool halve = (numerator >> 32) > ((~0ull) - (1ull << 31)) >> 32;
      if (halve) numerator >>= 1;
      measured = static_cast<int64_t>(numerator / denominator);
      if (halve) measured <<= 1;
    }
    fMeasured = FixedPoint64::FromRaw(measured);
    fAnchorBus16 = fPcBus16;
    fAnchorCounter = c;
    fInterval = fInterval * 3 / 2 + 1;
    if (fInterval > kMaxInterval) fInterval = kMaxInterval;
    if (!fMeasuredOnce) {
      fKbq = fMeasured;
      fMeasuredOnce = true;
    }
    fStep = FixedPoint64::FromRaw((fMeasured.Raw() - fKbq.Raw()) / 10);
  }
  if (fMeasuredOnce && !(fKbq == fMeasured)) {
    const int64_t difference = fMeasured.Raw() - fKbq.Raw();
    const int64_t step = fStep.Raw();
    if (step != 0 && (step < 0 ? -step : step) < (difference < 0 ? -difference : difference))
      fKbq = fKbq + fStep;
    else
      fKbq = fMeasured;
    if (fKbq.Raw() != 0)
      fKqb = FixedPoint64::FromRaw(static_cast<int64_t>((static_cast<__int128>(1) << 64) / fKbq.Raw()));
  }
  return kRefreshMs;
}

void USBClock::OnClockRemoved(StreamClock* clock, bool) {
  ClockLockHold hold;
  if (clock == fReference) {
    fReference = this;
    fSameController = true;
  }
}

void USBClock::SetReference(StreamClock* other) {
  ClockLockHold hold;
  if (!other) other = this;
  const char16_t* mine = fProvider ? fProvider->GetHostControllerName() : nullptr;
  const char16_t* theirs = other->Provider() ? other->Provider()->GetHostControllerName() : nullptr;
  bool same = other == this;
  if (!same && mine && theirs) {
    same = true;
    for (size_t i = 0;; ++i) {
      if (mine[i] != theirs[i]) {
        same = false;
        break;
      }
      if (!mine[i]) break;
    }
  }
  fSameController = same;
  SetNominal();
  fRefBus16 = 0;
  fRefCount = 0;
  fRefSeconds16 = fRefRemainder16 = 0;
  fReference = other;
}

void USBClock::SetReferenceIfChanged(StreamClock* other) {
  if (!other || other != fReference) SetReference(other);
}

// ---- the reference path ----

FixedPoint64 USBClock::DurationToReference(FixedPoint64 d) {
  if (fSameController || fReference == this || !fReference) return d;
  return fReference->CounterToDuration(DurationToCounter(d));
}

FixedPoint64 USBClock::DurationFromReference(FixedPoint64 d) {
  if (fSameController || fReference == this || !fReference) return d;
  return CounterToDuration(fReference->DurationToCounter(d));
}

FixedPoint64 USBClock::TimeToReference(FixedPoint64 t) {
  if (fSameController || fReference == this || !fReference) return t;
  return fReference->CounterToCycleTime(CycleTimeToCounter(t));
}

FixedPoint64 USBClock::TimeFromReference(FixedPoint64 t) {
  if (fSameController || fReference == this || !fReference) return t;
  return CounterToCycleTime(fReference->CycleTimeToCounter(t));
}

// ---- the counter side ----

FixedPoint64 USBClock::CounterToDuration(int64_t q) {
  ClockLockHold hold;
  const uint32_t cycles16 = static_cast<uint32_t>(static_cast<uint64_t>(Nearest(Times(q, fKbq))));
  return FixedPoint64::FromRaw(static_cast<int64_t>(cycles16) << 16);
}

int64_t USBClock::DurationToCounter(FixedPoint64 d) {
  ClockLockHold hold;
  return Nearest(Times(TimeAsCycles16(d), fKqb));
}

int64_t USBClock::Unwrap(int64_t c) const {
  if (c - fRefRemainder16 > kHalfSecond16) c -= kSecond16;
  if (fRefRemainder16 - c > kHalfSecond16) c += kSecond16;
  return c;
}

int64_t USBClock::CycleTimeToCounter(FixedPoint64 t) {
  ClockLockHold hold;
  const int64_t c = Unwrap(TimeAsCycles16(t));
  return fPcCounter + Nearest(Times(fRefSeconds16 + c - fPcBus16, fKqb));
}

FixedPoint64 USBClock::CounterToCycleTime(int64_t q) {
  ClockLockHold hold;
  return Cycles16AsTime(Modulo(fPcBus16 + Nearest(Times(q - fPcCounter, fKbq)), kSecond16));
}

// ---- the device side ----

int64_t USBClock::SignedCounts(uint32_t difference) const {
  return static_cast<int64_t>(static_cast<int32_t>(difference << 5) >> 5);
}

bool USBClock::ObserveDeviceCount(uint64_t busCycles, uint32_t counts) {
  const int64_t a = static_cast<int64_t>(busCycles) << 16;
  ClockLockHold hold;
  const int64_t previousBus = fRefBus16;
  const uint32_t previousCount = fRefCount;
  fRefBus16 = a;
  fRefCount = counts;
  fRefRemainder16 = Modulo(a, kSecond16);
  fRefSeconds16 = a - fRefRemainder16;
  const uint32_t d = (counts - previousCount) & fMask;
  if (a - previousBus <= 0xF9FFFFF && a != previousBus && d != 0 && previousBus != 0) {
    fKtb = Ratio(a - previousBus, d);
    fKbt = Ratio(d, a - previousBus);
    return true;
  }
  return false;
}

FixedPoint64 USBClock::DeviceCountToCycleTime(uint32_t count) {
  ClockLockHold hold;
  return Cycles16AsTime(Modulo(fRefBus16 + Nearest(Times(SignedCounts(count - fRefCount), fKtb)), kSecond16));
}

int64_t USBClock::DeviceCountToBusTime(uint32_t count) {
  ClockLockHold hold;
  return fRefBus16 + Nearest(Times(SignedCounts(count - fRefCount), fKtb));
}

uint32_t USBClock::BusTimeToDeviceCount(int64_t cycles16) {
  ClockLockHold hold;
  return static_cast<uint32_t>(Nearest(Times(cycles16 - fRefBus16, fKbt))) + fRefCount;
}

FixedPoint64 USBClock::CountsToCycleDuration(int64_t n) {
  ClockLockHold hold;
  return Cycles16AsTime(Nearest(Times(n, fKtb)));
}

uint32_t USBClock::CycleTimeToDeviceCount(FixedPoint64 t) {
  ClockLockHold hold;
  const int64_t c = Unwrap(TimeAsCycles16(t));
  return static_cast<uint32_t>(Nearest(Times(fRefSeconds16 + c - fRefBus16, fKbt))) + fRefCount;
}

FixedPoint64 USBClock::CycleDurationToCounts(FixedPoint64 d) {
  ClockLockHold hold;
  const int64_t whole = d.Raw() >> 16;
  const int64_t below = d.Raw() & 0xFFFF;
  // Whole cycles16 and the part below one, both scaled.
  const __int128 raw = Times(whole, fKbt) + ((static_cast<__int128>(below) * fKbt.Raw()) >> 16);
  return FixedPoint64::FromRaw(static_cast<int64_t>(raw));
}
