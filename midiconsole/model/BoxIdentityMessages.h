// The fixed messages without fields: the universal identity exchange, MMC
// commands and the maker's box-identity messages (group 0x20).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace midimsg {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kIdentityReplyLength = 17;
inline constexpr uint8_t kGroupBoxIdentity = 0x20;
inline constexpr uint8_t kGSIDTag = 0x50;      // 'P'
inline constexpr uint8_t kUniqueIDTag = 0x55;  // 'U'
inline constexpr size_t kUniqueIDLength = 5;

// F0 7E 7F 06 01 F7.
Bytes IdentityRequest();
// F0 7F device 06 command... F7.
Bytes MmcCommand(uint8_t device, const uint8_t* command, size_t count);
// F0 00 00 33 20 7F 02 20 50 F7.
Bytes RequestGSID();
// F0 00 00 33 20 box 02 20 55 F7.
Bytes RequestUniqueID(uint8_t box);
// F0 00 00 33 20 box 02 01 55 01 u1..u5 F7 (16 bytes).
Bytes WriteUniqueID(uint8_t box, const uint8_t uniqueID[kUniqueIDLength]);

struct IdentityReply {
  uint8_t version[4] = {};  // 0, high and low nibble of byte 12, byte 13
  bool networked = false;   // byte 15 bit 0: a networked pair
};
// True for a 17-byte reply whose bytes 0, 1, 3 to 7 are F0 7E .. 06 02 00 00 33.
bool ParseIdentityReply(const uint8_t* bytes, size_t length, IdentityReply* reply);

// Longer than 5 bytes, F0 00 00 33 at the start and F7 at the end.
bool IsMakerMessage(const uint8_t* bytes, size_t length);
// Every byte between the F0 and the F7 is a data byte (bit 7 clear): a byte
// with bit 7 set cannot travel inside SysEx, so the message is no reply of
// a unit and nothing of it is kept.
bool IsSevenBitSysEx(const uint8_t* bytes, size_t length);

}  // namespace midimsg
