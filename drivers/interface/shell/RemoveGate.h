// Lets an object be torn down while other threads may still be using it:
// users take a reference for the duration of their use, the owner closes
// the gate and waits until every reference has been released.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

class RemoveGate {
 public:
  RemoveGate();
  RemoveGate(const RemoveGate&) = delete;
  RemoveGate& operator=(const RemoveGate&) = delete;

  // STATUS_DELETE_PENDING (and one more refusal counted) while closing;
  // otherwise a reference is taken. Any level up to dispatch.
  NTSTATUS Acquire();
  void Release();
  // Releases the caller's own reference first when `holding`; marks the gate
  // closing, drops the initial reference and waits until every other holder
  // has left. Passive level.
  void CloseAndWait(bool holding = false);
  // Open again with the initial reference.
  void Reopen();

  bool IsClosing() const { return __atomic_load_n(&fClosing, __ATOMIC_SEQ_CST) != 0; }
  LONG InFlight() const { return __atomic_load_n(&fInFlight, __ATOMIC_SEQ_CST); }
  LONG Refused() const { return __atomic_load_n(&fRefused, __ATOMIC_SEQ_CST); }

 private:
  UCHAR fClosing = 0;
  volatile LONG fInFlight = 1;
  KEVENT fDrained;
  volatile LONG fRefused = 0;
};
