// The SSSE3 rows of the frame scalers: the masks of each ratio are derived
// from its tap table once, when first used; each 16 destination bytes
// gather their major and minor samples with pshufb from the block's source
// registers and blend them with rounded byte averages.
#include <tmmintrin.h>

#include <cstring>

#include "video/codec/ImageScaler.h"

namespace {

struct Block {
  int destinationBytes;
  int sourceBytes;
  bool atLeast;  // blocks run while at least (else more than) this much remains
  int registers;
  int offsets[4];
};
const Block kBlocks[6] = {
    {48, 32, false, 3, {0, 16, 19, 0}},  {16, 24, false, 2, {0, 8, 0, 0}}, {16, 12, false, 1, {0, 0, 0, 0}},
    {48, 64, true, 4, {0, 16, 32, 48}}, {16, 8, false, 1, {0, 0, 0, 0}},  {32, 8, false, 1, {0, 0, 0, 0}},
};

struct Masks {
  alignas(16) uint8_t major[3][4][16];
  alignas(16) uint8_t minor[3][4][16];
  alignas(16) uint8_t threeToOne[3][16];
  explicit Masks(int ratio) {
    const Block& b = kBlocks[ratio];
    const ScalerRatio& r = ScalerRatioOf(ratio);
    std::memset(major, 0x80, sizeof major);
    std::memset(minor, 0x80, sizeof minor);
    std::memset(threeToOne, 0, sizeof threeToOne);
    auto place = [&](uint8_t (*mask)[16], int lane, int index) {
      for (int j = 0; j < b.registers; ++j)
        if (index >= b.offsets[j] && index < b.offsets[j] + 16) {
          mask[j][lane] = static_cast<uint8_t>(index - b.offsets[j]);
          return;
        }
    };
    for (int i = 0; i < b.destinationBytes; ++i) {
      const int group = i / r.destinationGroup;
      const ScalerTap& t = r.taps[i % r.destinationGroup];
      const int base = group * r.sourceGroup;
      place(major[i / 16], i % 16, base + t.major);
      place(minor[i / 16], i % 16, base + (t.kind == 0 ? t.major : t.minor));
      threeToOne[i / 16][i % 16] = t.kind == 2 ? 0xFF : 0;
    }
  }
};

const Masks& MasksOf(int ratio) {
  static const Masks masks[6] = {Masks(0), Masks(1), Masks(2), Masks(3), Masks(4), Masks(5)};
  return masks[ratio];
}

}  // namespace

void ScaleRowSSSE3(int ratio, uint8_t* destination, const uint8_t* source, int rowBytes) {
  if (!destination || !source || ratio < 0 || ratio > 5) return;
  const Block& b = kBlocks[ratio];
  const Masks& m = MasksOf(ratio);
  int done = 0;
  const uint8_t* in = source;
  auto room = [&] { return b.atLeast ? rowBytes - done >= b.destinationBytes : rowBytes - done > b.destinationBytes; };
  while (room()) {
    __m128i regs[4];
    for (int j = 0; j < b.registers; ++j)
      regs[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b.offsets[j]));
    for (int v = 0; v < b.destinationBytes / 16; ++v) {
      __m128i major = _mm_setzero_si128(), minor = _mm_setzero_si128();
      for (int j = 0; j < b.registers; ++j) {
        major = _mm_or_si128(major, _mm_shuffle_epi8(regs[j], _mm_load_si128(reinterpret_cast<const __m128i*>(m.major[v][j]))));
        minor = _mm_or_si128(minor, _mm_shuffle_epi8(regs[j], _mm_load_si128(reinterpret_cast<const __m128i*>(m.minor[v][j]))));
      }
      const __m128i half = _mm_avg_epu8(major, minor);
      const __m128i select = _mm_load_si128(reinterpret_cast<const __m128i*>(m.threeToOne[v]));
      const __m128i other = _mm_or_si128(_mm_and_si128(select, half), _mm_andnot_si128(select, minor));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + done + 16 * v), _mm_avg_epu8(major, other));
    }
    done += b.destinationBytes;
    in += b.sourceBytes;
  }
  ScaleRowScalar(ratio, destination, source, done, rowBytes);
}
