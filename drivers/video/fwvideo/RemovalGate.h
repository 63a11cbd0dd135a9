// The removal gate of one FireWire device object: every submission to the
// bus passes it, and once the device begins closing it refuses them (and
// counts the refusals) while the close waits for those in flight.
#pragma once

#include "platform/wdm/wdm.h"

class RemovalGate {
 public:
  RemovalGate();
  RemovalGate(const RemovalGate&) = delete;
  RemovalGate& operator=(const RemovalGate&) = delete;

  // Takes one use; false (counted) once closing began.
  bool Enter();
  void Leave();
  // Refuses from now on and waits until the uses in flight are done (once).
  void CloseAndWait();
  // Opens a closed gate again (its own use back, the event reset).
  void Reopen();
  bool IsClosing() const { return __atomic_load_n(&fClosing, __ATOMIC_SEQ_CST) != 0; }
  LONG Refused() const { return __atomic_load_n(&fRefused, __ATOMIC_SEQ_CST); }
  LONG InFlight() const { return __atomic_load_n(&fInFlight, __ATOMIC_SEQ_CST); }
  // Counts a refusal that did not go through Enter.
  void CountRefusal() { InterlockedIncrement(&fRefused); }

 private:
  volatile LONG fClosing = 0;
  volatile LONG fInFlight = 1;  // the gate's own use, dropped by the close
  volatile LONG fRefused = 0;
  KEVENT fIdle;
};
