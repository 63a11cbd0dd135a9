// The software-bus client through which the host adds and removes the
// driver's child devices (wave and MIDI children).
#pragma once

#include <cstdint>

class BusClient {
 public:
  // Child mask bits.
  static constexpr uint32_t kWaveChild = 1;
  static constexpr uint32_t kMidiChild = 4;

  virtual bool IsClosing() = 0;
  virtual void AddReference() = 0;
  virtual void ReleaseReference() = 0;
  // Makes the children named by `mask` exist and removes the others.
  virtual void SetChildMask(uint32_t mask) = 0;

 protected:
  ~BusClient() = default;
};
