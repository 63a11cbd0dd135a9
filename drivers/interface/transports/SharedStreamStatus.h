// The words the stream engines share with each other, with the driver shell
// and with its clients. The shell hands every device the same block when
// streaming starts (its engine sync block); the first word is the number of
// streaming devices, the next five are the shell's, the rest the engines'.
// Several engines and user-mode readers use it at once, so every word is
// read and written with interlocked operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/shell/FixedPoint64.h"
#include "platform/wdm/wdm.h"

class StreamClock;

struct alignas(8) SharedStreamStatus {
  // Devices streaming now; the engines only compare it with 2.
  volatile LONG users;
  // The shell's words (start marker, sync target, last state, last time,
  // tick count); the engines leave them alone.
  volatile LONG shellWords[5];
  // The stream clock of the publishing engine; the clocks of the other
  // engines follow it. Null while no engine publishes.
  StreamClock* volatile reference;
  // Bus time, period and smoothed period of the publishing engine, as raw
  // FixedPoint64 cycles.
  volatile LONG64 busTime;
  volatile LONG64 period;
  volatile LONG64 smoothedPeriod;
  // The clock source the engines run on now.
  volatile LONG clockSource;
  // Set by a publishing engine that stops or loses its lock.
  volatile LONG notRunning;
  // Raised and lowered as engines gain and lose their lock.
  volatile LONG lockRegained;
  LONG reserved;

  LONG Users() const { return __atomic_load_n(&users, __ATOMIC_SEQ_CST); }
  StreamClock* Reference() const { return __atomic_load_n(&reference, __ATOMIC_SEQ_CST); }
  StreamClock* ExchangeReference(StreamClock* clock) {
    return __atomic_exchange_n(&reference, clock, __ATOMIC_SEQ_CST);
  }
  FixedPoint64 Load(const volatile LONG64& word) const {
    return FixedPoint64::FromRaw(__atomic_load_n(&word, __ATOMIC_SEQ_CST));
  }
  void Store(volatile LONG64& word, FixedPoint64 value) { InterlockedExchange64(&word, value.Raw()); }
};
static_assert(offsetof(SharedStreamStatus, reference) == 24);
static_assert(offsetof(SharedStreamStatus, lockRegained) == 64);
static_assert(sizeof(SharedStreamStatus) == 72);

// The driver-wide suspend flag: cleared when audio starts; while it is set
// the USB engines ignore position words and output completions.
extern volatile LONG SuspendFlag;
