// The geometry and wire format both FireWire stream directions share, and
// the transmit schedule that stamps each outgoing frame.
//
// A time pair is a 64-bit value: its low half a cycle word (cycle count
// << 12, wrapping at 32,768,000), its high half the offset into the cycle
// in 16.16 ticks (below 0x0C000000, one cycle).
#pragma once

#include <cstdint>

namespace firewire {

constexpr uint32_t kTicksPerCycle = 0x0C000000u;  // 16.16 ticks
constexpr uint32_t kCycleWordWrap = 8000u << 12;
constexpr uint32_t kCipSecondQuadlet = 0x8222FFFFu;

// Quadlets of a frame with `slots` 24-bit slots, its timestamp included.
uint32_t QuadletsPerFrame(uint32_t slots);

// The stream geometry of block count B and rate multiplier m (1, 2, 4).
struct StreamGeometry {
  uint32_t framesPerPacket;    // n = 8 m
  uint32_t packetsPerPeriod;   // P = 2 B / m
  uint32_t framesPerPeriod;    // F = n P = 16 B
  uint32_t slack;              // S = n 38 / 8
  uint32_t transmitCapacity;   // C = P 64000 / 41895 + 1 packets
  uint32_t receiveMinPackets;  // P 64000 / 50160
};
StreamGeometry GeometryOf(uint32_t blocks, uint32_t multiplier);

uint64_t MakeTimePair(uint32_t cycleWord, uint32_t offsetTicks);
inline uint32_t CycleWordOf(uint64_t pair) { return static_cast<uint32_t>(pair); }
inline uint32_t OffsetOf(uint64_t pair) { return static_cast<uint32_t>(pair >> 32); }
// Advances a time pair by 16.16 ticks, the offset carrying into the cycle.
uint64_t AdvanceTimePair(uint64_t pair, uint32_t ticks);

// The time of frame `frame` of a received packet (the bus driver's word,
// the isochronous header, the CIP quadlets, then Q-quadlet frames): its
// timestamp less the 3-cycle transfer delay, as a time pair. The packet is
// only read: the timestamps of a period are read several times over (the
// period measurement, both timecode readers), so none may be rewritten.
uint64_t FrameTime(const uint8_t* packet, uint32_t quadletsPerFrame, uint32_t frame);

// Copies `frames` received frames of one packet into a client block of 16
// frames (channel c of frame f at 32-bit index c 16 + f): each 24-bit
// big-endian sample goes into bytes 3-1 of its little-endian slot, byte 0
// left as it was.
void CopyFrames(const uint8_t* firstFramePayload, uint32_t quadletsPerFrame, uint32_t sampleOffset,
                uint32_t channels, uint32_t frames, uint32_t firstFrameInBlock, uint32_t* block);


// One packet the schedule filled: where it goes and what it carries.
struct TransmitPacket {
  uint8_t* bytes;      // n Q + 2 quadlets, the CIP header first
  uint32_t quadlets;   // what the fill put into it (2 for an empty packet)
  uint32_t frames;
};

// How the client's output samples become 24-bit slots: their top three
// bytes, or bits 22-45 of the sample times a gain (0x4000 unity) per
// channel; a mirrored pair first writes channels k and k + 1 times a
// common gain at another payload byte.
struct OutputScaling {
  bool mirror = false;
  uint32_t mirrorPair = 0;
  uint32_t mirrorOffset = 0;
  uint32_t mirrorGain = 0;
  bool gain = false;
  uint32_t gains[32] = {};
};

// The client's period (blocks of 16 frames, channel c of frame f at 32-bit
// index c 16 + f of a block of `channelsPerBlock` channels) into the frames
// of `used` packets, in order: `channels` 24-bit big-endian slots from
// payload byte `offset`. At most `frames` frames are taken; frames beyond
// them keep their zeros.
void CopyOutput(const TransmitPacket* packets, uint32_t used, uint32_t quadletsPerFrame, uint32_t frames,
                uint32_t channelsPerBlock, uint32_t offset, uint32_t channels, const int32_t* client,
                const OutputScaling* scaling);

// The frame schedule of the transmit stream: which of the cycles to come
// carry frames, each frame stamped with the time it is presented.
class TransmitSchedule {
 public:
  TransmitSchedule(uint32_t node, uint32_t framesPerPacket, uint32_t packetsPerPeriod, uint32_t quadletsPerFrame);

  // The stream starts on `cycle` (0-7999): the counter starts at 0 and
  // the first frame is presented at the start of that cycle.
  void StartAt(uint32_t cycle);
  // The same, the first packet built going out on `firstPacketCycle` (the
  // cycle after the primers), cycles before `cycle` empty.
  void StartAt(uint32_t cycle, uint32_t firstPacketCycle);
  void SetTicksPerFrame(uint32_t ticks) { fTicksPerFrame = ticks; }

  // Fills packets for the cycles from the next packet cycle on, one period
  // of data packets (fewer by `skip` cycles' worth), with the adjustment
  // `adjust` (+1 one frame fewer in the last data packet, -1 one frame more
  // in an empty packet). Answers the packets used; stops at `capacity`
  // ("Ran out of packets!").
  uint32_t FillHeaders(TransmitPacket* packets, uint32_t capacity, uint32_t skip, int32_t adjust);

  uint8_t Counter() const { return fCounter; }
  uint32_t NextPacketCycle() const { return fNextCycle; }
  uint64_t NextFrameTime() const { return fNextFrame; }
  bool RanOut() const { return fRanOut; }

 private:
  uint32_t fNode;
  uint32_t fN;
  uint32_t fP;
  uint32_t fQ;
  uint32_t fTicksPerFrame;
  uint8_t fCounter = 0;
  uint32_t fNextCycle = 0;
  uint64_t fNextFrame = 0;
  bool fRanOut = false;
};

// Signed distance b - a of two time pairs in 16.16 ticks (cycles wrapped
// into -4000 .. +4000).
int64_t TimeDifference(uint64_t a, uint64_t b);

// Where outgoing MIDI bytes go: one byte a frame (flag byte |= 1, data
// byte = the byte, both payload offsets), each byte 2 cycles and 1846
// ticks after the one before and never earlier than 8 cycles after the
// bus time now, so the interface never sees a byte it should already have
// played.
class MidiSchedule {
 public:
  static constexpr uint32_t kSpacingTicks = 2 * kTicksPerCycle + (1846u << 16);

  MidiSchedule(uint32_t flagOffset, uint32_t dataOffset) : fFlag(flagOffset), fData(dataOffset) {}

  // Places bytes into the first frame stamped at or after each byte's time
  // among `used` filled packets; a byte with no frame there ends the call.
  // `now` is the cycle-time register (cycle count bits 12-24, offset 0-11).
  // Answers the bytes placed.
  uint32_t Place(TransmitPacket* packets, uint32_t used, uint32_t quadletsPerFrame, uint32_t now,
                 const uint8_t* bytes, uint32_t count);
  uint64_t NextTime() const { return fNext; }

 private:
  uint32_t fFlag;
  uint32_t fData;
  bool fStarted = false;
  uint64_t fNext = 0;
};

}  // namespace firewire
