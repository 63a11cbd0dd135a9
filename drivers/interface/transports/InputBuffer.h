// The receive side of a stream engine: turns received packets into client
// input frames. The transports derive their buffers from it.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class InputBuffer : public PoolObject {
 public:
  InputBuffer() = default;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  virtual ~InputBuffer() = default;

  // A word the transport keeps for its owner (the FireWire buffer keeps its
  // timecode engine there).
  virtual void SetOwnerWord(uint64_t word) { fOwnerWord = word; }
  virtual void EnableInput(bool on) = 0;
  virtual void FeedStatus(bool locked) = 0;
  virtual const void* GetLayout() = 0;
  virtual void PrepareMidi() = 0;
  virtual void CopyFrames(uint32_t frames, const void* source, void* destination) = 0;

  // Stores the packet geometry and computes the tick window into which
  // every measured frame period is clamped. Always 0.
  int32_t SetFormat(int32_t framesPerPacket, int32_t quadletsPerFrame, int32_t firstWord, int32_t secondWord,
                    int32_t headerQuadlets);
  // A measured frame period (16.16 ticks) clamped into the tick window.
  int32_t ClampTicksPerFrame(int32_t ticks) const;

  uint64_t GetOwnerWord() const { return fOwnerWord; }
  int32_t FramesPerPacket() const { return fFramesPerPacket; }
  int32_t QuadletsPerFrame() const { return fQuadletsPerFrame; }
  int32_t PacketQuadlets() const { return fPacketQuadlets; }
  int32_t MaxTicksPerFrame() const { return fMaxTicksPerFrame; }
  int32_t MinTicksPerFrame() const { return fMinTicksPerFrame; }

 protected:
  uint64_t fOwnerWord = 0;
  int32_t fFramesPerPacket = 0;
  int32_t fQuadletsPerFrame = 0;
  int32_t fPacketQuadlets = 0;
  int32_t fTransportWord1 = 0;
  int32_t fTransportWord2 = 0;
  int32_t fMaxTicksPerFrame = 0;
  int32_t fMinTicksPerFrame = 0;
};
