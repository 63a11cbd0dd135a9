// The FireWire stream geometry and wire format: the frame time read from a
// received packet (which must never change the packet), the copy of
// received samples into client slots, and the transmit schedule's packets
// as the simulated unit hears them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "hardware/firewire/UnitStreams.h"

namespace {

using firewire::TransmitPacket;
using firewire::TransmitSchedule;

TEST(FireWireStreamFormatTest, GeometryFollowsBlocksAndMultiplier) {
  const struct {
    uint32_t blocks, m, n, p, f, slack, capacity, minPackets;
  } cases[] = {
      {16, 1, 8, 32, 256, 38, 49, 40},
      {16, 2, 16, 16, 256, 76, 25, 20},
      {16, 4, 32, 8, 256, 152, 13, 10},
      {2, 1, 8, 4, 32, 38, 7, 5},
  };
  for (const auto& c : cases) {
    const auto g = firewire::GeometryOf(c.blocks, c.m);
    EXPECT_EQ(g.framesPerPacket, c.n);
    EXPECT_EQ(g.packetsPerPeriod, c.p);
    EXPECT_EQ(g.framesPerPeriod, c.f);
    EXPECT_EQ(g.slack, c.slack);
    EXPECT_EQ(g.transmitCapacity, c.capacity) << c.blocks << "x" << c.m;
    EXPECT_EQ(g.receiveMinPackets, c.minPackets);
  }
  EXPECT_EQ(firewire::QuadletsPerFrame(18), hardware::UnitStreams::QuadletsPerFrame(18));
}

// A received packet as the bus leaves it: controller word, isochronous
// header, CIP header, then frames.
std::vector<uint8_t> Received(uint32_t q, const std::vector<uint32_t>& stamps) {
  std::vector<uint8_t> p(16 + stamps.size() * q * 4, 0);
  for (size_t k = 0; k < stamps.size(); ++k) {
    uint8_t* f = p.data() + 16 + k * q * 4;
    f[0] = stamps[k] >> 24, f[1] = stamps[k] >> 16, f[2] = stamps[k] >> 8, f[3] = stamps[k];
  }
  return p;
}

TEST(FireWireStreamFormatTest, FrameTimeTakesOffTheTransferDelayAndLeavesThePacketAsItCame) {
  const uint32_t q = 4;
  // cycle 100 offset 0x123; cycle 1 wraps back to 7998; cycle 7999 offset 3071.
  auto packet = Received(q, {(100u << 12) | 0x123, (1u << 12) | 5, (7999u << 12) | 3071});
  const auto before = packet;
  const struct {
    uint32_t frame, cycle, offset;
  } cases[] = {{0, 97, 0x123}, {1, 7998, 5}, {2, 7996, 3071}};
  for (const auto& c : cases) {
    const uint64_t first = firewire::FrameTime(packet.data(), q, c.frame);
    const uint64_t second = firewire::FrameTime(packet.data(), q, c.frame);
    EXPECT_EQ(first, second) << "a second read of frame " << c.frame;
    EXPECT_EQ(firewire::CycleWordOf(first), c.cycle << 12);
    EXPECT_EQ(firewire::OffsetOf(first), c.offset << 16);
  }
  EXPECT_EQ(packet, before) << "the receive buffer was written";
}

TEST(FireWireStreamFormatTest, CopyFramesPutsEachSampleInBytesThreeToOneAndLeavesByteZero) {
  const uint32_t q = 4, channels = 4;  // 4 slots of 24 bits after the timestamp
  std::vector<uint8_t> payload(8 * q * 4, 0);
  for (uint32_t f = 0; f < 8; ++f)
    for (uint32_t c = 0; c < channels; ++c) {
      uint8_t* s = payload.data() + f * q * 4 + 3 * c;
      s[0] = static_cast<uint8_t>(0x10 + c), s[1] = static_cast<uint8_t>(f), s[2] = 0xA5;
    }
  std::vector<uint32_t> block(channels * 16, 0x000000EEu);
  firewire::CopyFrames(payload.data(), q, 0, channels, 8, 8, block.data());
  for (uint32_t c = 0; c < channels; ++c)
    for (uint32_t f = 0; f < 16; ++f) {
      const uint32_t v = block[c * 16 + f];
      if (f < 8) {
        EXPECT_EQ(v, 0x000000EEu) << "the first half-block is not this packet's";
      } else {
        EXPECT_EQ(v, ((0x10u + c) << 24) | ((f - 8) << 16) | (0xA5u << 8) | 0xEE) << c << "," << f;
      }
    }
}

// Periods of the schedule, each packet heard by the unit in its own cycle.
struct Sent {
  uint32_t frames = 0, dataPackets = 0, packets = 0;
  bool counterKept = true;
};

Sent Transmit(TransmitSchedule& schedule, hardware::UnitStreams& unit, uint32_t q, uint32_t capacity,
             int64_t* cycle, uint32_t periods, const std::vector<int32_t>& adjusts,
             std::vector<std::vector<uint32_t>>* framesPerPacket = nullptr) {
  Sent run;
  std::vector<std::vector<uint8_t>> buffers(capacity, std::vector<uint8_t>((8 * 4 + 2) * q * 4 + 64));
  std::vector<TransmitPacket> packets(capacity);
  for (uint32_t i = 0; i < capacity; ++i) packets[i].bytes = buffers[i].data();
  uint8_t counter = schedule.Counter();
  for (uint32_t p = 0; p < periods; ++p) {
    const int32_t a = p < adjusts.size() ? adjusts[p] : 0;
    const uint32_t used = schedule.FillHeaders(packets.data(), capacity, 0, a);
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < used; ++i) {
      const TransmitPacket& t = packets[i];
      counter = static_cast<uint8_t>(counter + t.frames);
      run.counterKept = run.counterKept && t.bytes[3] == counter;
      unit.Hear((*cycle)++, t.bytes, t.quadlets * 4);
      run.frames += t.frames;
      run.dataPackets += t.frames ? 1 : 0;
      ++run.packets;
      counts.push_back(t.frames);
    }
    if (framesPerPacket) framesPerPacket->push_back(counts);
  }
  return run;
}

