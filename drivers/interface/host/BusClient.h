// The software-bus client through which the host adds and removes the
// driver's child devices (wave and MIDI children): the control device. It
// is a client of the software bus (the bus's BusClient, whose Disconnect
// the bus calls when it goes away), and to the host it offers the child
// mask and the references that clients of kind 2 hold on it.
#pragma once

#include <cstdint>

#include "drivers/bus/include/ChildBus.h"

class ChildBusClient : public BusClient {
 public:
  // Child mask bits (bit i stands for child kind i).
  static constexpr uint32_t kWaveChild = 1;
  static constexpr uint32_t kMidiChild = 4;

  virtual bool IsClosing() = 0;
  virtual void AddReference() = 0;
  virtual void ReleaseReference() = 0;
  // Makes the children named by `mask` exist and removes the others.
  virtual void SetChildMask(uint32_t mask) = 0;

 protected:
  ~ChildBusClient() = default;
};
