// The bytes a card's deck-control port and timecode reader received, as
// whole messages behind a 12-byte header ("ZARN422", the kind, a u32
// field stamp); only complete messages are readable.
#pragma once

#include <cstdint>

namespace pcivideo {

class SerialReceiveRing {
 public:
  static constexpr uint32_t kBytes = 128;
  static constexpr uint32_t kHeaderBytes = 12;

  // A status record with serial data of this kind (1 deck control: payload
  // byte 0 the count, then up to 7 bytes; 2 timecode: 4 bytes).
  void Append(uint8_t kind, const uint8_t payload[8], uint32_t stamp);
  // A status record without serial data: the message in progress ends.
  void EndMessage();
  // Copies out what is readable (at most `capacity`), answers the count.
  uint32_t Read(uint8_t* out, uint32_t capacity);
  uint32_t Readable() const { return fReadable - fRead; }

 private:
  void Start(uint8_t kind, uint32_t stamp, uint32_t dataBytes);
  void Put(const uint8_t* bytes, uint32_t n);

  uint8_t fData[kBytes] = {};
  uint32_t fWrite = 0;
  uint32_t fReadable = 0;
  uint32_t fRead = 0;
  uint32_t fExpected = 0;
  bool fInProgress = false;
};

}  // namespace pcivideo
