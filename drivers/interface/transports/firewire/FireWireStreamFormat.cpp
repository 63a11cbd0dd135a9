#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

#include <cstring>

namespace firewire {

namespace {

uint32_t GetBe32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void PutBe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t QuadletsPerFrame(uint32_t slots) { return 3 * (slots / 4) + (slots % 4 <= 1 ? 1 : 3); }

StreamGeometry GeometryOf(uint32_t blocks, uint32_t multiplier) {
  StreamGeometry g{};
  g.framesPerPacket = 8 * multiplier;
  g.packetsPerPeriod = 2 * blocks / multiplier;
  g.framesPerPeriod = g.framesPerPacket * g.packetsPerPeriod;
  g.slack = g.framesPerPacket * 38 / 8;
  g.transmitCapacity = g.packetsPerPeriod * 64000 / 41895 + 1;
  g.receiveMinPackets = g.packetsPerPeriod * 64000 / 50160;
  return g;
}

uint64_t MakeTimePair(uint32_t cycleWord, uint32_t offsetTicks) {
  return (static_cast<uint64_t>(offsetTicks) << 32) | cycleWord;
}

uint64_t AdvanceTimePair(uint64_t pair, uint32_t ticks) {
  uint64_t offset = static_cast<uint64_t>(OffsetOf(pair)) + ticks;
  uint32_t cycle = CycleWordOf(pair) >> 12;
  cycle += static_cast<uint32_t>(offset / kTicksPerCycle);
  offset %= kTicksPerCycle;
  return MakeTimePair((cycle % 8000) << 12, static_cast<uint32_t>(offset));
}

uint64_t FrameTime(const uint8_t* packet, uint32_t quadletsPerFrame, uint32_t frame) {
  // A local copy of the big-endian word: the buffer stays as received.
  const uint32_t word = GetBe32(packet + 16 + frame * quadletsPerFrame * 4);
  const uint32_t cycle = word & 0x1FFF000u;
  const uint32_t delay = 3u << 12;
  const uint32_t shifted = cycle >= delay ? cycle - delay : cycle + kCycleWordWrap - delay;
  return MakeTimePair(shifted % kCycleWordWrap, (word & 0xFFF) << 16);
}

void CopyFrames(const uint8_t* payload, uint32_t quadletsPerFrame, uint32_t sampleOffset, uint32_t channels,
                uint32_t frames, uint32_t firstFrameInBlock, uint32_t* block) {
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* s = payload + f * quadletsPerFrame * 4 + sampleOffset;
    const uint32_t at = firstFrameInBlock + f;
    for (uint32_t c = 0; c < channels; ++c, s += 3) {
      uint8_t* slot = reinterpret_cast<uint8_t*>(block + c * 16 + at);
      slot[3] = s[0];
      slot[2] = s[1];
      slot[1] = s[2];
    }
  }
}

namespace {

inline void Put24(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 16);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v);
}

// Bits 22 to 45 of sample x gain: the 24-bit result at unity 0x4000.
inline uint32_t Scaled(int32_t sample, uint32_t gain) {
  return static_cast<uint32_t>((static_cast<int64_t>(sample) * gain) >> 22) & 0xFFFFFF;
}

}  // namespace

void CopyOutput(const TransmitPacket* packets, uint32_t used, uint32_t q, uint32_t frames, uint32_t channelsPerBlock,
                uint32_t offset, uint32_t channels, const int32_t* client, const OutputScaling* scaling) {
  if (!client || !packets || q == 0) return;
  const uint32_t room = (q - 1) * 4;  // payload bytes of a frame
  if (offset >= room) channels = 0;
  else if (channels > (room - offset) / 3) channels = (room - offset) / 3;
  // A client block holds channelsPerBlock channels: never read past it.
  if (channels > channelsPerBlock) channels = channelsPerBlock;
  const uint32_t s = channelsPerBlock * 16;
  const bool gain = scaling && scaling->gain;
  const bool mirror = scaling && scaling->mirror && scaling->mirrorOffset + 6 <= room &&
                      scaling->mirrorPair + 1 < channelsPerBlock;
  uint32_t frame = 0;
  for (uint32_t i = 0; i < used && frame < frames; ++i) {
    const TransmitPacket& packet = packets[i];
    for (uint32_t f = 0; f < packet.frames && frame < frames; ++f, ++frame) {
      uint8_t* payload = packet.bytes + 8 + f * q * 4 + 4;
      const int32_t* at = client + (frame / 16) * s + frame % 16;
      if (mirror) {
        Put24(payload + scaling->mirrorOffset, Scaled(at[scaling->mirrorPair * 16], scaling->mirrorGain));
        Put24(payload + scaling->mirrorOffset + 3, Scaled(at[(scaling->mirrorPair + 1) * 16], scaling->mirrorGain));
      }
      uint8_t* out = payload + offset;
      if (gain) {
        for (uint32_t c = 0; c < channels; ++c, out += 3)
          Put24(out, Scaled(at[c * 16], c < 32 ? scaling->gains[c] : 0x4000));
      } else {
        for (uint32_t c = 0; c < channels; ++c, out += 3) Put24(out, static_cast<uint32_t>(at[c * 16]) >> 8);
      }
    }
  }
}

