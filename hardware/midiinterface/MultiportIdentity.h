// Who a multiport MIDI interface says it is: its model, firmware version,
// whether it is a networked pair, and its universal identity reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hardware::midiinterface {

struct MultiportIdentity {
  uint32_t model = 5;              // 3, 5 or 6
  uint8_t version[3] = {1, 2, 3};  // the version's second, third and fourth byte
  bool networked = false;          // two interfaces joined as one (16 cables)
  uint8_t box = 1;                 // the box number of the GSID reply
  uint8_t uniqueID[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
};

// F0 7E 7F 06 02 00 00 33 family(2) member(2) version F7, 17 bytes: byte 12
// holds the second and third version byte as nibbles, byte 13 the fourth,
// byte 15 bit 0 marks a networked pair.
std::vector<uint8_t> IdentityReply(const MultiportIdentity& identity, bool networkedReply);

// The WINMM port name the interface's driver gives its all-cables port.
std::string PortNameOf(uint32_t model);

}  // namespace hardware::midiinterface
