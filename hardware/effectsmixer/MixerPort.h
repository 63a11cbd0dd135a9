// What the effects mixer needs of the unit it sits in, whatever bus carries
// its messages: the unit's registers (by their offset from the register
// base, 0x0B14 for the configuration word), a way to send one status block
// to the host, and where the mixer's bytes ride in the frames the unit
// talks. The unit hands the mixer what arrives for it (message packets,
// writes of the registers it watches, the frames it talks and hears).
#pragma once

#include <cstdint>

namespace hardware {

class MixerPort {
 public:
  // Where the mixer writes into a talked frame (byte offsets from the
  // start of what the unit hands it).
  struct FrameFormat {
    // The byte of the meter stream.
    uint32_t messageByte = 2;
    // The two 3-byte analysis samples.
    uint32_t meterOffset = 54;
    // Whether byte 0 gets bit 3 to mark the frame as a device packet (the
    // FireWire frames, whose byte 0 tells the host what the frame carries).
    bool markDevicePacket = true;
  };

  virtual ~MixerPort() = default;
  virtual uint32_t Register(uint32_t offset) const = 0;
  virtual void SetRegister(uint32_t offset, uint32_t value) = 0;
  // One status block (4 to 248 bytes) to the host.
  virtual void SendStatusBlock(const uint8_t* bytes, uint32_t length) = 0;
  // How many status blocks the mixer sends at once to catch up after the
  // clock moved on by more than one interval. A unit whose blocks land in
  // a small ring of host memory sends fewer than the ring holds, so a
  // host that drains it between bursts never finds a slot overwritten.
  virtual int MostBlocksAtOnce() const { return 16; }
};

}  // namespace hardware
