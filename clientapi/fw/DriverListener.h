// A window's link to the driver's events: either told through its own
// callback, or polled (the bits of successive events are ORed together
// until taken).
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

namespace zarnfw {

class AudioDriverClient;

// The callback a listener may name: context, event bits and two values.
using DriverListenerCallback = void (*)(uint64_t context, uint32_t bits, uint32_t value1, uint32_t value2);

class DriverListener {
 public:
  struct Quiet {};

  // Registers with `kind`; errors are shown and thrown on.
  explicit DriverListener(uint32_t kind);
  // Registers with `kind`; every error is swallowed (the listener then
  // carries client ID 0).
  DriverListener(uint32_t kind, Quiet);
  // Registers with kind 1 (or 2 when `second` is true) and calls the
  // target's callback for each event; errors are shown and thrown on.
  DriverListener(const ClientTarget& target, bool second);
  // The same, every error swallowed (the listener then carries client ID 0):
  // a background program that shows nothing.
  DriverListener(const ClientTarget& target, bool second, Quiet);
  ~DriverListener();
  DriverListener(const DriverListener&) = delete;
  DriverListener& operator=(const DriverListener&) = delete;

  void OnDriverEvent(uint32_t bits, uint32_t value1, uint32_t value2);
  // Answers the pending flag and clears it.
  bool TakeEventFlag();
  // Answers the accumulated bits and clears them.
  uint32_t TakeEventBits();
  uint32_t ClientId() const { return fClientId; }

 private:
  void Register(uint32_t kind, bool quiet);

  ClientTarget fTarget{};
  uint32_t fClientId = 0;
  uint32_t fBits = 0;
  uint8_t fPending = 0;
  AudioDriverClient* fClient;
};

}  // namespace zarnfw
