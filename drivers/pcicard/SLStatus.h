// The driver's status records: a StatusBlock that a failed step fills with
// its code and the text "Error %d %s %ld\n" (code, source, line), and the
// driver's time in sixtieths of a second.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

namespace sl {

void SetDriverError(StatusBlock* status, uint32_t code, const char* source, long line);
inline bool HasError(const StatusBlock* status) { return status && status->code != 0; }

// The performance counter in milliseconds, and in 1/60 s ticks.
int64_t NowMilliseconds();
inline int64_t Ticks60() { return NowMilliseconds() * 6 / 100; }
// Polls `done` with 5 us stalls until it answers true or the tick count
// passes start + limit; answers whether it was done.
template <typename F>
bool WaitTicksFor(int64_t limit, F&& done);

}  // namespace sl

#include "platform/wdm/ke.h"

template <typename F>
bool sl::WaitTicksFor(int64_t limit, F&& done) {
  const int64_t start = Ticks60();
  for (;;) {
    if (done()) return true;
    if (Ticks60() > start + limit) return false;
    KeStallExecutionProcessor(5);
  }
}
