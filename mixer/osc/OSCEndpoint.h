// IPv4 address and UDP port of an OSC peer, both in host order.
#pragma once

#include <cstdint>

struct OSCEndpoint {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // a.b.c.d as a<<24 | b<<16 | c<<8 | d
  uint32_t address = kNone;
  uint32_t port = kNone;

  bool operator==(const OSCEndpoint& other) const {
    return address == other.address && port == other.port;
  }
};
