// What the request layer needs of the node it sends for: the bus device
// below the unit's device object, that device's removal gate, and the bus
// generation the node last read.
#pragma once

#include "platform/wdm/wdm.h"

class RemovalGate;

class BusTarget {
 public:
  virtual PDEVICE_OBJECT BusDevice() const = 0;
  virtual RemovalGate* Gate() const = 0;
  virtual ULONG Generation() const = 0;
  // Re-reads the generation count after the bus answered a request as one
  // of an older generation; answers whether a request is worth sending
  // again.
  virtual bool RefreshGeneration() = 0;

 protected:
  ~BusTarget() = default;
};
