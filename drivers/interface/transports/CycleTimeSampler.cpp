#include "drivers/interface/transports/CycleTimeSampler.h"

#include "drivers/interface/transports/CycleTimeSource.h"
#include "drivers/interface/transports/StreamUnits.h"

using namespace stream_units;

namespace {

int64_t Counter() { return KeQueryPerformanceCounter(nullptr).QuadPart; }

int64_t CounterFrequency() {
  LARGE_INTEGER frequency;
  KeQueryPerformanceCounter(&frequency);
  return frequency.QuadPart;
}

uint32_t SecondsOf(uint32_t word) { return word >> 25; }

}  // namespace

CycleTimeSampler::CycleTimeSampler(CycleTimeSource* source, TransportProvider* provider)
    : StreamClock(nullptr, provider), fSource(source), fOwnSource(source) {
  fState1 = 1;
  fState2 = 1;
  KeInitializeEvent(&fIdle, NotificationEvent, FALSE);
  KeInitializeTimerEx(&fTimer, NotificationTimer);
  KeInitializeDpc(&fDpc, &CalibrationDpc, this);
  KeSetTargetProcessorDpc(&fDpc, 0);
  // Until the first calibration the nominal counter rate serves, so no
  // conversion answers 0 in the first seconds.
  const int64_t frequency = CounterFrequency();
  const int64_t second = int64_t{kCyclesPerSecond} << 32;
  fTicksPerCycle = static_cast<int64_t>((static_cast<__int128>(frequency) << 64) / second);
  fShift = 0;
  __int128 mantissa = static_cast<__int128>(second);
  while ((mantissa << 1) / frequency < (__int128{1} << 53)) {
    mantissa <<= 1;
    ++fShift;
  }
  fCyclesPerTick = static_cast<int64_t>(mantissa / frequency);
}

CycleTimeSampler::~CycleTimeSampler() {
  InterlockedExchange(&fStopping, 1);
  if (InterlockedDecrement(&fInUse) == 0) KeSetEvent(&fIdle, 0, FALSE);
  KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr);
  {
    ClockLockHold hold;
    Detach();
    fCrossBus = false;
  }
  KeCancelTimer(&fTimer);
  // A calibration already queued must not run on a freed clock.
  KeRemoveQueueDpc(&fDpc);
  KeFlushQueuedDpcs();
  fReference = nullptr;
}

// ---- conversions ----

FixedPoint64 CycleTimeSampler::ToDuration(int64_t counterTicks) const {
  const bool negative = counterTicks < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-static_cast<__int128>(counterTicks)) : counterTicks;
  const int64_t raw = static_cast<int64_t>((magnitude * static_cast<uint64_t>(fCyclesPerTick)) >> fShift);
  return FixedPoint64::FromRaw(negative ? -raw : raw);
}

int64_t CycleTimeSampler::ToCounter(FixedPoint64 duration) const {
  return static_cast<int64_t>((static_cast<__int128>(duration.Raw()) * fTicksPerCycle) >> 64);
}

FixedPoint64 CycleTimeSampler::CounterToDuration(int64_t counterTicks) {
  ClockLockHold hold;
  return ToDuration(counterTicks);
}

int64_t CycleTimeSampler::DurationToCounter(FixedPoint64 duration) {
  ClockLockHold hold;
  return ToCounter(duration);
}

int64_t CycleTimeSampler::CycleTimeToCounter(FixedPoint64 time) {
  ClockLockHold hold;
  return fAnchorCounter + ToCounter(WrapCycles(time - fAnchorBusTime));
}

FixedPoint64 CycleTimeSampler::CounterToCycleTime(int64_t counter) {
  ClockLockHold hold;
  return fAnchorBusTime + ToDuration(counter - fAnchorCounter);
}

FixedPoint64 CycleTimeSampler::DurationToReference(FixedPoint64 duration) {
  StreamClock* reference;
  {
    ClockLockHold hold;
    if (fCrossBus) return duration * fOtherPerOwn;
    reference = fReference;
  }
  if (!reference) return duration;
  return reference->CounterToDuration(DurationToCounter(duration));
}

FixedPoint64 CycleTimeSampler::DurationFromReference(FixedPoint64 duration) {
  StreamClock* reference;
  {
    ClockLockHold hold;
    if (fCrossBus) return duration * fOwnPerOther;
    reference = fReference;
  }
  if (!reference) return duration;
  return CounterToDuration(reference->DurationToCounter(duration));
}

