// The transmit side's packet program of a stream engine. The transports
// derive their programs from it.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class BufferPool;
class IOManager;

class OutputProgram : public PoolObject {
 public:
  // The scratch record comes from the engine's pool (null when the pool is
  // short or absent); the tick window follows the frames per packet.
  OutputProgram(BufferPool* pool, int32_t framesPerPacket, IOManager* engine, void* clientWord);
  OutputProgram(const OutputProgram&) = delete;
  OutputProgram& operator=(const OutputProgram&) = delete;
  virtual ~OutputProgram() = default;

  virtual void AttachPrimers() {}
  virtual void AttachCurrent() {}
  virtual void CopyOutput(const int32_t* clientArea) = 0;
  virtual uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) = 0;

  // A frame period (16.16 ticks) clamped into the tick window.
  int32_t ClampTicksPerFrame(int32_t ticks) const;

  IOManager* Engine() const { return fEngine; }
  void* ClientWord() const { return fClientWord; }
  uint8_t* Scratch() const { return fScratch; }
  int32_t MaxTicksPerFrame() const { return fMaxTicksPerFrame; }
  int32_t MinTicksPerFrame() const { return fMinTicksPerFrame; }
  int32_t FramesPerPacket() const { return fFramesPerPacket; }

 protected:
  IOManager* fEngine;
  void* fClientWord;
  // 8 bytes the device can reach by DMA.
  uint8_t* fScratch = nullptr;
  bool fFlag = false;
  int32_t fMaxTicksPerFrame = 0;
  int32_t fMinTicksPerFrame = 0;
  uint64_t fWord1 = 0;
  int32_t fTuning1 = 8192;
  // 1846 ticks in 16.16 form.
  int32_t fTuning2 = 0x07360000;
  int32_t fFramesPerPacket;
  uint64_t fWord2 = 0;
};
