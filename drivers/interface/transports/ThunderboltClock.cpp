#include "drivers/interface/transports/ThunderboltClock.h"

#include <cstdlib>

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kWindowNs = 30 * kNsPerSecond;
constexpr int32_t kUnityRatio = 0x1000000;

// x * multiplier >> shift with a 32.32 multiplier, sign kept.
struct Scale {
  uint64_t multiplier;
  int shift;
  int64_t Apply(int64_t x) const {
    const bool negative = x < 0;
    const unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-static_cast<__int128>(x)) : x;
    const int64_t result = static_cast<int64_t>(((magnitude * multiplier) >> 32) >> shift);
    return negative ? -result : result;
  }
};

int64_t CounterFrequency() {
  LARGE_INTEGER frequency;
  KeQueryPerformanceCounter(&frequency);
  return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

// The smallest shift that keeps the multiplier's full precision.
const Scale& CounterToNsScale() {
  static const Scale scale = [] {
    const int64_t f = CounterFrequency();
    int k = 0;
    while ((static_cast<unsigned __int128>(kNsPerSecond) << k) < static_cast<unsigned __int128>(f) * 256) ++k;
    const uint64_t m = static_cast<uint64_t>((static_cast<unsigned __int128>(kNsPerSecond) << (32 + k)) / f);
    return Scale{m, k};
  }();
  return scale;
}

const Scale& NsToCounterScale() {
  static const Scale scale = [] {
    const int64_t f = CounterFrequency();
    int k = 0;
    while ((static_cast<unsigned __int128>(f) << k) < static_cast<unsigned __int128>(kNsPerSecond) * 256) ++k;
    const uint64_t m = static_cast<uint64_t>((static_cast<unsigned __int128>(f) << (32 + k)) / kNsPerSecond);
    return Scale{m, k};
  }();
  return scale;
}

int64_t Now() { return KeQueryPerformanceCounter(nullptr).QuadPart; }

}  // namespace

int64_t ThunderboltClock::CounterToNs(int64_t counter) { return CounterToNsScale().Apply(counter); }
int64_t ThunderboltClock::NsToCounter(int64_t nanoseconds) { return NsToCounterScale().Apply(nanoseconds); }

ThunderboltClock::ThunderboltClock(TransportProvider* provider, StreamClock* reference)
    : StreamClock(reference, provider) {
  KeInitializeSpinLock(&fLock);
}

void ThunderboltClock::OnClockRemoved(StreamClock*, bool) {}

FixedPoint64 ThunderboltClock::DurationToReference(FixedPoint64 duration) {
  if (!fReference) return duration;
  return fReference->CounterToDuration(DurationToCounter(duration));
}

FixedPoint64 ThunderboltClock::DurationFromReference(FixedPoint64 duration) {
  if (!fReference) return duration;
  return CounterToDuration(fReference->DurationToCounter(duration));
}

FixedPoint64 ThunderboltClock::TimeToReference(FixedPoint64 time) {
  if (!fReference) return time;
  return fReference->CounterToCycleTime(CycleTimeToCounter(time));
}

FixedPoint64 ThunderboltClock::TimeFromReference(FixedPoint64 time) {
  if (!fReference) return time;
  return CounterToCycleTime(fReference->CycleTimeToCounter(time));
}