FixedPoint64 CycleTimeSampler::TimeToReference(FixedPoint64 time) {
  StreamClock* reference;
  {
    ClockLockHold hold;
    if (fCrossBus) return fOtherBusTime + WrapCycles(time - fOwnBusTime) * fOtherPerOwn;
    reference = fReference;
  }
  if (!reference) return time;
  return reference->CounterToCycleTime(CycleTimeToCounter(time));
}

FixedPoint64 CycleTimeSampler::TimeFromReference(FixedPoint64 time) {
  StreamClock* reference;
  {
    ClockLockHold hold;
    if (fCrossBus) return fOwnBusTime + WrapCycles(time - fOtherBusTime) * fOwnPerOther;
    reference = fReference;
  }
  if (!reference) return time;
  return CounterToCycleTime(reference->CycleTimeToCounter(time));
}

// ---- following another clock ----

void CycleTimeSampler::OnClockRemoved(StreamClock* clock, bool flag) {
  if (flag) return;
  {
    ClockLockHold hold;
    if (!clock || clock != fOther) return;
    Detach();
    fCrossBus = false;
  }
  SetReference(nullptr);
}

void CycleTimeSampler::Detach() {
  if (!fOther) return;
  static_cast<CycleTimeSampler*>(fOther)->fOwnSource->RemoveClockListener(this);
  fOther = nullptr;
}

void CycleTimeSampler::SetReference(StreamClock* reference) {
  {
    ClockLockHold hold;
    fReference = reference;
    fState1 = 1;
    fLatency = 0;
    Sample();
    fOlderCounter = fAnchorCounter;
    fOlderWord = fLatestWord;
  }
  if (!fTimerStarted) ArmTimer(500);
}

void CycleTimeSampler::SetOtherBus(StreamClock* other) {
  if (!other) {
    {
      ClockLockHold hold;
      Detach();
      fCrossBus = false;
    }
    SetReference(nullptr);
    return;
  }
  if (other == fReference) return;
  if (other->BusClockFlag()) {
    {
      ClockLockHold hold;
      Detach();
      fOther = other;
      static_cast<CycleTimeSampler*>(other)->fOwnSource->AddClockListener(this);
      fCrossBus = true;
    }
    SetReference(other);
    ClockLockHold hold;
    fCrossStep = 0;
    fOlderOwnWord = fLatestOwnWord;
    fOlderOtherWord = fLatestOtherWord;
  } else {
    {
      ClockLockHold hold;
      Detach();
      fCrossBus = false;
    }
    SetReference(other);
  }
  ArmTimer(5);
}

void CycleTimeSampler::ArmTimer(int32_t milliseconds) {
  fTimerStarted = true;
  LARGE_INTEGER due;
  due.QuadPart = -int64_t{milliseconds} * 10'000;
  KeSetTimer(&fTimer, due, &fDpc);
}

// ---- sampling and calibration ----

void CycleTimeSampler::Sample() {
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) return;
  InterlockedIncrement(&fInUse);
  int64_t best = INT64_MAX;
  for (int i = 0; i < 4; ++i) {
    const int64_t before = Counter();
    const uint32_t word = fSource->GetCycleTime();
    const int64_t after = Counter();
    const int64_t window = after - before;
    // On a tie the later sample: the source's value is one query old, so
    // the first read of a pass may carry the previous pass's time.
    if (window <= best) {
      best = window;
      fAnchorCounter = after;
      fLatestWord = word;
    }
    if (window < fLatency * 21 / 16) break;
  }
  if (fLatency == 0) fLatency = best;
  fLatency = (fLatency * 15 + best) / 16;
  fAnchorBusTime = BusWordToCycles(fLatestWord);
  if (fCrossBus) CrossSample();
  if (InterlockedDecrement(&fInUse) == 0) KeSetEvent(&fIdle, 0, FALSE);
}

