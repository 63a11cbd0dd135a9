// Reading received rings: the frame period measured from packets the
// simulated unit sent on its drifting clock, the rings that give no
// measurement, and the serial sample position.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/transports/firewire/FireWireReceive.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "hardware/firewire/UnitStreams.h"

namespace {

// A packet as the bus leaves it in a listening descriptor.
std::vector<uint8_t> AsReceived(const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> r(8 + packet.size());
  const uint32_t header = static_cast<uint32_t>(packet.size()) << 16;
  std::memcpy(r.data() + 4, &header, 4);
  std::memcpy(r.data() + 8, packet.data(), packet.size());
  return r;
}

struct Ring {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<const uint8_t*> pointers;
  void Add(std::vector<uint8_t> p) { packets.push_back(std::move(p)); }
  const uint8_t* const* Pointers() {
    pointers.clear();
    for (auto& p : packets) pointers.push_back(p.data());
    return pointers.data();
  }
};

const hardware::StreamLayout kLayout{10, 6, 8, 10, 6, 8};

TEST(FireWireReceiveTest, MeasuredPeriodFollowsTheUnitsDriftedClock) {
  const uint32_t q = firewire::QuadletsPerFrame(10);
  for (double ppm : {100.0, 0.0, -100.0}) {
    hardware::UnitStreams unit(1, kLayout, 48000, 8, ppm);
    unit.Start(7950);  // the ring runs across the cycle wrap
    Ring ring;
    for (int64_t c = 7950; c < 7950 + 50; ++c) ring.Add(AsReceived(unit.PacketAt(c)));
    firewire::PeriodMeasurement m;
    ASSERT_TRUE(firewire::MeasurePeriod(ring.Pointers(), 50, 0, 8, q, 0, 0xFFFFFFFFu, &m)) << ppm;
    const double expected = 0x0C000000 * 8000.0 / (48000 * (1 + ppm / 1e6));
    EXPECT_NEAR(m.period, expected, 300) << ppm;
    EXPECT_NEAR(m.dataPackets, 50 * 0.75, 2);  // the first packet waits for 8 frames
    EXPECT_EQ(firewire::DataLength(ring.packets[m.firstDataPacket].data()), 4 * (8 * q + 2));
  }
}

TEST(FireWireReceiveTest, RingsWithoutTwoDataPacketsOrWithAStrangeLengthGiveNoMeasurement) {
  const uint32_t q = firewire::QuadletsPerFrame(10);
  hardware::UnitStreams unit(1, kLayout, 48000, 8, 0);
  unit.Start(0);
  std::vector<std::vector<uint8_t>> data, empty;
  for (int64_t c = 0; data.size() < 3 || empty.size() < 4; ++c) {
    auto p = AsReceived(unit.PacketAt(c));
    (firewire::DataLength(p.data()) == 8 ? empty : data).push_back(p);
  }
  firewire::PeriodMeasurement m;
  m.period = 1234;
  Ring cipOnly;
  for (auto& p : empty) cipOnly.Add(p);
  EXPECT_FALSE(firewire::MeasurePeriod(cipOnly.Pointers(), 4, 0, 8, q, 0, ~0u, &m));
  Ring one;
  one.Add(empty[0]), one.Add(data[0]), one.Add(empty[1]);
  EXPECT_FALSE(firewire::MeasurePeriod(one.Pointers(), 3, 0, 8, q, 0, ~0u, &m));
  Ring strange;
  strange.Add(data[0]), strange.Add(data[1]), strange.Add(data[2]);
  const uint32_t shorter = (4 * (8 * q + 2) - 4) << 16;
  std::memcpy(strange.packets[1].data() + 4, &shorter, 4);
  EXPECT_FALSE(firewire::MeasurePeriod(strange.Pointers(), 3, 0, 8, q, 0, ~0u, &m));
  EXPECT_EQ(m.period, 1234u) << "a failed measurement leaves the result alone";
  // CIP-only packets at both ends are stepped over; the window clamps.
  Ring framed;
  framed.Add(empty[0]), framed.Add(data[0]), framed.Add(empty[1]), framed.Add(data[1]), framed.Add(empty[2]);
  ASSERT_TRUE(firewire::MeasurePeriod(framed.Pointers(), 5, 0, 8, q, 0, ~0u, &m));
  EXPECT_EQ(m.firstDataPacket, 1u);
  EXPECT_EQ(m.dataPackets, 2u);
  EXPECT_NEAR(m.period, 0x0C000000 / 6, 65536 / 15 + 1);
  ASSERT_TRUE(firewire::MeasurePeriod(framed.Pointers(), 5, 0, 8, q, 0x0C000000 / 5, ~0u, &m));
  EXPECT_EQ(m.clamped, 0x0C000000u / 5);
}

// Packets of n frames whose control byte carries `bits` (one a frame).
Ring SerialRing(const std::vector<int>& bits, uint32_t n, uint32_t q) {
  Ring ring;
  const size_t packets = (bits.size() + n - 1) / n;
  for (size_t p = 0; p < packets; ++p) {
    std::vector<uint8_t> packet(8 + n * q * 4, 0);
    packet[1] = static_cast<uint8_t>(q);
    for (uint32_t f = 0; f < n; ++f) {
      const size_t i = p * n + f;
      const int bit = i < bits.size() ? bits[i] : 0;
      packet[8 + f * q * 4 + 4] = bit ? 0x00 : 0x02;  // the bit is the inverse of bit 1
    }
    ring.Add(AsReceived(packet));
  }
  return ring;
}

TEST(FireWireReceiveTest, SerialPositionNeedsThirtyThreeZerosAStartBitAndThirtyTwoBits) {
  const uint32_t q = firewire::QuadletsPerFrame(10);
  const uint32_t value = 0x12345678;
  auto word = [&](std::vector<int>* bits) {
    for (int b = 31; b >= 0; --b) bits->push_back((value >> b) & 1);
  };
  {
    std::vector<int> bits(33, 0);
    bits.push_back(1);
    word(&bits);
    Ring ring = SerialRing(bits, 8, q);
    firewire::SerialDecoder state;
    const uint32_t got = firewire::SerialPosition(ring.Pointers(), ring.packets.size(), 0, 8, q, &state);
    EXPECT_EQ(got, value - 66 - 5760063u);
  }
  {
    // 32 zeros only: the start bit is taken as a restart, nothing completes.
    std::vector<int> bits(32, 0);
    bits.push_back(1);
    word(&bits);
    Ring ring = SerialRing(bits, 8, q);
    firewire::SerialDecoder state;
    EXPECT_EQ(firewire::SerialPosition(ring.Pointers(), ring.packets.size(), 0, 8, q, &state), 0u);
  }
  {
    // The state carries over: the word split across two calls.
    std::vector<int> bits(33, 0);
    bits.push_back(1);
    word(&bits);
    bits.resize(72, 0);
    Ring ring = SerialRing(bits, 8, q);
    firewire::SerialDecoder state;
    EXPECT_EQ(firewire::SerialPosition(ring.Pointers(), 5, 0, 8, q, &state), 0u);  // 40 frames
    EXPECT_EQ(firewire::SerialPosition(ring.Pointers(), 9, 5, 8, q, &state), value - 26 - 5760063u);
  }
}

// Packets with MIDI bytes at the payload offsets of a model word; byte
// `i` of `midi` goes into frame i (0 = no byte in that frame).
Ring MidiRing(const std::vector<int>& midi, uint32_t n, uint32_t q, uint16_t offsets) {
  Ring ring;
  for (size_t p = 0; p * n < midi.size(); ++p) {
    std::vector<uint8_t> packet(8 + n * q * 4, 0);
    for (uint32_t f = 0; f < n && p * n + f < midi.size(); ++f) {
      uint8_t* payload = packet.data() + 8 + f * q * 4 + 4;
      const int byte = midi[p * n + f];
      if (byte < 0) continue;
      payload[offsets >> 8] |= 1;
      payload[offsets & 0xFF] = static_cast<uint8_t>(byte);
    }
    ring.Add(AsReceived(packet));
  }
  return ring;
}

TEST(FireWireReceiveTest, MidiBytesComeFromTheModelsOffsetsWithoutActiveSensingAtMostThirtyTwo) {
  const uint32_t q = firewire::QuadletsPerFrame(10);
  uint8_t out[64];
  for (uint16_t word : {uint16_t{2}, uint16_t{1027}}) {
    std::vector<int> midi(16, -1);
    midi[0] = 0x90, midi[1] = 0xFE, midi[2] = 0x3C, midi[9] = 0x7F;
    Ring ring = MidiRing(midi, 8, q, word);
    const uint32_t got = firewire::CollectMidi(ring.Pointers(), 0, 2, 8, q, word, out);
    ASSERT_EQ(got, 3u) << word;
    EXPECT_EQ(out[0], 0x90);
    EXPECT_EQ(out[1], 0x3C);
    EXPECT_EQ(out[2], 0x7F);
    // Read with the other model's offsets the same packets carry nothing.
    EXPECT_EQ(firewire::CollectMidi(ring.Pointers(), 0, 2, 8, q, word == 2 ? 1027 : 2, out), 0u);
  }
  std::vector<int> many(48, 0x41);
  Ring full = MidiRing(many, 8, q, 1027);
  EXPECT_EQ(firewire::CollectMidi(full.Pointers(), 0, 6, 8, q, 1027, out), 32u);
  // A packet whose last frame has no flag and a data byte of 0x40 or more
  // is not read for MIDI.
  std::vector<int> odd(8, -1);
  odd[0] = 0x90;
  Ring notMidi = MidiRing(odd, 8, q, 2);
  notMidi.packets[0][16 + 7 * q * 4 + 4 + 2] = 0x55;
  EXPECT_EQ(firewire::CollectMidi(notMidi.Pointers(), 0, 1, 8, q, 2, out), 0u);
}

// A ring measured at `ticks` per frame with `data` data packets.
firewire::PeriodMeasurement Ring48(uint32_t ticks, uint32_t data) {
  firewire::PeriodMeasurement m;
  m.period = m.clamped = ticks;
  m.dataPackets = data;
  return m;
}

TEST(FireWireReceiveTest, TheLockHoldsForASurplusOfZeroToTwoAndAPeriodWithinHalfACycle) {
  const auto g = firewire::GeometryOf(16, 1);  // P 32, F 256, 40 to 49 packets a ring
  const uint32_t ticks = 0x0C000000 / 6;       // 48 kHz: L = 42.67 cycles
  auto locked = [&] {
    firewire::ReceiveLock lock(32, 256, 40, g.transmitCapacity, ticks);
    auto m = Ring48(ticks, 32);
    lock.RingCompleted(&m);
    lock.RingCompleted(&m);
    return lock;
  };
  {
    firewire::ReceiveLock lock = locked();
    EXPECT_TRUE(lock.Locked());
    EXPECT_EQ(lock.Surplus(), 1);
  }
  const struct {
    int32_t extra;
    bool stays;
  } surplus[] = {{-1, true}, {-2, false}, {1, true}, {2, false}};  // surplus 0, -1, 2, 3
  for (const auto& c : surplus) {
    firewire::ReceiveLock lock = locked();
    auto m = Ring48(ticks, static_cast<uint32_t>(32 + c.extra));
    lock.RingCompleted(&m);
    EXPECT_EQ(lock.Locked(), c.stays) << c.extra;
    if (!c.stays) {
      EXPECT_EQ(lock.Surplus(), 1);
    }
  }
  // Half a cycle in L is 1/512 cycle a frame: 0x60000 ticks.
  const struct {
    uint32_t delta;
    bool stays;
  } change[] = {{0x60000, false}, {0x5FFF0, true}};
  for (const auto& c : change) {
    firewire::ReceiveLock lock = locked();
    auto m = Ring48(ticks + c.delta, 32);
    lock.RingCompleted(&m);
    EXPECT_EQ(lock.Locked(), c.stays) << std::hex << c.delta;
  }
  // A failed measurement unlocks; a period outside Pmin..Pmax never locks.
  {
    firewire::ReceiveLock lock = locked();
    lock.RingCompleted(nullptr);
    EXPECT_FALSE(lock.Locked());
    auto slow = Ring48(0x0C000000 / 4, 32);  // L = 64 cycles
    firewire::ReceiveLock other(32, 256, 40, g.transmitCapacity, ticks);
    other.RingCompleted(&slow);
    other.RingCompleted(&slow);
    EXPECT_FALSE(other.Locked());
  }
}

TEST(FireWireReceiveTest, RingCountsFollowThePeriodLengthAndASkipGoesToThePrimingRing) {
  const uint32_t ticks = 0x0C000000 / 6;
  firewire::ReceiveLock lock(32, 256, 40, 49, ticks);
  auto m = Ring48(ticks, 32);
  lock.RingCompleted(&m);
  // Locked with surplus 1 the rings take 42 or 43 packets, 42.67 on average.
  uint64_t total = 0;
  for (int i = 0; i < 300; ++i) {
    const uint32_t count = lock.RingCompleted(&m);
    EXPECT_TRUE(count == 42 || count == 43) << count;
    total += count;
  }
  EXPECT_NEAR(total / 300.0, 256.0 / 6, 0.01);
  EXPECT_TRUE(lock.Locked());
  lock.RequestSkip(3);
  lock.RingCompleted(&m);
  EXPECT_EQ(lock.SkipNow(), 3u);
  EXPECT_EQ(lock.Surplus(), 1);
  lock.RingCompleted(&m);
  EXPECT_EQ(lock.SkipNow(), 0u);
  EXPECT_EQ(lock.Estimate(), ticks);
}

}  // namespace