FixedPoint64 ThunderboltClock::CounterToDuration(int64_t counterTicks) {
  const int64_t counts = NsToTicks(CounterToNs(counterTicks));
  // counts * 8 / 124,691 cycles, in 32.32.
  return FixedPoint64::FromRaw(static_cast<int64_t>((static_cast<__int128>(counts) * 8 << 32) / 124'691));
}

int64_t ThunderboltClock::DurationToCounter(FixedPoint64 duration) {
  // duration * 15,586.375 counts, rounded to the nearest count.
  const __int128 scaled = static_cast<__int128>(duration.Raw()) * 124'691;  // * 8 * 15,586.375
  const __int128 half = __int128{1} << 34;
  const int64_t counts = static_cast<int64_t>((scaled >= 0 ? scaled + half : scaled - half) / (__int128{1} << 35));
  return NsToCounter(TicksToNs(counts));
}

int64_t ThunderboltClock::CycleTimeToCounter(FixedPoint64) { return 0; }
FixedPoint64 ThunderboltClock::CounterToCycleTime(int64_t) { return FixedPoint64(); }

ThunderboltClock::Anchor ThunderboltClock::ReadAnchor() const {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const Anchor anchor = {fAnchorNs, fAnchorCount, fRatio, fWraps};
  KeReleaseSpinLock(&fLock, irql);
  return anchor;
}

uint32_t ThunderboltClock::CountAt(const Anchor& anchor, int64_t nanoseconds) {
  if (anchor.ratio == 0) return 0;
  const __int128 scaled = static_cast<__int128>(nanoseconds - anchor.nanoseconds) << 24;
  const __int128 half = anchor.ratio / 2;
  const __int128 delta = (scaled >= 0 ? scaled + half : scaled - half) / anchor.ratio;
  return anchor.count + static_cast<uint32_t>(static_cast<int64_t>(delta));
}

uint32_t ThunderboltClock::DeviceCountAt(int64_t nanoseconds) const { return CountAt(ReadAnchor(), nanoseconds); }

uint32_t ThunderboltClock::DeviceCountAtCounter(int64_t counter) const { return DeviceCountAt(CounterToNs(counter)); }

uint64_t ThunderboltClock::Extend(uint32_t count) const {
  const Anchor anchor = ReadAnchor();
  int64_t wraps = anchor.wraps;
  if (count < 0x40000000u && anchor.count > 0xC0000000u) ++wraps;
  if (count > 0xC0000000u && anchor.count < 0x40000000u) --wraps;
  return (static_cast<uint64_t>(wraps) << 32) | count;
}

FixedPoint64 ThunderboltClock::CycleTimeForDeviceCount(uint32_t count) const {
  const uint64_t inSecond = Extend(count) % kCountsPerSecond;
  return FixedPoint64::FromRaw(static_cast<int64_t>((static_cast<unsigned __int128>(inSecond) * 8 << 32) / 124'691));
}

uint32_t ThunderboltClock::DeviceCountForCycleTime(FixedPoint64 time) const {
  const uint64_t now = Extend(DeviceCountAtCounter(Now()));
  const __int128 scaled = static_cast<__int128>(time.Raw()) * 124'691;
  const int64_t b = static_cast<int64_t>((scaled + (__int128{1} << 34)) >> 35);
  const int64_t remainder = static_cast<int64_t>(now % kCountsPerSecond);
  int64_t result = static_cast<int64_t>(now - now % kCountsPerSecond) + b;
  if (b - remainder > int64_t{kCountsPerSecond} / 2) result -= kCountsPerSecond;
  if (remainder - b > int64_t{kCountsPerSecond} / 2) result += kCountsPerSecond;
  return static_cast<uint32_t>(result);
}

uint32_t ThunderboltClock::Level() const {
  if (fLevel == 32) return 2;
  return fLevel > 16 ? 1 : 0;
}

int64_t ThunderboltClock::TicksToNs(int64_t counts) const {
  const Anchor anchor = ReadAnchor();
  return static_cast<int64_t>((static_cast<__int128>(counts) * anchor.ratio) >> 24);
}

int64_t ThunderboltClock::NsToTicks(int64_t nanoseconds) const {
  const Anchor anchor = ReadAnchor();
  if (anchor.ratio == 0) return 0;
  const __int128 scaled = static_cast<__int128>(nanoseconds) << 24;
  const __int128 half = anchor.ratio / 2;
  return static_cast<int64_t>((scaled >= 0 ? scaled + half : scaled - half) / anchor.ratio);
}

void ThunderboltClock::Reset() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fHasAnchor = false;
  fLevel = 1;
  fRatio = kUnityRatio;
  fAverage = 2500;
  fGoodSamples = 0;
  fRead = fWrite = 0;
  fAnchorNs = 0;
  fWraps = 0;
  KeReleaseSpinLock(&fLock, irql);
}

void ThunderboltClock::Update(int64_t counter, uint32_t deviceCount, bool enginePresent) {
  const int64_t n = CounterToNs(counter);
  while (fRead != fWrite && fHistory[fRead].nanoseconds + kWindowNs < n) fRead = (fRead + 1) % kHistory;
  if (fRead == fWrite) {
    KIRQL irql;
    KeAcquireSpinLock(&fLock, &irql);
    fAnchorNs = n;
    fAnchorCount = deviceCount;
    KeReleaseSpinLock(&fLock, irql);
  } else {
    const Entry& oldest = fHistory[fRead];
    const uint32_t dd = deviceCount - oldest.count;
    if (dd != 0) {
      const int64_t dn = n - oldest.nanoseconds;
      uint32_t predicted = deviceCount;
      int32_t error = 0;
      uint32_t factor = 1;
      if (fHasAnchor) {
        predicted = DeviceCountAt(n);
        error = static_cast<int32_t>(deviceCount - predicted);
        const uint32_t magnitude = static_cast<uint32_t>(std::abs(static_cast<int64_t>(error)));
        if (enginePresent && fLevel > 15 && fAverage > 0 && magnitude >= 2 * fAverage) {
          factor = magnitude * 3 / (2 * fAverage);
        }
        if (magnitude < 2500 && fLevel < 32) {
          if (++fGoodSamples % 12 == 0) ++fLevel;
        }
        fAverage = static_cast<uint32_t>((uint64_t{magnitude} + 9 * uint64_t{fAverage}) / 10);
      }
      fHasAnchor = true;
      const int64_t w = int64_t{fLevel} * factor;
      const int64_t measured = static_cast<int64_t>((static_cast<__int128>(dn) * (1 << 24) + dd / 2) / dd);
      uint32_t ratio = fRatio;
      if (measured >= 0x7000001 && measured < 0x9000000) {
        ratio = static_cast<uint32_t>((w / 2 + (w - 1) * int64_t{fRatio} + measured) / w);
      }
      int64_t c = w;
      if (!enginePresent && c > 16) c = 16;
      KIRQL irql;
      KeAcquireSpinLock(&fLock, &irql);
      fRatio = ratio;
      // The error enters the anchor by its share, rounded to nearest.
      const int64_t share = (c / 2 + error) / c;
      const uint32_t count = predicted + static_cast<uint32_t>(share);
      if (count < fAnchorCount) ++fWraps;
      fAnchorNs = n;
      fAnchorCount = count;
      KeReleaseSpinLock(&fLock, irql);
    }
  }
  fHistory[fWrite] = {n, deviceCount};
  fWrite = (fWrite + 1) % kHistory;
  if (fWrite == fRead) fRead = (fRead + 1) % kHistory;
}