hardware::StreamLayout Layout() { return hardware::StreamLayout{10, 6, 8, 10, 6, 8}; }

TEST(FireWireStreamFormatTest, ScheduledPacketsReachTheUnitOnTimeWithTheirCounter) {
  const struct {
    uint32_t rate, m;
  } cases[] = {{48000, 1}, {44100, 1}, {96000, 2}, {192000, 4}};
  for (const auto& c : cases) {
    const auto g = firewire::GeometryOf(16, c.m);
    const uint32_t q = firewire::QuadletsPerFrame(10);
    TransmitSchedule schedule(0, g.framesPerPacket, g.packetsPerPeriod, q);
    schedule.SetTicksPerFrame(static_cast<uint32_t>(uint64_t{firewire::kTicksPerCycle} * 8000 / c.rate));
    hardware::UnitStreams unit(1, Layout(), c.rate, g.framesPerPacket, 0);
    int64_t cycle = 16000 + 7990;  // the schedule's cycle 7990, just before the wrap
    unit.Start(cycle);
    schedule.StartAt(7990);
    const Sent run = Transmit(schedule, unit, q, g.transmitCapacity, &cycle, 40, {});
    EXPECT_EQ(run.frames, 40 * g.framesPerPeriod);
    EXPECT_TRUE(run.counterKept);
    EXPECT_FALSE(schedule.RanOut());
    EXPECT_EQ(unit.LateFrames(), 0u) << c.rate;
    EXPECT_EQ(unit.MissingFrames(), 0u) << c.rate;
    EXPECT_EQ(unit.Capture(0).size(), run.frames);
    const double share = static_cast<double>(run.dataPackets) / run.packets;
    const double expected = c.rate / 8000.0 / g.framesPerPacket;
    EXPECT_NEAR(share, expected, 0.01) << c.rate;
  }
}

TEST(FireWireStreamFormatTest, FrameAdjustmentsTakeOrAddOneFrameAPeriod) {
  const auto g = firewire::GeometryOf(16, 1);
  const uint32_t q = firewire::QuadletsPerFrame(10);
  // +1 in each of two periods: the last data packet of each carries n - 1.
  {
    TransmitSchedule schedule(0, 8, g.packetsPerPeriod, q);
    hardware::UnitStreams unit(1, Layout(), 48000, 8, 0);
    int64_t cycle = 500;
    unit.Start(cycle);
    schedule.StartAt(500);
    std::vector<std::vector<uint32_t>> counts;
    const Sent run = Transmit(schedule, unit, q, g.transmitCapacity, &cycle, 3, {1, 1, 0}, &counts);
    EXPECT_EQ(run.frames, 3 * g.framesPerPeriod - 2);
    EXPECT_TRUE(run.counterKept);
    for (int p = 0; p < 2; ++p) {
      uint32_t last = 0;
      for (uint32_t f : counts[p])
        if (f) last = f;
      EXPECT_EQ(last, 7u) << p;
    }
    EXPECT_EQ(unit.MissingFrames(), 0u);
  }
  // -1: one empty packet of the period carries a single frame.
  {
    TransmitSchedule schedule(0, 8, g.packetsPerPeriod, q);
    hardware::UnitStreams unit(1, Layout(), 48000, 8, 0);
    int64_t cycle = 500;
    unit.Start(cycle);
    schedule.StartAt(500);
    std::vector<std::vector<uint32_t>> counts;
    const Sent run = Transmit(schedule, unit, q, g.transmitCapacity, &cycle, 2, {-1}, &counts);
    EXPECT_EQ(run.frames, 2 * g.framesPerPeriod + 1);
    int singles = 0;
    for (uint32_t f : counts[0]) singles += f == 1;
    EXPECT_EQ(singles, 1);
    EXPECT_TRUE(run.counterKept);
  }
}

