// What the parameter handler reports about a received change beyond the
// Value it updates; the effects-mixer core device implements it.
#pragma once

#include <cstdint>

class ParamHandlerClient {
 public:
  virtual ~ParamHandlerClient() = default;

  // Recompute the displayed pan of that mix input.
  virtual void MixInputPanChanged(uint32_t input, uint32_t mix) = 0;
  // A mix's output assignment changed; every other mix loses it.
  virtual void BusAssignChanged(uint32_t mix, uint32_t assignment) = 0;
  // Add to the pending-change bits (bit 2: the input pairing changed).
  virtual void AddChangeFlags(uint32_t flags) = 0;
  // The content of a '#' message.
  virtual void HashMessage(uint8_t byte, uint32_t word) = 0;
  // The active-I/O number, which no Value holds, changed.
  virtual void ActiveIOChanged(float value) = 0;
};
