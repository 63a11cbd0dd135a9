#include "drivers/interface/transports/firewire/FireWireReceive.h"

#include <cstring>
#include <initializer_list>

#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

namespace firewire {

namespace {

uint32_t GetBe32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

const uint8_t* FrameAt(const uint8_t* packet, uint32_t q, uint32_t frame) { return packet + 16 + frame * q * 4; }

}  // namespace

uint32_t DataLength(const uint8_t* packet) {
  uint32_t header;
  std::memcpy(&header, packet + 4, 4);
  return header >> 16;
}

bool MeasurePeriod(const uint8_t* const* packets, uint32_t count, uint32_t first, uint32_t n, uint32_t q,
                   uint32_t minTicks, uint32_t maxTicks, PeriodMeasurement* out) {
  uint32_t a = first;
  while (a < count && DataLength(packets[a]) == 8) ++a;
  if (a >= count) return false;
  uint32_t b = count - 1;
  while (b > a && DataLength(packets[b]) == 8) --b;
  if (b == a) return false;
  uint32_t data = 0;
  for (uint32_t i = a; i <= b; ++i) {
    const uint32_t length = DataLength(packets[i]);
    if (length == 8) continue;
    if (length != 4 * (n * q + 2)) return false;
    ++data;
  }
  const uint32_t t0 = GetBe32(FrameAt(packets[a], q, 0));
  const uint32_t t1 = GetBe32(FrameAt(packets[b], q, n - 1));
  for (uint32_t t : {t0, t1})
    if ((t & 0x1FFF000u) >= kCycleWordWrap || (t & 0xFFF) >= 3072) return false;
  int64_t cycles = static_cast<int64_t>(t1 & 0x1FFF000u) - static_cast<int64_t>(t0 & 0x1FFF000u);
  int64_t offset = static_cast<int64_t>(t1 & 0xFFF) - static_cast<int64_t>(t0 & 0xFFF);
  if (offset < 0) {
    cycles -= 4096;
    offset += 3072;
  }
  cycles = ((cycles % kCycleWordWrap) + kCycleWordWrap) % kCycleWordWrap;
  const uint64_t span = static_cast<uint64_t>(cycles >> 12) * kTicksPerCycle + (static_cast<uint64_t>(offset) << 16);
  const uint64_t frames = static_cast<uint64_t>(data) * n;
  const uint32_t period = frames <= 1 ? 0 : static_cast<uint32_t>(span / (frames - 1));
  out->firstDataPacket = a;
  out->dataPackets = data;
  out->firstWord = t0;
  out->lastTime = MakeTimePair(t1 & 0x1FFF000u, (t1 & 0xFFF) << 16);
  out->period = period;
  out->clamped = period < minTicks ? minTicks : period > maxTicks ? maxTicks : period;
  return true;
}

ReceiveLock::ReceiveLock(uint32_t p, uint32_t f, uint32_t minPackets, uint32_t maxPackets, uint32_t nominalTicks)
    : fP(p), fF(f), fMin(minPackets), fMax(maxPackets), fEstimate(nominalTicks) {}

uint32_t ReceiveLock::RingCompleted(const PeriodMeasurement* m) {
  fSkipNow = 0;
  int64_t length = 0;
  if (m) {
    length = static_cast<int64_t>((static_cast<unsigned __int128>(m->clamped) * fF << 32) / kTicksPerCycle);
    fSurplus += static_cast<int32_t>(m->dataPackets) - static_cast<int32_t>(fP);
    const int64_t change = length > fLength ? length - fLength : fLength - length;
    fLocked = fSurplus >= 0 && fSurplus <= 2 && change < kOneCycle / 2 &&
              length >= static_cast<int64_t>(fMin) * kOneCycle && length <= static_cast<int64_t>(fMax) * kOneCycle;
  } else {
    // Not measured: unlocked, and the ring keeps its packet count (0).
    fLocked = false;
    fLength = 0;
    fSurplus = 1;
    fCarry = 0;
    fSkip = 0;
    return 0;
  }
  fLength = length;
  if (!fLocked) {
    fSurplus = 1;
    fCarry = 0;
    fSkip = 0;
  }
  if (fSkip > 0) {
    fSkipNow = fSkip;
    fSkip = 0;
    fSurplus = 1;
  }
  const int64_t want = fLength + fCarry - (static_cast<int64_t>(fSurplus - 1) << 32) / 2;
  int64_t count = (want >> 32) + 1;
  if (count > fMax) count = fMax;
  if (count < 0) count = 0;
  fCarry = want - (count << 32);
  if (m) fEstimate = fLocked ? (m->clamped + 5 * fEstimate) / 6 : m->clamped;
  return static_cast<uint32_t>(count);
}

uint32_t SerialPosition(const uint8_t* const* packets, uint32_t count, uint32_t first, uint32_t n, uint32_t q,
                        SerialDecoder* state) {
  uint32_t result = 0;
  uint32_t examined = 0;
  const uint32_t step = n == 16 ? 2 : 1;
  for (uint32_t p = first; p < count; ++p) {
    if (DataLength(packets[p]) == 8) continue;
    for (uint32_t f = 0; f < n; f += step) {
      const uint8_t control = FrameAt(packets[p], q, f)[4];
      const uint32_t bit = (control & 0x02) ? 0 : 1;
      ++examined;
      if (state->counter < 0) {
        state->counter = bit ? -33 : state->counter + 1;
      } else if (state->counter == 0) {
        if (bit) {
          state->counter = 1;
          state->bits = 0;
        }
      } else {
        state->bits = (state->bits << 1) | bit;
        if (++state->counter == 33) {
          uint32_t value = state->bits - examined - 5760063u;
          if (n == 16) value = value * 2 + ((control & 0x04) ? 0 : 1);
          result = value;
          state->counter = -33;
          state->bits = 0;
        }
      }
    }
  }
  return result;
}

uint32_t CollectMidi(const uint8_t* const* packets, uint32_t first, uint32_t count, uint32_t n, uint32_t q,
                     uint16_t offsets, uint8_t* bytes) {
  const uint32_t dataAt = offsets & 0xFF;
  const uint32_t flagAt = offsets >> 8;
  if (dataAt + 4 >= q * 4 || flagAt + 4 >= q * 4) return 0;  // outside the frame
  uint32_t got = 0;
  for (uint32_t p = first; p < first + count; ++p) {
    if (DataLength(packets[p]) == 8) continue;
    const uint8_t* last = FrameAt(packets[p], q, n - 1) + 4;
    if (!(last[flagAt] & 1) && last[dataAt] >= 0x40) continue;
    for (uint32_t f = 0; f < n; ++f) {
      const uint8_t* payload = FrameAt(packets[p], q, f) + 4;
      if (!(payload[flagAt] & 1) || payload[dataAt] == 0xFE) continue;
      if (got < kMaxMidiBytesPerCall) bytes[got++] = payload[dataAt];
    }
  }
  return got;
}

}  // namespace firewire
