#include "drivers/interface/transports/OutputProgram.h"

#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/transports/StreamUnits.h"

OutputProgram::OutputProgram(BufferPool* pool, int32_t framesPerPacket, IOManager* engine, void* clientWord)
    : fEngine(engine), fClientWord(clientWord), fFramesPerPacket(framesPerPacket) {
  if (pool) fScratch = static_cast<uint8_t*>(pool->Allocate(8, 16, 4096));
  const TickWindow window = ComputeTickWindow(framesPerPacket);
  fMaxTicksPerFrame = window.maxTicksPerFrame;
  fMinTicksPerFrame = window.minTicksPerFrame;
}

int32_t OutputProgram::ClampTicksPerFrame(int32_t ticks) const {
  return TickWindow{fMaxTicksPerFrame, fMinTicksPerFrame}.Clamp(ticks);
}
