// Speed of the FireWire stream's per-period work. CopyFrames is compared
// with a memcpy of the same bytes (bytes per second side by side); the
// period work at 192 kHz (32 frames, 34 channels, one packet a period) is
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

}  // namespace
