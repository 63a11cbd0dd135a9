#include "drivers/interface/transports/OutputBuffer.h"

OutputBuffer::OutputBuffer(int32_t framesPerPacket, int32_t framesPerPeriod, int32_t quadletsPerFrame,
                           int32_t roundingStep)
    : fQuadletsPerFrame(quadletsPerFrame), fFramesPerPacket(framesPerPacket), fFramesPerPeriod(framesPerPeriod) {
  const int32_t r = roundingStep > 0 ? roundingStep : 1;
  fCapacityFrames = r * ((static_cast<int32_t>(int64_t{framesPerPeriod} * 64000 / 41895) + r) / r);
}

void OutputBuffer::WriteSample16(int32_t frame, int16_t value, int32_t channel) {
  if (fFramesPerPacket <= 0) return;
  const int32_t packet = frame / fFramesPerPacket;
  uint8_t* p = FrameData(packet);
  if (!p) return;
  uint8_t* slot = p + (frame - packet * fFramesPerPacket) * fQuadletsPerFrame * 4 + channel * 3;
  const uint16_t bits = static_cast<uint16_t>(value);
  slot[0] = static_cast<uint8_t>(bits >> 8);
  slot[1] = static_cast<uint8_t>(bits);
  slot[2] = 0;
}

void OutputBuffer::SetEventFormat(int32_t byteOffset, uint16_t marker, uint16_t levelBit) {
  fEventByteOffset = byteOffset;
  fEventMarker = marker;
  fEventLevelBit = levelBit;
}

void OutputBuffer::WriteEvent(int32_t frame, uint32_t fraction, bool level) {
  if (fFramesPerPacket <= 0) return;
  const uint32_t limit = static_cast<uint32_t>(fEventScale) >> 15;
  uint32_t position = static_cast<uint32_t>((uint64_t{limit} * (fraction & 0xFFFF)) >> 16);
  // Unsigned, as the interface reads it: a limit below 3 wraps the bound
  // and leaves the position as computed.
  if (position > limit - 3) position = limit - 3;
  uint16_t word = static_cast<uint16_t>(fEventMarker | position);
  if (level) word |= fEventLevelBit;
  uint8_t* p = FrameData(frame / fFramesPerPacket);
  if (!p) return;
  uint8_t* at = p + (frame % fFramesPerPacket) * fQuadletsPerFrame * 4 + fEventByteOffset;
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
}
