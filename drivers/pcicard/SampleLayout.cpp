#include "drivers/pcicard/SampleLayout.h"

#include <cstring>

namespace sl {

namespace {

// Four samples share three words; the table repeats every 12 bytes.
constexpr int kRun[4][3] = {{1, 2, 3}, {6, 7, 0}, {11, 4, 5}, {8, 9, 10}};

// Three little-endian words (bytes b0..b11) hold four samples: s0 in b1-b3,
// s1 in b6, b7, b0, s2 in b11, b4, b5 and s3 in b8-b10 (low byte first).
inline void Unpack4(const uint32_t* w, uint32_t s[4]) {
  s[0] = w[0] >> 8;
  s[1] = (w[1] >> 16) | ((w[0] & 0xFFu) << 16);
  s[2] = (w[2] >> 24) | ((w[1] & 0xFFFFu) << 8);
  s[3] = w[2] & 0xFFFFFFu;
}

inline void Pack4(const uint32_t s[4], uint32_t* w) {
  w[0] = (s[0] << 8) | ((s[1] >> 16) & 0xFFu);
  w[1] = ((s[2] >> 8) & 0xFFFFu) | (s[1] << 16);
  w[2] = (s[3] & 0xFFFFFFu) | (s[2] << 24);
}

inline void UnpackRunRaw(const uint32_t* run, uint32_t s[16]) {
  for (int q = 0; q < 4; ++q) Unpack4(run + 3 * q, s + 4 * q);
}

inline void PackRunRaw(const uint32_t s[16], uint32_t* run) {
  for (int q = 0; q < 4; ++q) Pack4(s + 4 * q, run + 3 * q);
}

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

void UnpackRun(const uint32_t* run, int32_t samples[16]) {
  uint32_t s[16];
  UnpackRunRaw(run, s);
  for (int k = 0; k < 16; ++k) samples[k] = static_cast<int32_t>(s[k] << 8) >> 8;
}

void PackRun(const int32_t samples[16], uint32_t* run) {
  uint32_t s[16];
  for (int k = 0; k < 16; ++k) s[k] = static_cast<uint32_t>(samples[k]) & 0xFFFFFFu;
  PackRunRaw(s, run);
}

void MergeSplitPair(uint32_t* destination, const uint32_t* source, uint32_t secondRunOffset, uint32_t sourceStride,
                    uint32_t secondSlotOffset, uint32_t runCount) {
  for (uint32_t r = 0; r < runCount; ++r) {
    uint32_t a[16], b[16], first[16], second[16];
    UnpackRunRaw(source, a);
    UnpackRunRaw(source + secondSlotOffset, b);
    for (int n = 0; n < 8; ++n) {
      first[2 * n] = a[n];
      first[2 * n + 1] = b[n];
      second[2 * n] = a[n + 8];
      second[2 * n + 1] = b[n + 8];
    }
    PackRunRaw(first, destination);
    PackRunRaw(second, destination + secondRunOffset);
    source += sourceStride;
    destination += 2 * secondRunOffset;
  }
}

void SplitMergedPair(uint32_t* destination, const uint32_t* source, uint32_t destinationStride,
                     uint32_t secondSlotOffset, uint32_t secondRunOffset, uint32_t runCount) {
  for (uint32_t r = 0; r < runCount; ++r) {
    uint32_t first[16], second[16], a[16], b[16];
    UnpackRunRaw(source, first);
    UnpackRunRaw(source + secondRunOffset, second);
    for (int n = 0; n < 8; ++n) {
      a[n] = first[2 * n];
      b[n] = first[2 * n + 1];
      a[n + 8] = second[2 * n];
      b[n + 8] = second[2 * n + 1];
    }
    PackRunRaw(a, destination);
    PackRunRaw(b, destination + secondSlotOffset);
    destination += destinationStride;
    source += 2 * secondRunOffset;
  }
}

void ScalePackedRun(uint32_t* run, uint32_t gain) {
  uint32_t s[16];
  UnpackRunRaw(run, s);
  const int64_t g = gain;
  for (int k = 0; k < 16; ++k) {
    const int32_t v = static_cast<int32_t>(s[k] << 8) >> 8;
    s[k] = static_cast<uint32_t>((static_cast<int64_t>(v) * g) >> 8) & 0xFFFFFFu;
  }
  PackRunRaw(s, run);
}

void ScaleOutputSlots(uint32_t* region, uint32_t groups, uint32_t groupWords, uint32_t outputSlots,
                      const uint32_t* gains) {
  constexpr uint32_t kBlock = 12;
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t* slot = region + static_cast<uint64_t>(g) * groupWords + kBlock;
    for (uint32_t j = 0; j < outputSlots; ++j, slot += kBlock)
      if (gains[j] != 256) ScalePackedRun(slot, gains[j]);
  }
}

}  // namespace sl
