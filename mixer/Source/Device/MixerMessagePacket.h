// One packet of the effects-mixer interfaces' mixer messages, as the console
// and the interface exchange them through the interface driver: a link-state
// byte, a sequence byte, then message bytes (only from a linked sender) and
// zero padding up to a multiple of 4. 4 to 248 bytes on the wire; a packet of
// fewer bytes is the leading part of this record.
#pragma once

#include <cstdint>

// The sender's link state (byte 0).
enum MixerLinkState : uint32_t {
  kMixerLinkDown = 0,
  kMixerLinkSynchronising = 1,
  kMixerLinkLinked = 2,
};

// The tokens of the message stream.
enum MixerMessageToken : uint8_t {
  kMsgPadding = 0x00,
  kMsgAll = 'a',
  kMsgBeginBatch = 'b',
  kMsgBeginBatchB = 'B',
  kMsgEndBatch = 'e',
  kMsgByte = 'i',    // u8 value, u32 address
  kMsgFloat = 'f',   // u32 address, f32 value
  kMsgBytes = 'I',   // u8 count n, u32 address, n bytes
  kMsgFloats = 'F',  // u8 count n, u32 address, n f32
  kMsgText = 'd',    // u8 length n, n characters
  kMsgHash = '#',    // u32 address, u8 value
};

struct MixerMessagePacket {
  static constexpr uint32_t kHeaderSize = 2;
  static constexpr uint32_t kMinSize = 4;
  static constexpr uint32_t kMaxSize = 248;
  static constexpr uint32_t kMaxPayload = kMaxSize - kHeaderSize;

  uint8_t fLinkState;
  uint8_t fSequence;
  uint8_t fPayload[kMaxPayload];
};
static_assert(sizeof(MixerMessagePacket) == MixerMessagePacket::kMaxSize);

// Message sizes of the fixed-size tokens, token byte included.
constexpr uint32_t kMsgByteSize = 6;
constexpr uint32_t kMsgFloatSize = 9;
constexpr uint32_t kMsgHashSize = 6;
// Header of "I" and "F" (token, count, address) and of "d" (token, length).
constexpr uint32_t kMsgRunHeaderSize = 6;
constexpr uint32_t kMsgTextHeaderSize = 2;
