// zfwamidi's render path on the FireWire transport, period by period: a
// long SysEx waits in the port, and at each transmit period (one packet
// group refilled) the port's offer places what the two groups in flight
// hold. Reported per period: the bytes placed against the unit's MIDI
// budget (3125 bytes a second at 31250 baud), and the cost of the period's
// fill and offer as a share of the period's length. The anchor is the
// period itself (its length in real time at the sample rate).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

namespace {

using firewire::TransmitPacket;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFramesPerPacket = 8;
constexpr double kMidiBytesPerSecond = 3125.0;

// One packet group: as many packet buffers as a period can take.
struct Group {
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<TransmitPacket> packets;
  uint32_t used = 0;
  Group(uint32_t capacity, uint32_t quadletsPerPacket) : buffers(capacity), packets(capacity) {
    for (uint32_t i = 0; i < capacity; ++i) {
      buffers[i].assign(quadletsPerPacket * 4, 0);
      packets[i] = {buffers[i].data(), 2, 0};
    }
  }
};

uint32_t FirstStamp(const Group& g) {
  for (uint32_t i = 0; i < g.used; ++i) {
    if (!g.packets[i].frames) continue;
    const uint8_t* f = g.packets[i].bytes + 8;
    return (uint32_t{f[0]} << 24) | (uint32_t{f[1]} << 16) | (uint32_t{f[2]} << 8) | f[3];
  }
  return 0;
}

// state.range(0): frames per period (16 x the client's blocks).
void RenderPeriod(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  const uint32_t p = frames / kFramesPerPacket;
  const uint32_t q = firewire::QuadletsPerFrame(22);  // a Tavrikmk3's 20 channels and two more slots
  const uint32_t capacity = p * 64000 / 41895 + 1;
  firewire::TransmitSchedule schedule(1, kFramesPerPacket, p, q);
  schedule.SetTicksPerFrame(static_cast<uint32_t>(24576000ull * 65536 / kRate));
  schedule.StartAt(100, 97);
  Group groups[2] = {Group(capacity, kFramesPerPacket * q + 2), Group(capacity, kFramesPerPacket * q + 2)};
  for (Group& g : groups) g.used = schedule.FillHeaders(g.packets.data(), capacity, 0, 0);
  std::vector<TransmitPacket> scratch(2 * capacity);
  firewire::MidiSchedule midi(4, 3);
  std::vector<uint8_t> sysex(600);
  for (size_t k = 0; k < sysex.size(); ++k) sysex[k] = static_cast<uint8_t>(k % 128);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  size_t at = 0;
  uint64_t placed = 0, periods = 0;
  uint32_t current = 1;
  for (auto _ : state) {
    // The group on the wire completed: it is filled for the period after
    // the next, and the other is on the wire now.
    Group& done = groups[1 - current];
    done.used = schedule.FillHeaders(done.packets.data(), capacity, 0, 0);
    current = 1 - current;
    const Group& onWire = groups[1 - current];
    // The bus time now: the first frame on the wire, less the three
    // cycles of transfer delay it is stamped with.
    const uint32_t stamp = FirstStamp(onWire);
    uint32_t cycle = (stamp >> 12) & 0x1FFF;
    cycle = (cycle + 8000 - 3) % 8000;
    const uint32_t now = (cycle << 12) | (stamp & 0xFFF);
    uint32_t used = 0;
    for (const Group* g : {&onWire, static_cast<const Group*>(&groups[current])})
      for (uint32_t i = 0; i < g->used; ++i) scratch[used++] = g->packets[i];
    const uint32_t n =
        midi.Place(scratch.data(), used, q, now, sysex.data() + at, static_cast<uint32_t>(sysex.size() - at));
    at += n;
    if (at == sysex.size()) at = 0;
    placed += n;
    ++periods;
    benchmark::DoNotOptimize(scratch.data());
  }
  const double periodSeconds = static_cast<double>(frames) / kRate;
  state.counters["bytes_per_period"] = static_cast<double>(placed) / static_cast<double>(periods);
  state.counters["midi_budget_per_period"] = kMidiBytesPerSecond * periodSeconds;
  // The cost of one period as a share of its length: the inverse of the
  // rate counter times the period.
  state.counters["share_of_period"] =
      benchmark::Counter(static_cast<double>(periods) * periodSeconds, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(RenderPeriod)->Arg(128)->Arg(512)->Arg(2048);

// The anchor's own cost: the period's fill alone, without MIDI.
void FillOnly(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  const uint32_t p = frames / kFramesPerPacket;
  const uint32_t q = firewire::QuadletsPerFrame(22);
  const uint32_t capacity = p * 64000 / 41895 + 1;
  firewire::TransmitSchedule schedule(1, kFramesPerPacket, p, q);
  schedule.SetTicksPerFrame(static_cast<uint32_t>(24576000ull * 65536 / kRate));
  schedule.StartAt(100, 97);
  Group g(capacity, kFramesPerPacket * q + 2);
  uint64_t periods = 0;
  for (auto _ : state) {
    g.used = schedule.FillHeaders(g.packets.data(), capacity, 0, 0);
    ++periods;
    benchmark::DoNotOptimize(g.packets.data());
  }
  const double periodSeconds = static_cast<double>(frames) / kRate;
  state.counters["share_of_period"] =
      benchmark::Counter(static_cast<double>(periods) * periodSeconds, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(FillOnly)->Arg(128)->Arg(512)->Arg(2048);

}  // namespace
