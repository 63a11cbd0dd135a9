// Speed of the first-generation USB input side's per-period work at
// 192 kHz with 34 channels (32 frames a packet, one packet a period): the
// scan that takes the packet the unit wrote and the period copy into
// client blocks, given as "realtime", a multiple of the 167 us the period
// lasts; the sample copy beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/transports/usb/InputBufferUSB.h"
#include "drivers/interface/transports/usb/USBProvider.h"

namespace {

constexpr uint32_t kChannels = 34;
constexpr uint32_t kSlots = 36;
constexpr uint32_t kFrames = 32;
constexpr double kPeriodSeconds = 32.0 / 192000.0;

uint32_t FrameBytes() { return USBProvider::FrameBytes(kSlots); }

StreamFormat Layout() {
  const uint32_t q = FrameBytes() / 4;
  return {kChannels, kSlots, kChannels, 12, 0, kSlots, kChannels, 12, 0, q, q, nullptr};
}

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

void BM_InputCopyFrames(benchmark::State& state) {
  const StreamFormat layout = Layout();
  std::unique_ptr<InputBufferUSB> buffer(new (std::nothrow) InputBufferUSB);
  std::vector<uint8_t> ring(InputBufferUSB::kRingPackets * kFrames * FrameBytes(), 7);
  if (!buffer || !buffer->Initialize(kFrames, 1, 4, &layout, ring.data(), static_cast<uint32_t>(ring.size()))) {
    state.SkipWithError("no input buffer");
    return;
  }
  std::vector<int32_t> blocks(kChannels * 16 * 2);
  for (auto _ : state) {
    buffer->CopyFrames(16, ring.data(), blocks.data());
    buffer->CopyFrames(16, ring.data() + 16 * FrameBytes(), blocks.data() + kChannels * 16);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
}
BENCHMARK(BM_InputCopyFrames);

// One period: the unit's packet marked, the scan taking it, the copy.
void BM_InputPeriod(benchmark::State& state) {
  const StreamFormat layout = Layout();
  std::unique_ptr<InputBufferUSB> buffer(new (std::nothrow) InputBufferUSB);
  const uint32_t stride = kFrames * FrameBytes();
  std::vector<uint8_t> ring(InputBufferUSB::kRingPackets * stride, 7);
  if (!buffer || !buffer->Initialize(kFrames, 1, 4, &layout, ring.data(), static_cast<uint32_t>(ring.size()))) {
    state.SkipWithError("no input buffer");
    return;
  }
  for (uint32_t p = 0; p < InputBufferUSB::kRingPackets; ++p) ring[p * stride + 11] = 0;
  std::vector<int32_t> blocks(kChannels * 16 * 2);
  // Two packets ahead: a scan takes a packet once the one after it came.
  ring[0 * stride + 11] = ring[1 * stride + 11] = InputBufferUSB::kWrittenMark;
  uint32_t next = 2;
  for (auto _ : state) {
    ring[(next % InputBufferUSB::kRingPackets) * stride + 11] = InputBufferUSB::kWrittenMark;
    ++next;
    buffer->Scan();
    buffer->ReadPeriod(1, blocks.data());
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InputPeriod);

}  // namespace
