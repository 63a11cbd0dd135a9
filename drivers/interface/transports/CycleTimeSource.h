// What a CycleTimeSampler needs of the transport it belongs to: a read of
// the bus cycle-time register, and a list of clocks to tell when the
// transport's own clock goes away. The FireWire provider implements it.
#pragma once

#include <cstdint>

class StreamClock;

class CycleTimeSource {
 public:
  // The bus cycle-time register: seconds in bits 25 to 31, cycle count in
  // bits 12 to 24, offset in bits 0 to 11.
  virtual uint32_t GetCycleTime() = 0;
  // A clock on another bus follows this source's clock; the source calls
  // its OnClockRemoved(own clock, false) before that clock goes away.
  virtual void AddClockListener(StreamClock* listener) = 0;
  virtual void RemoveClockListener(StreamClock* listener) = 0;

 protected:
  ~CycleTimeSource() = default;
};
