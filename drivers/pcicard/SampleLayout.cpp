#include "drivers/pcicard/SampleLayout.h"

namespace sl {

namespace {

// Four samples share three words; the table repeats every 12 bytes.
constexpr int kRun[4][3] = {{1, 2, 3}, {6, 7, 0}, {11, 4, 5}, {8, 9, 10}};

}  // namespace

void PackedSampleBytes(int k, int out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = 12 * (k / 4) + kRun[k % 4][i];
}

int32_t ReadPackedSample(const uint8_t* run, int k) {
  int o[3];
  PackedSampleBytes(k, o);
  const uint32_t v = run[o[0]] | (run[o[1]] << 8) | (static_cast<uint32_t>(run[o[2]]) << 16);
  return static_cast<int32_t>(v << 8) >> 8;
}

void WritePackedSample(uint8_t* run, int k, int32_t sample) {
  int o[3];
  PackedSampleBytes(k, o);
  run[o[0]] = static_cast<uint8_t>(sample);
  run[o[1]] = static_cast<uint8_t>(sample >> 8);
  run[o[2]] = static_cast<uint8_t>(sample >> 16);
}

void MergeSplitPair(uint32_t* destination, const uint32_t* source, uint32_t secondRunOffset, uint32_t sourceStride,
                    uint32_t secondSlotOffset, uint32_t runCount) {
  for (uint32_t r = 0; r < runCount; ++r) {
    const auto* a = reinterpret_cast<const uint8_t*>(source);
    const auto* b = reinterpret_cast<const uint8_t*>(source + secondSlotOffset);
    auto* first = reinterpret_cast<uint8_t*>(destination);
    auto* second = reinterpret_cast<uint8_t*>(destination + secondRunOffset);
    for (int n = 0; n < 8; ++n) {
      WritePackedSample(first, 2 * n, ReadPackedSample(a, n));
      WritePackedSample(first, 2 * n + 1, ReadPackedSample(b, n));
      WritePackedSample(second, 2 * n, ReadPackedSample(a, n + 8));
      WritePackedSample(second, 2 * n + 1, ReadPackedSample(b, n + 8));
    }
    source += sourceStride;
    destination += 2 * secondRunOffset;
  }
}

void SplitMergedPair(uint32_t* destination, const uint32_t* source, uint32_t destinationStride,
                     uint32_t secondSlotOffset, uint32_t secondRunOffset, uint32_t runCount) {
  for (uint32_t r = 0; r < runCount; ++r) {
    auto* a = reinterpret_cast<uint8_t*>(destination);
    auto* b = reinterpret_cast<uint8_t*>(destination + secondSlotOffset);
    const auto* first = reinterpret_cast<const uint8_t*>(source);
    const auto* second = reinterpret_cast<const uint8_t*>(source + secondRunOffset);
    for (int n = 0; n < 8; ++n) {
      WritePackedSample(a, n, ReadPackedSample(first, 2 * n));
      WritePackedSample(b, n, ReadPackedSample(first, 2 * n + 1));
      WritePackedSample(a, n + 8, ReadPackedSample(second, 2 * n));
      WritePackedSample(b, n + 8, ReadPackedSample(second, 2 * n + 1));
    }
    destination += destinationStride;
    source += 2 * secondRunOffset;
  }
}

}  // namespace sl
