// Test support for the transports: an output buffer over a plain frame
// array, the bus time of a sample at a rate, and a runner for small
// numpy/scipy scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/interface/transports/OutputBuffer.h"

namespace transport_test {

// Frames of `quadlets` 32-bit words, `framesPerPacket` to a packet; a
// packet index outside the array has no frame data.
class ArrayOutputBuffer final : public OutputBuffer {
 public:
  ArrayOutputBuffer(int32_t framesPerPacket, int32_t frames, int32_t quadletsPerFrame)
      : OutputBuffer(framesPerPacket, frames, quadletsPerFrame, 1),
        bytes(static_cast<size_t>(frames) * quadletsPerFrame * 4, 0xEE) {}
  uint8_t* FrameData(int32_t packet) override {
    const size_t offset = static_cast<size_t>(packet) * fFramesPerPacket * fQuadletsPerFrame * 4;
    if (packet < 0 || offset >= bytes.size()) return nullptr;
    return bytes.data() + offset;
  }
  // The 16-bit sample in a channel's slot.
  int16_t Sample16(int32_t frame, int32_t channel) const {
    const uint8_t* slot = bytes.data() + static_cast<size_t>(frame) * fQuadletsPerFrame * 4 + channel * 3;
    return static_cast<int16_t>((slot[0] << 8) | slot[1]);
  }
  std::vector<uint8_t> bytes;
};

// The 1394 bus time word (cycle count in bits 12 to 24, offset in 0 to 11)
// of sample n at `rate` Hz, counted from bus time 0.
uint32_t BusWordOfSample(uint64_t n, uint32_t rate);
// The sample period at `rate` in 16.16 ticks.
uint32_t SampleStep(uint32_t rate);

// Runs a python3 script (numpy and scipy available) and reads the numbers
// it prints; false when python or the modules cannot run it.
bool RunPython(const std::string& script, std::vector<double>& numbers);

}  // namespace transport_test
