// Conversions between the high-resolution counter's ticks and nanoseconds.
// The products are formed in 128 bits, so spans up to the whole 64-bit range
// convert to the nearest nanosecond or tick below; a result that does not
// fit saturates.
#pragma once

#include <cstdint>

namespace AvidPlugIn {

int64_t TicksToNanoseconds(int64_t ticks);
int64_t NanosecondsToTicks(int64_t nanoseconds);
// The counter now.
uint64_t CounterNow();
// A span in seconds as ticks, and back.
int64_t SecondsToTicks(double seconds);
double TicksToSeconds(int64_t ticks);

}  // namespace AvidPlugIn
