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

// The receive program's lock on the interface's stream, ring by ring: the
// period length L (cycles, 32.32 fixed point) from the measured ticks per
// frame, the packet surplus (data packets received beyond P a ring), and
// the packet count of the next ring so the rings follow the interface.
class ReceiveLock {
 public:
  ReceiveLock(uint32_t packetsPerPeriod, uint32_t framesPerPeriod, uint32_t minPackets, uint32_t maxPackets,
              uint32_t nominalTicks);
  // One completed ring: `m` is null when its measurement failed. Answers
  // the packet count for the completed ring's next turn (0 after a failed
  // measurement: the ring keeps the count it had).
  uint32_t RingCompleted(const PeriodMeasurement* m);
  // Asks the next ring to drop `packets` packets (0: none).
  void RequestSkip(uint32_t packets) { fSkip = packets; }
  // The packets the priming ring is to take now (0: none), set by the
  // last RingCompleted.
  uint32_t SkipNow() const { return fSkipNow; }

  bool Locked() const { return fLocked; }
  int32_t Surplus() const { return fSurplus; }
  int64_t PeriodLength() const { return fLength; }  // 32.32 cycles
  uint32_t Estimate() const { return fEstimate; }
  static constexpr int64_t kOneCycle = int64_t{1} << 32;

 private:
  uint32_t fP, fF, fMin, fMax;
  uint32_t fEstimate;
  bool fLocked = false;
  int32_t fSurplus = 1;
  int64_t fLength = 0;
  int64_t fCarry = 0;
  uint32_t fSkip = 0;
  uint32_t fSkipNow = 0;
};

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
