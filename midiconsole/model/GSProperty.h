// One synchroniser setting: a key (a string of 7-bit bytes ended by the
// first byte with bit 6 set, that terminator included) and its value bytes.
// A property record, in reports, writes and the configuration file, is the
// key, one count byte n and n value bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct GSProperty {
  std::vector<uint8_t> key;
  std::vector<uint8_t> value;
};

namespace gsproperty {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kTerminatorBit = 0x40;
inline constexpr uint8_t kTerminator = 0x40;
inline constexpr uint8_t kSubscriptionByte = 0x33;
// A property write is at most this long: F0 00 00 33 20 g 01 01, the key,
// the count, the value and F7.
inline constexpr size_t kMaxWriteLength = 256;
inline constexpr size_t kWriteOverhead = 10;

// The key bytes with the plain terminator 0x40 appended.
Bytes Key(std::initializer_list<uint8_t> bytes);
// Same length and bytes; the two terminators match whatever their low bits.
bool KeysEqual(const Bytes& a, const Bytes& b);
// The byte before the terminator is 0x33: a subscription, never stored.
bool IsSubscriptionKey(const Bytes& key);
// The terminator has bit 0 set: a packed value, never written to the box.
bool IsPackedKey(const Bytes& key);
// What the configuration file keeps: terminator exactly 0x40 and no
// subscription (a key of one byte always qualifies).
bool IsSavedKey(const Bytes& key);

// Parses one record from bytes[*at] up to (not including) `end`: false,
// with nothing taken, when the key, its count or its value would run past
// `end`. A packed key's value is unpacked.
bool ParseRecord(const uint8_t* bytes, size_t end, size_t* at, GSProperty* property);
// 8-bit values from 7-bit groups, least significant bits first: every 8
// bytes carry 7 values. Only the bytes present are read.
Bytes Unpack(const uint8_t* packed, size_t count);

// F0 00 00 33 20 g 01 01 key n value F7; empty when the record would not
// fit one write or holds a byte with bit 7 set.
Bytes PropertyWrite(uint8_t box, const GSProperty& property);

}  // namespace gsproperty
