// A signed 32-bit counter changed only by interlocked operations.
#pragma once

#include "platform/win32/sync.h"

namespace Orvanta {

class AtomicLong {
 public:
  explicit AtomicLong(LONG value = 0) : fValue(value) {}
  AtomicLong(const AtomicLong&) = delete;
  AtomicLong& operator=(const AtomicLong&) = delete;

  // Each answers the new value.
  LONG Increment() { return InterlockedIncrement(&fValue); }
  LONG Decrement() { return InterlockedDecrement(&fValue); }
  LONG Get() const { return __atomic_load_n(&fValue, __ATOMIC_SEQ_CST); }

 private:
  volatile LONG fValue;
};

}  // namespace Orvanta
