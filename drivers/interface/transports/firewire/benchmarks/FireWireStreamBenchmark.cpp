// Speed of the FireWire stream's per-period work. CopyFrames and
// CopyOutput (plain, with channel gain, with the mirrored pair) are
// compared with a memcpy of the same bytes (bytes per second side by
// side); the period work at 192 kHz (32 frames, 34 channels, one packet a
// period: the measurement, the copy in, the fill and the copy out) is
// given as "realtime", a multiple of the 167 us the period lasts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/interface/transports/firewire/FireWireReceive.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

namespace {

constexpr uint32_t kChannels = 34;
constexpr uint32_t kFrames = 32;
constexpr double kPeriodSeconds = 32.0 / 192000.0;

uint32_t Q() { return firewire::QuadletsPerFrame(kChannels); }

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = kFrames * kChannels * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy);

void BM_CopyFrames(benchmark::State& state) {
  std::vector<uint8_t> payload(kFrames * Q() * 4, 7);
  std::vector<uint32_t> blocks(kChannels * 16 * 2);
  for (auto _ : state) {
    firewire::CopyFrames(payload.data(), Q(), 0, kChannels, 16, 0, blocks.data());
    firewire::CopyFrames(payload.data() + 16 * Q() * 4, Q(), 0, kChannels, 16, 0, blocks.data() + kChannels * 16);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
}
BENCHMARK(BM_CopyFrames);

void BM_FillHeaders(benchmark::State& state) {
  const auto g = firewire::GeometryOf(2, 4);  // 32 frames a period at 4x
  std::vector<std::vector<uint8_t>> buffers(g.transmitCapacity, std::vector<uint8_t>((kFrames * Q() + 2) * 4));
  std::vector<firewire::TransmitPacket> packets(g.transmitCapacity);
  for (uint32_t i = 0; i < g.transmitCapacity; ++i) packets[i].bytes = buffers[i].data();
  firewire::TransmitSchedule schedule(0, g.framesPerPacket, g.packetsPerPeriod, Q());
  schedule.SetTicksPerFrame(firewire::kTicksPerCycle / 24);
  schedule.StartAt(0);
  for (auto _ : state) benchmark::DoNotOptimize(schedule.FillHeaders(packets.data(), g.transmitCapacity, 0, 0));
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillHeaders);

void BM_MeasurePeriod(benchmark::State& state) {
  // A ring of 16 packets, one in three carrying 32 frames.
  std::vector<std::vector<uint8_t>> ring(16);
  std::vector<const uint8_t*> pointers;
  for (uint32_t i = 0; i < ring.size(); ++i) {
    const bool data = i % 3 != 2;
    const uint32_t length = data ? 4 * (kFrames * Q() + 2) : 8;
    ring[i].assign(8 + length, 0);
    const uint32_t header = length << 16;
    std::memcpy(ring[i].data() + 4, &header, 4);
    pointers.push_back(ring[i].data());
  }
  firewire::PeriodMeasurement m;
  for (auto _ : state)
    benchmark::DoNotOptimize(firewire::MeasurePeriod(pointers.data(), 16, 0, kFrames, Q(), 0, ~0u, &m));
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasurePeriod);

struct OutputGroup {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(8 + kFrames * Q() * 4);
  firewire::TransmitPacket packet{buffer.data(), 2 + kFrames * Q(), kFrames};
  std::vector<int32_t> client = std::vector<int32_t>(kChannels * 16 * 2, 0x12345600);
};

void CopyOutputWith(benchmark::State& state, const firewire::OutputScaling* scaling) {
  OutputGroup g;
  for (auto _ : state) {
    firewire::CopyOutput(&g.packet, 1, Q(), kFrames, kChannels, 0, kChannels, g.client.data(), scaling);
    benchmark::DoNotOptimize(g.buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
}

void BM_CopyOutput(benchmark::State& state) { CopyOutputWith(state, nullptr); }
BENCHMARK(BM_CopyOutput);

void BM_CopyOutputGain(benchmark::State& state) {
  firewire::OutputScaling scaling;
  scaling.gain = true;
  for (uint32_t& g : scaling.gains) g = 0x3000;
  CopyOutputWith(state, &scaling);
}
BENCHMARK(BM_CopyOutputGain);

void BM_CopyOutputMirror(benchmark::State& state) {
  firewire::OutputScaling scaling;
  scaling.mirror = true;
  scaling.mirrorPair = 0;
  scaling.mirrorOffset = 0;
  scaling.mirrorGain = 100 * 100;
  CopyOutputWith(state, &scaling);
}
BENCHMARK(BM_CopyOutputMirror);

void BM_PeriodWork192k(benchmark::State& state) {
  // A received ring of three packets (one period's data packet between
  // two empty ones), the transmit group, and both client halves.
  std::vector<std::vector<uint8_t>> ring(3);
  std::vector<const uint8_t*> pointers;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t length = i == 1 ? 4 * (kFrames * Q() + 2) : 8;
    ring[i].assign(8 + length, 0);
    const uint32_t header = length << 16;
    std::memcpy(ring[i].data() + 4, &header, 4);
    pointers.push_back(ring[i].data());
  }
  const auto g = firewire::GeometryOf(2, 4);
  std::vector<std::vector<uint8_t>> buffers(g.transmitCapacity, std::vector<uint8_t>((kFrames * Q() + 2) * 4));
  std::vector<firewire::TransmitPacket> packets(g.transmitCapacity);
  for (uint32_t i = 0; i < g.transmitCapacity; ++i) packets[i].bytes = buffers[i].data();
  firewire::TransmitSchedule schedule(0, g.framesPerPacket, g.packetsPerPeriod, Q());
  schedule.SetTicksPerFrame(firewire::kTicksPerCycle / 24);
  schedule.StartAt(0);
  std::vector<uint32_t> input(kChannels * 16 * 2);
  std::vector<int32_t> output(kChannels * 16 * 2, 0x12345600);
  firewire::PeriodMeasurement m;
  for (auto _ : state) {
    // Two data packets make a measurement; the ring's one data packet
    // stands for both ends.
    benchmark::DoNotOptimize(firewire::MeasurePeriod(pointers.data(), 3, 0, kFrames, Q(), 0, ~0u, &m));
    firewire::CopyFrames(ring[1].data() + 20, Q(), 0, kChannels, 16, 0, input.data());
    firewire::CopyFrames(ring[1].data() + 20 + 16 * Q() * 4, Q(), 0, kChannels, 16, 0, input.data() + kChannels * 16);
    const uint32_t used = schedule.FillHeaders(packets.data(), g.transmitCapacity, 0, 0);
    firewire::CopyOutput(packets.data(), used, Q(), kFrames, kChannels, 0, kChannels, output.data(), nullptr);
    benchmark::DoNotOptimize(input.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeriodWork192k);

}  // namespace