TransmitSchedule::TransmitSchedule(uint32_t node, uint32_t n, uint32_t p, uint32_t q)
    : fNode(node & 0x3F), fN(n), fP(p), fQ(q), fTicksPerFrame(kTicksPerCycle / 6) {}

void TransmitSchedule::StartAt(uint32_t cycle) { StartAt(cycle, cycle); }

void TransmitSchedule::StartAt(uint32_t cycle, uint32_t firstPacketCycle) {
  fCounter = 0;
  fNextCycle = firstPacketCycle % 8000;
  fNextFrame = MakeTimePair((cycle % 8000) << 12, 0);
}

uint32_t TransmitSchedule::FillHeaders(TransmitPacket* packets, uint32_t capacity, uint32_t skip, int32_t adjust) {
  uint32_t toMake = fP;
  if (skip) {
    // A packet's frames span ticks per frame x n of the cycles (1 1/3
    // cycles at 48 kHz): g cycles are that many packets fewer.
    const uint64_t packetTicks = static_cast<uint64_t>(fTicksPerFrame) * fN;
    const uint64_t less = packetTicks ? uint64_t{skip} * kTicksPerCycle / packetTicks : 0;
    toMake = less < toMake ? toMake - static_cast<uint32_t>(less) : 0;
  }
  fRanOut = false;
  uint32_t i = 0;
  for (; toMake > 0; ++i) {
    if (i >= capacity) {
      fRanOut = true;  // "Ran out of packets!"
      break;
    }
    TransmitPacket& packet = packets[i];
    int32_t d = static_cast<int32_t>(CycleWordOf(fNextFrame) >> 12) - static_cast<int32_t>(fNextCycle);
    if (d > 4000) d -= 8000;
    if (d < -4000) d += 8000;
    uint32_t frames = 0;
    if (d > 0) {
      if (adjust < 0) {
        frames = 1;
        adjust = 0;
      }
    } else {
      --toMake;
      frames = fN;
      if (toMake == 0 && adjust > 0) {
        frames = fN - 1;
        adjust = 0;
      }
    }
    std::memset(packet.bytes + 8, 0, frames * fQ * 4);
    for (uint32_t f = 0; f < frames; ++f) {
      const uint32_t word = CycleWordOf(fNextFrame) | (OffsetOf(fNextFrame) >> 16);
      PutBe32(packet.bytes + 8 + f * fQ * 4, word);
      fNextFrame = AdvanceTimePair(fNextFrame, fTicksPerFrame);
    }
    fCounter = static_cast<uint8_t>(fCounter + frames);
    PutBe32(packet.bytes, (fNode << 24) | (fQ << 16) | (0x04u << 8) | fCounter);
    PutBe32(packet.bytes + 4, kCipSecondQuadlet);
    packet.quadlets = 2 + frames * fQ;
    packet.frames = frames;
    fNextCycle = (fNextCycle + 1) % 8000;
  }
  return i;
}

int64_t TimeDifference(uint64_t a, uint64_t b) {
  int64_t cycles = static_cast<int64_t>(CycleWordOf(b) >> 12) - static_cast<int64_t>(CycleWordOf(a) >> 12);
  if (cycles > 4000) cycles -= 8000;
  if (cycles < -4000) cycles += 8000;
  return cycles * kTicksPerCycle + static_cast<int64_t>(OffsetOf(b)) - static_cast<int64_t>(OffsetOf(a));
}

uint32_t MidiSchedule::Place(TransmitPacket* packets, uint32_t used, uint32_t q, uint32_t now, const uint8_t* bytes,
                             uint32_t count) {
  const uint64_t earliest = AdvanceTimePair(MakeTimePair(now & 0x1FFF000u, (now & 0xFFF) << 16), 8 * kTicksPerCycle);
  if (!fStarted || TimeDifference(fNext, earliest) > 0) fNext = earliest;
  fStarted = true;
  uint32_t placed = 0;
  uint32_t p = 0, f = 0;  // the search goes forward only: byte times only grow
  for (; placed < count; ++placed) {
    bool found = false;
    for (; p < used && !found; ++p, f = 0) {
      for (; f < packets[p].frames; ++f) {
        uint8_t* frame = packets[p].bytes + 8 + f * q * 4;
        const uint32_t word = (uint32_t{frame[0]} << 24) | (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) | frame[3];
        const uint64_t stamp = MakeTimePair(word & 0x1FFF000u, (word & 0xFFF) << 16);
        if (TimeDifference(fNext, stamp) < 0) continue;
        frame[4 + fFlag] |= 1;
        frame[4 + fData] = bytes[placed];
        found = true;
        ++f;
        break;
      }
      if (found) break;
    }
    if (!found) break;
    fNext = AdvanceTimePair(fNext, kSpacingTicks);
  }
  return placed;
}

}  // namespace firewire
