// Reading a completed ring of received FireWire packets: the frame period
// measured from the first and last frames' timestamps, and the interface's
// serial sample position carried one bit per frame. Packets are as the bus
// leaves them (the controller's word, the isochronous header in host order
// with the data length in its high half, the CIP quadlets, the frames) and
// are only read.
#pragma once

#include <cstdint>

namespace firewire {

// The data length of a received packet (8: CIP quadlets only, no frames).
uint32_t DataLength(const uint8_t* packet);

struct PeriodMeasurement {
  uint32_t firstDataPacket = 0;
  uint32_t dataPackets = 0;
  uint32_t firstWord = 0;     // frame 0's timestamp of the first data packet (host order)
  uint64_t lastTime = 0;      // the last frame's time pair {cycle part, offset << 16}
  uint32_t period = 0;        // 16.16 ticks per frame, unclamped
  uint32_t clamped = 0;       // the period inside [minTicks, maxTicks]
};

// Measures ring `packets` (count of them) from packet `first` on; false
// (and `out` untouched) when the ring holds no two data packets, a packet
// has an unexpected length or a timestamp is out of range.
bool MeasurePeriod(const uint8_t* const* packets, uint32_t count, uint32_t first, uint32_t framesPerPacket,
                   uint32_t quadletsPerFrame, uint32_t minTicks, uint32_t maxTicks, PeriodMeasurement* out);

// The serial decoder's state, carried from call to call.
struct SerialDecoder {
  int32_t counter = -33;
  uint32_t bits = 0;
};

// Runs the serial decoder over the frames of packets [first, count): the
// bit of a frame is the inverse of bit 1 of its payload byte 0 (with 16
// frames a packet only the even frames count, the result then doubled and
// 1 added when bit 2 of that byte is clear). 33 zero bits, a 1 start bit,
// then 32 bits, most significant first, make a position: the value less
// the frames examined so far in this call less 5,760,063. Answers the last
// position completed in the call, or 0.
uint32_t SerialPosition(const uint8_t* const* packets, uint32_t count, uint32_t first, uint32_t framesPerPacket,
                        uint32_t quadletsPerFrame, SerialDecoder* state);

// The MIDI bytes of packets [first, first + count): every frame whose flag
// byte has bit 0 set carries one in its data byte. The offsets come from
// the model's 16-bit word (data offset in the low byte, flag offset in the
// high byte, both into the frame payload). Active sensing (0xFE) is never
// forwarded; a packet whose last frame has no flag and a data byte of 0x40
// or more is not MIDI at all. At most 32 bytes a call; answers how many.
constexpr uint32_t kMaxMidiBytesPerCall = 32;
uint32_t CollectMidi(const uint8_t* const* packets, uint32_t first, uint32_t count, uint32_t framesPerPacket,
                     uint32_t quadletsPerFrame, uint16_t offsets, uint8_t* bytes);

}  // namespace firewire
