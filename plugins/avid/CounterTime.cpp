#include "plugins/avid/CounterTime.h"

#include <cstdint>
#include <limits>

#include "platform/win32/clock.h"

namespace AvidPlugIn {

namespace {

int64_t CounterFrequency() {
  // Fixed on first use, as the counter's frequency does not change while the
  // system runs.
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<int64_t>(f.QuadPart) : int64_t{1};
  }();
  return frequency;
}

// value x numerator / denominator, truncated toward zero, on the magnitude
// so that negative spans are the negation of positive ones.
int64_t Scale(int64_t value, int64_t numerator, int64_t denominator) {
  const bool negative = value < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(value))) : static_cast<unsigned __int128>(value);
  const unsigned __int128 product = magnitude * static_cast<unsigned __int128>(numerator) /
                                    static_cast<unsigned __int128>(denominator);
  constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
  const int64_t result = product > kMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(product);
  return negative ? -result : result;
}

}  // namespace

int64_t TicksToNanoseconds(int64_t ticks) { return Scale(ticks, 1'000'000'000, CounterFrequency()); }
int64_t NanosecondsToTicks(int64_t nanoseconds) { return Scale(nanoseconds, CounterFrequency(), 1'000'000'000); }

uint64_t CounterNow() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

int64_t SecondsToTicks(double seconds) { return static_cast<int64_t>(seconds * static_cast<double>(CounterFrequency())); }
double TicksToSeconds(int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(CounterFrequency()); }

}  // namespace AvidPlugIn
