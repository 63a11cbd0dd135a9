// The SMPTE timecode engine a driver model owns and lends to its stream
// engine. The model only creates it (through its factory) and destroys it.
#pragma once

class TimecodeEngine {
 public:
  virtual ~TimecodeEngine() = default;
};
