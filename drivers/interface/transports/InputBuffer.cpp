#include "drivers/interface/transports/InputBuffer.h"

#include "drivers/interface/transports/StreamUnits.h"

int32_t InputBuffer::SetFormat(int32_t framesPerPacket, int32_t quadletsPerFrame, int32_t firstWord,
                               int32_t secondWord, int32_t headerQuadlets) {
  fFramesPerPacket = framesPerPacket;
  fQuadletsPerFrame = quadletsPerFrame;
  fTransportWord1 = firstWord;
  fTransportWord2 = secondWord;
  fPacketQuadlets = headerQuadlets + framesPerPacket * quadletsPerFrame;
  const TickWindow window = ComputeTickWindow(framesPerPacket);
  fMaxTicksPerFrame = window.maxTicksPerFrame;
  fMinTicksPerFrame = window.minTicksPerFrame;
  return 0;
}

int32_t InputBuffer::ClampTicksPerFrame(int32_t ticks) const {
  return TickWindow{fMaxTicksPerFrame, fMinTicksPerFrame}.Clamp(ticks);
}