void CycleTimeSampler::CrossSample() {
  CycleTimeSource* otherSource = static_cast<CycleTimeSampler*>(fOther)->fOwnSource;
  const FixedPoint64 full = FixedPoint64::FromInt(kCyclesPerSecond);
  const FixedPoint64 half = FixedPoint64::FromInt(kCyclesPerSecond / 2);
  bool have = false;
  FixedPoint64 best;
  uint32_t bestFirst = 0, bestSecond = 0, bestOther = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t first = fOwnSource->GetCycleTime();
    const uint32_t other = otherSource->GetCycleTime();
    const uint32_t second = fOwnSource->GetCycleTime();
    FixedPoint64 window = BusWordToCycles(second) - BusWordToCycles(first);
    if (window < FixedPoint64() - half) window = window + full;
    if (!have || window < best) {
      have = true;
      best = window;
      bestFirst = first;
      bestSecond = second;
      bestOther = other;
    }
    const FixedPoint64 limit = FixedPoint64::FromRaw(fCrossWindow.Raw() * 21 / 16);
    if (window < limit) break;
  }
  if (fCrossWindow == FixedPoint64()) fCrossWindow = best;
  fCrossWindow = FixedPoint64::FromRaw((fCrossWindow.Raw() * 15 + best.Raw()) / 16);
  fLatestOtherWord = bestOther;
  fOtherBusTime = BusWordToCycles(bestOther);
  const FixedPoint64 first = BusWordToCycles(bestFirst);
  const FixedPoint64 second = BusWordToCycles(bestSecond);
  FixedPoint64 middle = FixedPoint64::FromRaw((first.Raw() + second.Raw()) / 2);
  uint32_t seconds = SecondsOf(bestSecond);
  if (second < first) {
    // The second reading passed a second boundary: the plain mean lies half
    // a second off.
    if (middle < half) {
      middle = middle + half;
      seconds = (seconds - 1) & 0x7F;
    } else {
      middle = middle - half;
    }
  }
  fOwnBusTime = middle;
  const uint32_t count = static_cast<uint32_t>(middle.Integer());
  const uint32_t offset = static_cast<uint32_t>((uint64_t{middle.Fraction()} * kOffsetsPerCycle) >> 32);
  fLatestOwnWord = (seconds << 25) | (count << 12) | offset;
}

void CycleTimeSampler::ComputeRatios(uint32_t seconds) {
  const FixedPoint64 cycleSpan = FixedPoint64::FromInt(static_cast<int32_t>(seconds) * kCyclesPerSecond) +
                                 fAnchorBusTime - BusWordToCycles(fOlderWord);
  const int64_t counterSpan = fAnchorCounter - fOlderCounter;
  if (cycleSpan.Raw() <= 0 || counterSpan <= 0) return;
  fTicksPerCycle = static_cast<int64_t>((static_cast<__int128>(counterSpan) << 64) / cycleSpan.Raw());
  // Normalised so that the mantissa keeps 53 significant bits.
  int32_t shift = 0;
  __int128 numerator = cycleSpan.Raw();
  while (numerator / counterSpan < (__int128{1} << 52) && shift < 96) {
    numerator <<= 1;
    ++shift;
  }
  fShift = shift;
  fCyclesPerTick = static_cast<int64_t>(numerator / counterSpan);
}

void CycleTimeSampler::ComputeCrossRatios(uint32_t seconds) {
  const uint32_t otherSeconds = (SecondsOf(fLatestOtherWord) - SecondsOf(fOlderOtherWord)) & 0x7F;
  const FixedPoint64 own = FixedPoint64::FromInt(static_cast<int32_t>(seconds) * kCyclesPerSecond) +
                           BusWordToCycles(fLatestOwnWord) - BusWordToCycles(fOlderOwnWord);
  const FixedPoint64 other = FixedPoint64::FromInt(static_cast<int32_t>(otherSeconds) * kCyclesPerSecond) +
                             BusWordToCycles(fLatestOtherWord) - BusWordToCycles(fOlderOtherWord);
  if (own.Raw() <= 0 || other.Raw() <= 0) return;
  fOtherPerOwn = other / own;
  fOwnPerOther = own / other;
}

void CycleTimeSampler::Calibrate() {
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) return;
  ClockLockHold hold;
  Sample();
  const uint32_t s = (SecondsOf(fLatestWord) - SecondsOf(fOlderWord)) & 0x7F;
  if (s > fState1) {
    ComputeRatios(s);
    if (s <= 30) {
      fState1 = s + 1 > 30 ? 30 : s + 1;
    } else {
      fOlderCounter = fAnchorCounter;
      fOlderWord = fLatestWord;
    }
  }
  if (fCrossBus) {
    const uint32_t own = (SecondsOf(fLatestOwnWord) - SecondsOf(fOlderOwnWord)) & 0x7F;
    if (own >= fCrossStep) {
      ComputeCrossRatios(own);
      if (own < 5) {
        fCrossStep = own + 1 > 5 ? 5 : own + 1;
      } else {
        fOlderOwnWord = fLatestOwnWord;
        fOlderOtherWord = fLatestOtherWord;
      }
    }
  }
}

void CycleTimeSampler::CalibrationDpc(PKDPC, PVOID context, PVOID, PVOID) {
  CycleTimeSampler* sampler = static_cast<CycleTimeSampler*>(context);
  if (__atomic_load_n(&sampler->fStopping, __ATOMIC_SEQ_CST)) return;
  sampler->Calibrate();
  sampler->ArmTimer(500);
}
