// Places samples and timecode edge events into the frames of the outgoing
// stream. A transport says where a packet's frames lie (FrameData); the
// base knows the frame layout.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class OutputBuffer : public PoolObject {
 public:
  // The capacity is the period stretched to the slowest accepted rate plus
  // one rounding step, rounded down to a multiple of the step.
  OutputBuffer(int32_t framesPerPacket, int32_t framesPerPeriod, int32_t quadletsPerFrame, int32_t roundingStep);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  virtual ~OutputBuffer() = default;

  virtual int32_t Reserved() { return 0; }
  // Writes a 16-bit sample big-endian into the first two bytes of the
  // channel's 24-bit slot and 0 into the third; nothing when the frame's
  // packet has no frame data.
  virtual void WriteSample16(int32_t frame, int16_t value, int32_t channel);
  // The first byte of the packet's first frame in the outgoing stream;
  // null when the packet has none.
  virtual uint8_t* FrameData(int32_t packet) = 0;

  void SetEventFormat(int32_t byteOffset, uint16_t marker, uint16_t levelBit);
  // A timecode edge event at a 16-bit fraction of the frame, with the new
  // signal level; the position never comes closer than 3 to the limit.
  void WriteEvent(int32_t frame, uint32_t fraction, bool level);

  int32_t FramesPerPacket() const { return fFramesPerPacket; }
  int32_t FramesPerPeriod() const { return fFramesPerPeriod; }
  int32_t QuadletsPerFrame() const { return fQuadletsPerFrame; }
  int32_t CapacityFrames() const { return fCapacityFrames; }
  void SetEventScale(int32_t scale) { fEventScale = scale; }

 protected:
  int32_t fQuadletsPerFrame;
  int32_t fFramesPerPacket;
  int32_t fFramesPerPeriod;
  int32_t fCapacityFrames;
  int32_t fEventScale = 0;
  int32_t fEventByteOffset = 2;
  uint16_t fEventMarker = 0x1000;
  uint16_t fEventLevelBit = 0x2000;
};
