// An isochronous channel of the bus, allocated for a node (any free one).
#pragma once

#include "platform/wdm/wdm.h"

class BusTarget;

class IsocChannel {
 public:
  static constexpr ULONG kNone = 64;

  explicit IsocChannel(BusTarget* node) : fNode(node) {}
  ~IsocChannel() { Free(); }
  IsocChannel(const IsocChannel&) = delete;
  IsocChannel& operator=(const IsocChannel&) = delete;

  bool Allocate();
  void Free();
  ULONG Channel() const { return fChannel; }

 private:
  BusTarget* fNode;
  ULONG fChannel = kNone;
};