TEST(FireWireStreamFormatTest, AGroupWithTooFewPacketsStopsFilling) {
  const uint32_t q = firewire::QuadletsPerFrame(10);
  TransmitSchedule schedule(0, 8, 32, q);
  schedule.StartAt(0);
  std::vector<std::vector<uint8_t>> buffers(10, std::vector<uint8_t>(8 * q * 4 + 8));
  std::vector<TransmitPacket> packets(10);
  for (int i = 0; i < 10; ++i) packets[i].bytes = buffers[i].data();
  EXPECT_EQ(schedule.FillHeaders(packets.data(), 10, 0, 0), 10u);
  EXPECT_TRUE(schedule.RanOut());
}

TEST(FireWireStreamFormatTest, MidiBytesGoEightCyclesAheadAndTwoCyclesAnd1846TicksApart) {
  const auto g = firewire::GeometryOf(16, 1);
  const uint32_t q = firewire::QuadletsPerFrame(10);
  TransmitSchedule schedule(0, 8, g.packetsPerPeriod, q);
  schedule.StartAt(7995);  // the period runs across the cycle wrap
  std::vector<std::vector<uint8_t>> buffers(g.transmitCapacity, std::vector<uint8_t>((8 * q + 2) * 4));
  std::vector<TransmitPacket> packets(g.transmitCapacity);
  for (uint32_t i = 0; i < g.transmitCapacity; ++i) packets[i].bytes = buffers[i].data();
  const uint32_t used = schedule.FillHeaders(packets.data(), g.transmitCapacity, 0, 0);
  firewire::MidiSchedule midi(4, 3);  // flag at payload byte 4, data at 3
  const uint32_t now = (7993u << 12) | 3000;  // the bus time now, two cycles before the group
  std::vector<uint8_t> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x80 + i);
  const uint32_t placed = midi.Place(packets.data(), used, q, now, bytes.data(), 40);
  EXPECT_GE(placed, 12u);
  EXPECT_LT(placed, 40u) << "the bytes beyond the group's frames are not placed";
  const uint64_t earliest = firewire::AdvanceTimePair(firewire::MakeTimePair(7993u << 12, 3000u << 16), 8 * firewire::kTicksPerCycle);
  std::vector<uint64_t> stamps;
  std::vector<uint8_t> found;
  for (uint32_t p = 0; p < used; ++p)
    for (uint32_t f = 0; f < packets[p].frames; ++f) {
      const uint8_t* frame = packets[p].bytes + 8 + f * q * 4;
      if (!(frame[4 + 4] & 1)) continue;
      const uint32_t word = (uint32_t{frame[0]} << 24) | (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) | frame[3];
      stamps.push_back(firewire::MakeTimePair(word & 0x1FFF000u, (word & 0xFFF) << 16));
      found.push_back(frame[4 + 3]);
    }
  ASSERT_EQ(found.size(), placed);
  const int64_t framePeriod = firewire::kTicksPerCycle / 6;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i], bytes[i]);
    EXPECT_GE(firewire::TimeDifference(earliest, stamps[i]), 0) << "byte " << i << " too early";
    if (i > 0) {
      const int64_t gap = firewire::TimeDifference(stamps[i - 1], stamps[i]);
      EXPECT_NEAR(gap, static_cast<double>(firewire::MidiSchedule::kSpacingTicks), framePeriod) << i;
    }
  }
  // The first byte went at the earliest time, each further one a spacing on.
  EXPECT_EQ(firewire::TimeDifference(earliest, midi.NextTime()),
            static_cast<int64_t>(placed) * firewire::MidiSchedule::kSpacingTicks);
}

}  // namespace
