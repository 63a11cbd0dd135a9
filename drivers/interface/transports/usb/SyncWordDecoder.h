// The serial sync word of the second-generation USB unit (clock source 5),
// read from the input frames of each period in order. Byte 0 bit 1 of a
// frame carries the word: a run of at least 33 frames with the bit set is
// the lead, the first frame after it with the bit clear the start bit, and
// the next 32 frames the word, most significant bit first, a clear bit
// meaning 1. The word names the sample the stream stands at; the decoder
// answers the position of the period's first frame: the word less the
// frames counted in the period up to its last bit, less 5,760,063. At the
// doubled rate only the even frames of a packet count for the word, the
// result is twice that, plus 1 when byte 0 bit 2 of the word's last frame
// is clear.
//
// Beside the word, byte 5 bit 5 of every frame is a byte stream: a 1 after
// an idle line starts a byte, whose 8 bits follow, most significant first.
// At most 150 bytes wait for the transport to take them.
#pragma once

#include <cstdint>

class SyncWordDecoder {
 public:
  static constexpr uint32_t kLeadFrames = 33;
  static constexpr uint32_t kWordBits = 32;
  static constexpr uint32_t kWordOffset = 5760063;
  static constexpr uint32_t kMaxBytes = 150;

  // Back to waiting for a lead, the byte stream idle and empty.
  void Reset();
  // A period begins: its frames are counted from here, no word completed.
  void BeginPeriod();
  // One input frame (its bytes from byte 0); `counts`: the frame counts
  // for the word; `doubled`: the stream runs at the doubled rate.
  void Frame(const uint8_t* frame, bool counts, bool doubled);
  // The position from the last word completed in this period, 0 when none.
  uint32_t Result() const { return fResult; }
  // The bytes of the stream that wait: their count and address (valid
  // until the next period is decoded); false when none wait.
  bool TakeBytes(uint32_t* count, const uint8_t** data);

  uint32_t BytesWaiting() const { return fByteCount; }

 private:
  bool fInWord = false;
  uint32_t fRun = 0;
  uint32_t fWord = 0;
  uint32_t fBits = 0;
  uint32_t fCounted = 0;
  uint32_t fResult = 0;
  bool fInByte = false;
  uint32_t fByteBits = 0;
  uint8_t fByte = 0;
  uint32_t fByteCount = 0;
  uint8_t fBytes[kMaxBytes] = {};
};
