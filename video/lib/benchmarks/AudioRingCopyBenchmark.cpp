// The device audio threads' copies into the library's six input rings, as
// a share of one buffer period at 48 kHz ("of_period") and against a
// memcpy of the same samples in the same iterations ("per_memcpy"):
//   BM_PCIHalfIntoRings      a PCI card's half (512 frames a channel,
//                            each channel's samples in one run) for six
//                            active slots, metered, as the card's buffer
//                            switch copies it
//   BM_FireWireBlockIntoRings a FireWire unit's block of 512 frames in
//                            groups of 16 (each slot's 16 samples a group
//                            apart in 18 interleaved channels), metered,
//                            as the unit's buffer switch copies it
// Both go through the copy the two device classes share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "video/lib/testing/TestAudioClass.h"

namespace {

constexpr uint32_t kFrames = 512;
constexpr double kPeriodSeconds = kFrames / 48000.0;

class Rings : public TestAudioClass {
 public:
  Rings() : TestAudioClass(8192, 48000) {
    SetInputChannels({0, 1, 2, 3, 4, 5});
    StartCapture(nullptr);
  }
  // One block into every active slot's ring, as the device classes copy
  // it: `runs` runs of `runSamples` samples, `stride` apart, slot by slot
  // `slotOffset` samples further into the block.
  void Copy(const int32_t* block, uint32_t runs, uint32_t runSamples, uint32_t stride, uint32_t slotOffset) {
    uint32_t peaks[kSlots] = {};
    uint32_t last = fWriteIndex;
    for (uint32_t slot = 0; slot < GetActiveInputCount(); ++slot)
      last = CopyToRing(*GetInputBuffer(slot), block + slot * slotOffset, runs, runSamples, stride, &peaks[slot]);
    fWriteIndex = last;
  }
};

void Measure(benchmark::State& state, uint32_t runs, uint32_t runSamples, uint32_t stride, uint32_t slotOffset,
             size_t blockSamples) {
  Rings rings;
  std::vector<int32_t> block(blockSamples), copy(6 * kFrames);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int32_t>(i * 2654435761u) >> 8;
  using Clock = std::chrono::steady_clock;
  Clock::duration copying{}, memcopying{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rings.Copy(block.data(), runs, runSamples, stride, slotOffset);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), block.data(), copy.size() * sizeof(int32_t));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    copying += t1 - t0;
    memcopying += t2 - t1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 6 * kFrames);
  if (state.iterations())
    state.counters["of_period"] = std::chrono::duration<double>(copying).count() / state.iterations() / kPeriodSeconds;
  if (memcopying.count() > 0)
    state.counters["per_memcpy"] = static_cast<double>(copying.count()) / static_cast<double>(memcopying.count());
}

void BM_PCIHalfIntoRings(benchmark::State& state) { Measure(state, 1, kFrames, 0, kFrames, 6 * kFrames); }
void BM_FireWireBlockIntoRings(benchmark::State& state) {
  // 18 channels a frame group: each slot's 16 samples, then the next
  // channel's.
  Measure(state, kFrames / 16, 16, 18 * 16, 16, kFrames * 18);
}

BENCHMARK(BM_PCIHalfIntoRings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireWireBlockIntoRings)->Unit(benchmark::kMicrosecond);

}  // namespace
