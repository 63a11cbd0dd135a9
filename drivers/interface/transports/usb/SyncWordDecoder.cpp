#include "drivers/interface/transports/usb/SyncWordDecoder.h"

void SyncWordDecoder::Reset() {
  fInWord = false;
  fRun = fWord = fBits = fCounted = fResult = 0;
  fInByte = false;
  fByteBits = 0;
  fByte = 0;
  fByteCount = 0;
}

void SyncWordDecoder::BeginPeriod() {
  fCounted = 0;
  fResult = 0;
}

void SyncWordDecoder::Frame(const uint8_t* frame, bool counts, bool doubled) {
  // The byte stream rides every frame.
  const uint8_t bit = (frame[5] >> 5) & 1;
  if (!fInByte) {
    if (bit) {
      fInByte = true;
      fByteBits = 0;
      fByte = 0;
    }
  } else {
    fByte = static_cast<uint8_t>(fByte << 1 | bit);
    if (++fByteBits == 8) {
      if (fByteCount < kMaxBytes) fBytes[fByteCount++] = fByte;
      fInByte = false;
    }
  }
  if (!counts) return;
  ++fCounted;
  const bool high = (frame[0] & 2) != 0;
  if (!fInWord) {
    if (high) {
      ++fRun;
      return;
    }
    // The start bit, after a long enough lead.
    if (fRun >= kLeadFrames) {
      fInWord = true;
      fWord = 0;
      fBits = 0;
    }
    fRun = 0;
    return;
  }
  fWord = fWord << 1 | (high ? 0u : 1u);
  if (++fBits < kWordBits) return;
  fInWord = false;
  fRun = 0;
  uint32_t position = fWord - fCounted - kWordOffset;
  if (doubled) position = 2 * position + ((frame[0] & 4) ? 0u : 1u);
  fResult = position;
}

bool SyncWordDecoder::TakeBytes(uint32_t* count, const uint8_t** data) {
  if (fByteCount == 0) return false;
  if (count) *count = fByteCount;
  if (data) *data = fBytes;
  fByteCount = 0;
  return true;
}
