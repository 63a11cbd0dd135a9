// What a driver model asks of the stream engine its transport provider runs.
// The engines of the FireWire, USB and PCI Express transports implement it.
#pragma once

#include <cstdint>

class StreamEngine {
 public:
  virtual ~StreamEngine() = default;
  virtual void Stop() = 0;
  virtual void EnableMidi(bool enable) = 0;
  // The clock source the engine has settled on for a source chosen by the
  // unit (sources 3 and 6).
  virtual uint32_t GetAppliedClockSource() = 0;
};
