// The vector pixel-format routines (SSE2 and SSSE3), eight 16-bit lanes at
// a time, with the plain row routines finishing what the whole steps leave
// of a row, so nothing is read or written past the row's width. The 32-bit
// output goes out with streaming stores when the row is 16-byte aligned, so
// converted frames do not push the caller's data out of the cache.
#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

#include "video/codec/DVFormats.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/src/PixelArithmetic.h"

namespace {

// Byte masks for _mm_shuffle_epi8 that move 16-bit lanes: built from a
// table of (source register, source lane) per output lane.
struct LanePick {
  int8_t source;  // -1: zero
  int8_t lane;
};

__m128i PickMask(const LanePick* picks, int source) {
  alignas(16) int8_t bytes[16];
  for (int lane = 0; lane < 8; ++lane) {
    bool take = picks[lane].source == source;
    bytes[2 * lane] = take ? static_cast<int8_t>(2 * picks[lane].lane) : static_cast<int8_t>(-128);
    bytes[2 * lane + 1] = take ? static_cast<int8_t>(2 * picks[lane].lane + 1) : static_cast<int8_t>(-128);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

void StoreRow(uint8_t* p, __m128i v, bool stream) {
  if (stream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Eight 16-bit R, G, B levels (0 ... 255) to eight 32-bit pixels B G R 255.
inline void StorePixels(uint8_t* out, __m128i r, __m128i g, __m128i b, int count, bool stream) {
  const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
  const __m128i ra = _mm_or_si128(r, _mm_set1_epi16(static_cast<int16_t>(0xFF00)));
  StoreRow(out, _mm_unpacklo_epi16(bg, ra), stream);
  if (count > 4) StoreRow(out + 16, _mm_unpackhi_epi16(bg, ra), stream);
}

struct Matrix {
  __m128i crToR, cbToG, crToG, cbToB;
  explicit Matrix(const YuvToRgbMatrix& m)
      : crToR(_mm_set1_epi16(m.crToR)),
        cbToG(_mm_set1_epi16(m.cbToG)),
        crToG(_mm_set1_epi16(m.crToG)),
        cbToB(_mm_set1_epi16(m.cbToB)) {}
};

inline void Combine(const Matrix& m, __m128i y, __m128i cb, __m128i cr, __m128i* r, __m128i* g, __m128i* b) {
  *r = _mm_adds_epi16(y, _mm_mulhi_epi16(cr, m.crToR));
  *g = _mm_adds_epi16(_mm_adds_epi16(y, _mm_mulhi_epi16(cb, m.cbToG)), _mm_mulhi_epi16(cr, m.crToG));
  *b = _mm_adds_epi16(y, _mm_mulhi_epi16(cb, m.cbToB));
}

inline __m128i Clamp8160(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(8160));
}

// The 'v210' lanes of twelve pixels (eight words): the three fields of each
// word in F0, F1, F2 (lane = word), picked into luminance and per-pixel
// chrominance.
struct V210Picks {
  __m128i masks[6][3];
  V210Picks() {
    const LanePick table[6][8] = {
        // luminance of pixels 0-7 and 8-11
        {{1, 0}, {0, 1}, {2, 1}, {1, 2}, {0, 3}, {2, 3}, {1, 4}, {0, 5}},
        {{2, 5}, {1, 6}, {0, 7}, {2, 7}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
        // Cb of pixels 0-7 and 8-11
        {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {0, 4}, {0, 4}},
        {{1, 5}, {1, 5}, {2, 6}, {2, 6}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
        // Cr of pixels 0-7 and 8-11
        {{2, 0}, {2, 0}, {0, 2}, {0, 2}, {1, 3}, {1, 3}, {2, 4}, {2, 4}},
        {{0, 6}, {0, 6}, {1, 7}, {1, 7}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    };
    for (int o = 0; o < 6; ++o)
      for (int f = 0; f < 3; ++f) masks[o][f] = PickMask(table[o], f);
  }
  __m128i Pick(int o, __m128i f0, __m128i f1, __m128i f2) const {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(f0, masks[o][0]), _mm_shuffle_epi8(f1, masks[o][1])),
                        _mm_shuffle_epi8(f2, masks[o][2]));
  }
};

// 'v210' packing: twelve samples of the 4:2:2 sample stream (A holds
// samples 0-7, B samples 8-11) become four words of three fields.
struct PackPicks {
  __m128i a[3], b[3];
  PackPicks() {
    // Output lanes are 32-bit: the sample in the low half, zero above.
    const int8_t fields[3][4] = {{0, 3, 6, 9}, {1, 4, 7, 10}, {2, 5, 8, 11}};
    for (int f = 0; f < 3; ++f) {
      alignas(16) int8_t ma[16], mb[16];
      for (int w = 0; w < 4; ++w) {
        int s = fields[f][w];
        for (int byte = 0; byte < 4; ++byte) {
          int8_t fromA = -128, fromB = -128;
          if (byte < 2) {
            if (s < 8) fromA = static_cast<int8_t>(2 * s + byte);
            else fromB = static_cast<int8_t>(2 * (s - 8) + byte);
          }
          ma[4 * w + byte] = fromA;
          mb[4 * w + byte] = fromB;
        }
      }
      a[f] = _mm_load_si128(reinterpret_cast<const __m128i*>(ma));
      b[f] = _mm_load_si128(reinterpret_cast<const __m128i*>(mb));
    }
  }
  __m128i Words(__m128i sa, __m128i sb) const {
    const __m128i ten = _mm_set1_epi32(0x3FF);
    __m128i x0 = _mm_and_si128(_mm_or_si128(_mm_shuffle_epi8(sa, a[0]), _mm_shuffle_epi8(sb, b[0])), ten);
    __m128i x1 = _mm_and_si128(_mm_or_si128(_mm_shuffle_epi8(sa, a[1]), _mm_shuffle_epi8(sb, b[1])), ten);
    __m128i x2 = _mm_and_si128(_mm_or_si128(_mm_shuffle_epi8(sa, a[2]), _mm_shuffle_epi8(sb, b[2])), ten);
    return _mm_or_si128(x0, _mm_or_si128(_mm_slli_epi32(x1, 10), _mm_slli_epi32(x2, 20)));
  }
};

// A block reordered by a scan: each output register is the OR of the
// picks from the source registers that feed it.
struct ScanPicks {
  struct Feed {
    int source;
    __m128i mask;
  };
  Feed feeds[8][8];
  int count[8];
  explicit ScanPicks(const int32_t* scan) {
    for (int o = 0; o < 8; ++o) {
      count[o] = 0;
      for (int r = 0; r < 8; ++r) {
        LanePick picks[8];
        bool any = false;
        for (int lane = 0; lane < 8; ++lane) {
          int p = scan[8 * o + lane];
          picks[lane] = {static_cast<int8_t>(p / 8 == r ? 0 : -1), static_cast<int8_t>(p % 8)};
          any = any || p / 8 == r;
        }
        if (any) feeds[o][count[o]++] = {r, PickMask(picks, 0)};
      }
    }
  }
  void Apply(const int16_t* block, int16_t* out) const {
    __m128i rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    for (int o = 0; o < 8; ++o) {
      __m128i v = _mm_setzero_si128();
      for (int i = 0; i < count[o]; ++i)
        v = _mm_or_si128(v, _mm_shuffle_epi8(rows[feeds[o][i].source], feeds[o][i].mask));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * o), v);
    }
  }
};

const V210Picks& V210Lanes() {
  static const V210Picks picks;
  return picks;
}
const PackPicks& PackLanes() {
  static const PackPicks picks;
  return picks;
}
const ScanPicks& Scan88Lanes() {
  static const ScanPicks picks(kScan88);
  return picks;
}
const ScanPicks& Scan248Lanes() {
  static const ScanPicks picks(kScan248);
  return picks;
}

bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

}  // namespace

void ConvertYuv2ToArgbVector(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField) {
  if (!source || !destination || width <= 0) return;
  const YuvToRgbMatrix& matrix = hd ? kBt709ToRgb : kBt601ToRgb;
  const Matrix m(matrix);
  const __m128i yScale = _mm_set1_epi16(matrix.yScale);
  const __m128i low = _mm_set1_epi16(0x00FF);
  const ptrdiff_t step = static_cast<ptrdiff_t>(width) * 2 * (singleField ? 2 : 1);
  const int steps = width / 8;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* in = source + row * step;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * pitch;
    const bool stream = Aligned(out);
    for (int i = 0; i < steps; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
      const __m128i y16 = _mm_srli_epi16(v, 8);
      const __m128i c16 = _mm_and_si128(v, low);  // Cb, Cr of each pair
      const __m128i cb = _mm_and_si128(c16, _mm_set1_epi32(0xFFFF));
      const __m128i cr = _mm_srli_epi32(c16, 16);
      const __m128i c128 = _mm_set1_epi16(128);
      const __m128i cbs = _mm_slli_epi16(_mm_sub_epi16(_mm_or_si128(cb, _mm_slli_epi32(cb, 16)), c128), 8);
      const __m128i crs = _mm_slli_epi16(_mm_sub_epi16(_mm_or_si128(cr, _mm_slli_epi32(cr, 16)), c128), 8);
      const __m128i y = _mm_add_epi16(
          _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y16, _mm_set1_epi16(16)), 7), yScale), _mm_set1_epi16(16));
      __m128i r, g, b;
      Combine(m, y, cbs, crs, &r, &g, &b);
      StorePixels(out + 32 * i, _mm_srli_epi16(Clamp8160(r), 5), _mm_srli_epi16(Clamp8160(g), 5),
                  _mm_srli_epi16(Clamp8160(b), 5), 8, stream);
    }
    ConvertYuv2RowScalar(matrix, in, out, 8 * steps, width);
  }
  _mm_sfence();
}

void ConvertV210ToArgbVector(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField) {
  if (!source || !destination || width <= 0) return;
  const YuvToRgbMatrix& matrix = hd ? kBt709ToRgb : kBt601ToRgb;
  const Matrix m(matrix);
  const V210Picks& picks = V210Lanes();
  const ptrdiff_t step =
      static_cast<ptrdiff_t>(pixelarithmetic::V210LineBytes(width)) * (singleField ? 2 : 1);
  // Whole steps of twelve pixels only: the last partial step of a row (1280
  // is 106 steps and 8 pixels) is finished by the plain row routine, so
  // nothing is written past width × 4 bytes.
  const int steps = width / 12;
  const __m128i ten = _mm_set1_epi32(0x3FF);
  const __m128i black = _mm_set1_epi16(4096);
  const __m128i yScale = _mm_set1_epi16(9539);
  const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  for (int row = 0; row < rows; ++row) {
    const uint8_t* in = source + row * step;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * pitch;
    const bool stream = Aligned(out);
    for (int i = 0; i < steps; ++i) {
      const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32 * i));
      const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32 * i + 16));
      const __m128i f0 = _mm_packs_epi32(_mm_and_si128(wa, ten), _mm_and_si128(wb, ten));
      const __m128i f1 =
          _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(wa, 10), ten), _mm_and_si128(_mm_srli_epi32(wb, 10), ten));
      const __m128i f2 =
          _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(wa, 20), ten), _mm_and_si128(_mm_srli_epi32(wb, 20), ten));
      for (int half = 0; half < 2; ++half) {
        const __m128i ys = picks.Pick(half, f0, f1, f2);
        const __m128i cbs = _mm_xor_si128(_mm_slli_epi16(picks.Pick(2 + half, f0, f1, f2), 6), sign);
        const __m128i crs = _mm_xor_si128(_mm_slli_epi16(picks.Pick(4 + half, f0, f1, f2), 6), sign);
        const __m128i y = _mm_mulhi_epu16(_mm_subs_epu16(_mm_slli_epi16(ys, 6), black), yScale);
        __m128i r, g, b;
        Combine(m, y, cbs, crs, &r, &g, &b);
        const __m128i zero = _mm_setzero_si128();
        r = _mm_avg_epu16(_mm_srli_epi16(Clamp8160(r), 4), zero);
        g = _mm_avg_epu16(_mm_srli_epi16(Clamp8160(g), 4), zero);
        b = _mm_avg_epu16(_mm_srli_epi16(Clamp8160(b), 4), zero);
        StorePixels(out + 48 * i + 32 * half, r, g, b, half == 0 ? 8 : 4, stream);
      }
    }
    ConvertV210RowScalar(matrix, in, out, 12 * steps, width);
  }
  _mm_sfence();
}

void PackV210Vector(const uint16_t* source, int32_t sourcePitch, uint8_t* destination, int32_t pitch, int width,
                    int lines) {
  if (!source || !destination || width <= 0) return;
  const PackPicks& picks = PackLanes();
  const int steps = width / 24;
  for (int line = 0; line < lines; ++line) {
    const uint16_t* luma = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(source) +
                                                             static_cast<ptrdiff_t>(line) * sourcePitch);
    const uint16_t* chroma = luma + width;
    uint8_t* out = destination + static_cast<ptrdiff_t>(line) * pitch;
    for (int i = 0; i < steps; ++i) {
      __m128i s[6];
      for (int j = 0; j < 3; ++j) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 24 * i + 8 * j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma + 24 * i + 8 * j));
        // The sample stream Cb Y Cr Y ...: chroma and luminance interleaved.
        s[2 * j] = _mm_unpacklo_epi16(c, l);
        s[2 * j + 1] = _mm_unpackhi_epi16(c, l);
      }
      uint8_t* o = out + 64 * i;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), picks.Words(s[0], s[1]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                       picks.Words(_mm_alignr_epi8(s[2], s[1], 8), _mm_srli_si128(s[2], 8)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), picks.Words(s[3], s[4]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48),
                       picks.Words(_mm_alignr_epi8(s[5], s[4], 8), _mm_srli_si128(s[5], 8)));
    }
    PackV210RowScalar(luma, chroma, out, 24 * steps, width);
  }
}

void UnpackArgbMacroblockVector(const uint8_t* source, int32_t pitch, int16_t (*blocks)[64], int h,
                                const uint8_t* const* prefetch) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  for (int row = 0; row < 8; ++row) {
    if (prefetch) {
      _mm_prefetch(reinterpret_cast<const char*>(prefetch[row]), _MM_HINT_NTA);
      _mm_prefetch(reinterpret_cast<const char*>(prefetch[row] + 48), _MM_HINT_NTA);
    }
    const uint8_t* line = source + static_cast<ptrdiff_t>(row) * pitch;
    __m128i channel[3][2];  // B, G, R of pixels 0-7 and 8-15, times 64
    for (int half = 0; half < 2; ++half) {
      const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 32 * half));
      const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 32 * half + 16));
      for (int c = 0; c < 3; ++c) {
        const __m128i a = _mm_and_si128(_mm_srli_epi32(p0, 8 * c), byteMask);
        const __m128i b = _mm_and_si128(_mm_srli_epi32(p1, 8 * c), byteMask);
        channel[c][half] = _mm_slli_epi16(_mm_packs_epi32(a, b), 6);
      }
    }
    __m128i cr[2], cb[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i b = channel[0][half], g = channel[1][half], r = channel[2][half];
      __m128i y = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(r, _mm_set1_epi16(11966)),
                                              _mm_mulhi_epu16(g, _mm_set1_epi16(static_cast<int16_t>(40254)))),
                                _mm_mulhi_epu16(b, _mm_set1_epi16(4064)));
      y = _mm_srai_epi16(_mm_sub_epi16(y, _mm_set1_epi16(7136)), 6);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&blocks[2 * h + half][8 * row]), y);
      const __m128i round = _mm_set1_epi16(32);
      cr[half] = _mm_srai_epi16(
          _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(_mm_mulhi_epu16(r, _mm_set1_epi16(28784)),
                                                    _mm_mulhi_epu16(g, _mm_set1_epi16(26145))),
                                      _mm_mulhi_epu16(b, _mm_set1_epi16(2639))),
                        round),
          6);
      cb[half] = _mm_srai_epi16(
          _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(_mm_mulhi_epu16(b, _mm_set1_epi16(28784)),
                                                    _mm_mulhi_epu16(g, _mm_set1_epi16(22189))),
                                      _mm_mulhi_epu16(r, _mm_set1_epi16(6596))),
                        round),
          6);
    }
    // The even pixels: the low lane of each 32-bit pair, sign-extended.
    auto even = [](__m128i a, __m128i b) {
      return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&blocks[4 + h][8 * row]), even(cr[0], cr[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&blocks[6 + h][8 * row]), even(cb[0], cb[1]));
  }
}

void Gather88ScanVector(const int16_t* block, int16_t* out) { Scan88Lanes().Apply(block, out); }

void Gather248ScanVector(const int16_t* block, uint32_t* out) {
  // Word i is the pair (2i, 2i + 1) of the scan, low half first: the
  // 16-bit scan order in memory.
  Scan248Lanes().Apply(block, reinterpret_cast<int16_t*>(out));
}

void StoreDecodedArgbVector(int hd, const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* destination,
                            int count) {
  const YuvToRgbMatrix& matrix = hd ? kBt709ToRgb : kBt601ToRgb;
  const Matrix m(matrix);
  const __m128i yScale = _mm_set1_epi16(matrix.yScale);
  const int steps = count / 8;
  auto times = [](__m128i v, int doublings) {
    for (int i = 0; i < doublings; ++i) v = _mm_adds_epi16(v, v);
    return v;
  };
  auto level = [](__m128i v) {
    return _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(4080)), 4);
  };
  for (int i = 0; i < steps; ++i) {
    const __m128i ys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8 * i));
    const __m128i cbs = times(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + 8 * i)), 7);
    const __m128i crs = times(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + 8 * i)), 7);
    const __m128i l = _mm_add_epi16(_mm_mulhi_epi16(times(_mm_adds_epi16(ys, _mm_set1_epi16(112)), 6), yScale),
                                    _mm_set1_epi16(8));
    __m128i r, g, b;
    Combine(m, l, cbs, crs, &r, &g, &b);
    StorePixels(destination + 32 * i, level(r), level(g), level(b), 8, false);
  }
  StoreDecodedArgbScalar(hd, y + 8 * steps, cb + 8 * steps, cr + 8 * steps, destination + 32 * steps,
                         count - 8 * steps);
}

namespace {

// The decoder's store on samples cut to 8 bits (-128 ... 127): there the
// doublings of StoreDecodedArgbVector never saturate, so they are shifts,
// and no sum of the matrix leaves 16 bits (luma -299 ... 4460, the largest
// chroma term 4327), so plain additions give its saturating ones' values.
// A chroma term is the same for every pixel its sample serves: each is
// worked out once per sample and then repeated.
struct DecodedStore {
  __m128i yScale, crToR, cbToG, crToG, cbToB;
  explicit DecodedStore(const YuvToRgbMatrix& m)
      : yScale(_mm_set1_epi16(m.yScale)),
        crToR(_mm_set1_epi16(m.crToR)),
        cbToG(_mm_set1_epi16(m.cbToG)),
        crToG(_mm_set1_epi16(m.crToG)),
        cbToB(_mm_set1_epi16(m.cbToB)) {}
};

inline __m128i Cut8(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(-128)), _mm_set1_epi16(127));
}
inline __m128i Load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Levels of luminance in units of 1/16, half a unit added.
inline __m128i DecodedLumaLevels(const DecodedStore& m, const int16_t* y) {
  const __m128i v = _mm_slli_epi16(_mm_add_epi16(Cut8(Load8(y)), _mm_set1_epi16(112)), 6);
  return _mm_add_epi16(_mm_mulhi_epi16(v, m.yScale), _mm_set1_epi16(8));
}

struct Terms {
  __m128i r, g, b;
};
inline Terms ChromaTerms(const DecodedStore& m, __m128i cb, __m128i cr) {
  const __m128i b = _mm_slli_epi16(Cut8(cb), 7), r = _mm_slli_epi16(Cut8(cr), 7);
  return {_mm_mulhi_epi16(r, m.crToR), _mm_add_epi16(_mm_mulhi_epi16(b, m.cbToG), _mm_mulhi_epi16(r, m.crToG)),
          _mm_mulhi_epi16(b, m.cbToB)};
}
template <class Op>
inline Terms Each(const Terms& t, Op op) {
  return {op(t.r), op(t.g), op(t.b)};
}
inline __m128i Twice16Low(__m128i v) { return _mm_unpacklo_epi16(v, v); }
inline __m128i Twice16High(__m128i v) { return _mm_unpackhi_epi16(v, v); }
inline __m128i Twice32Low(__m128i v) { return _mm_unpacklo_epi32(v, v); }
inline __m128i Twice32High(__m128i v) { return _mm_unpackhi_epi32(v, v); }

// Levels 0 ... 255: (v clamped to 0 ... 4080) >> 4 is the unsigned byte
// saturation of v >> 4.
inline __m128i Bytes(__m128i low, __m128i high) {
  return _mm_packus_epi16(_mm_srai_epi16(low, 4), _mm_srai_epi16(high, 4));
}

// Sixteen pixels: luminance levels of pixels 0-7 and 8-15, the chroma
// terms of each pixel.
inline void StoreSixteen(uint8_t* out, __m128i l0, __m128i l1, const Terms& t0, const Terms& t1, bool stream) {
  const __m128i r = Bytes(_mm_add_epi16(l0, t0.r), _mm_add_epi16(l1, t1.r));
  const __m128i g = Bytes(_mm_add_epi16(l0, t0.g), _mm_add_epi16(l1, t1.g));
  const __m128i b = Bytes(_mm_add_epi16(l0, t0.b), _mm_add_epi16(l1, t1.b));
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
  const __m128i raLow = _mm_unpacklo_epi8(r, alpha), raHigh = _mm_unpackhi_epi8(r, alpha);
  StoreRow(out, _mm_unpacklo_epi16(bgLow, raLow), stream);
  StoreRow(out + 16, _mm_unpackhi_epi16(bgLow, raLow), stream);
  StoreRow(out + 32, _mm_unpacklo_epi16(bgHigh, raHigh), stream);
  StoreRow(out + 48, _mm_unpackhi_epi16(bgHigh, raHigh), stream);
}

inline void StoreLineArgb(const DecodedStore& m, int shape, const DecodedLine& line, bool stream) {
  if (shape == kLinePairs) {
    const Terms t = ChromaTerms(m, Load8(line.cb), Load8(line.cr));
    StoreSixteen(line.out, DecodedLumaLevels(m, line.luma[0]), DecodedLumaLevels(m, line.luma[1]),
                 Each(t, Twice16Low), Each(t, Twice16High), stream);
  } else if (shape == kLineQuads) {
    const Terms t = ChromaTerms(m, Load8(line.cb), Load8(line.cr));
    const Terms low = Each(t, Twice16Low), high = Each(t, Twice16High);
    StoreSixteen(line.out, DecodedLumaLevels(m, line.luma[0]), DecodedLumaLevels(m, line.luma[1]),
                 Each(low, Twice32Low), Each(low, Twice32High), stream);
    StoreSixteen(line.out + 64, DecodedLumaLevels(m, line.luma[2]), DecodedLumaLevels(m, line.luma[3]),
                 Each(high, Twice32Low), Each(high, Twice32High), stream);
  } else {
    const Terms low = Each(ChromaTerms(m, Load4(line.cb), Load4(line.cr)), Twice16Low);
    StoreSixteen(line.out, DecodedLumaLevels(m, line.luma[0]), DecodedLumaLevels(m, line.luma[1]),
                 Each(low, Twice32Low), Each(low, Twice32High), stream);
  }
}

// '2vuy' levels of samples of any value: saturating, as value + 128 is
// for every 16-bit value.
inline __m128i Levels2vuy(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(v, _mm_set1_epi16(128)), _mm_set1_epi16(1)),
                       _mm_set1_epi16(254));
}
// Eight pixel pairs: their luminance (pixels 0-7, 8-15) and the (Cb, Cr)
// of each pair as 32-bit lanes (pairs 0-3, 4-7).
// '2vuy' bytes of sixteen samples of any value (a, then b): value + 128
// saturated to a byte and then kept within 1 ... 254, the bytes of
// Levels2vuy.
inline __m128i Bytes2vuy(__m128i a, __m128i b) {
  const __m128i offset = _mm_set1_epi16(128);
  const __m128i bytes = _mm_packus_epi16(_mm_adds_epi16(a, offset), _mm_adds_epi16(b, offset));
  return _mm_min_epu8(_mm_max_epu8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(static_cast<char>(254)));
}
inline void StoreEightPairs(uint8_t* out, const int16_t* y0, const int16_t* y1, __m128i c0, __m128i c1) {
  const __m128i luma = Bytes2vuy(Load8(y0), Load8(y1));
  const __m128i chroma = _mm_packus_epi16(c0, c1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chroma, luma));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(chroma, luma));
}

}  // namespace

void StoreDecodedLinesArgb(int hd, int shape, const DecodedLine* lines, int count, bool stream) {
  const DecodedStore m(hd ? kBt709ToRgb : kBt601ToRgb);
  for (int i = 0; i < count; ++i)
    StoreLineArgb(m, shape, lines[i], stream && (reinterpret_cast<uintptr_t>(lines[i].out) & 15) == 0);
}

void StoreDecodedMacroblockArgb(int hd, const int16_t (*blocks)[64], uint8_t* out, ptrdiff_t pitch, bool stream) {
  const DecodedStore m(hd ? kBt709ToRgb : kBt601ToRgb);
  for (int l = 0; l < 16; ++l, out += pitch) {
    const int r = 8 * (l & 7), half = l >> 3;
    const DecodedLine line = {out, {blocks[2 * half] + r, blocks[2 * half + 1] + r, nullptr, nullptr},
                              blocks[6 + half] + r, blocks[4 + half] + r};
    StoreLineArgb(m, kLinePairs, line, stream && (reinterpret_cast<uintptr_t>(out) & 15) == 0);
  }
}

void StoreDecodedMacroblock2vuy(const int16_t (*blocks)[64], uint8_t* out, ptrdiff_t pitch) {
  for (int l = 0; l < 16; ++l, out += pitch) {
    const int r = 8 * (l & 7), half = l >> 3;
    // Each pair's Cb and Cr beside each other, as bytes.
    const __m128i cb = Load8(blocks[6 + half] + r), cr = Load8(blocks[4 + half] + r);
    const __m128i chroma = Bytes2vuy(_mm_unpacklo_epi16(cb, cr), _mm_unpackhi_epi16(cb, cr));
    const __m128i luma = Bytes2vuy(Load8(blocks[2 * half] + r), Load8(blocks[2 * half + 1] + r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chroma, luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(chroma, luma));
  }
}

// The means of each chroma level and the next one's (the last lane of
// `count` with itself): what the smoothing gives the second pair.
inline __m128i NextMeans(__m128i levels, int count) {
  const __m128i next = _mm_insert_epi16(_mm_srli_si128(levels, 2), _mm_extract_epi16(levels, 7), 7);
  const __m128i last = count == 8 ? next : _mm_insert_epi16(next, _mm_extract_epi16(levels, 3), 3);
  return _mm_srli_epi16(_mm_add_epi16(levels, last), 1);
}

namespace {

inline void StoreLine2vuy(int shape, const DecodedLine& line, bool smooth) {
  if (shape == kLineEdgeQuads) {
    const __m128i cb = Levels2vuy(Load4(line.cb)), cr = Levels2vuy(Load4(line.cr));
    const __m128i c = _mm_unpacklo_epi16(cb, cr);
    if (smooth) {
      const __m128i means = _mm_unpacklo_epi16(NextMeans(cb, 4), NextMeans(cr, 4));
      StoreEightPairs(line.out, line.luma[0], line.luma[1], _mm_unpacklo_epi32(c, means),
                      _mm_unpackhi_epi32(c, means));
    } else {
      StoreEightPairs(line.out, line.luma[0], line.luma[1], Twice32Low(c), Twice32High(c));
    }
    return;
  }
  const __m128i cb = Levels2vuy(Load8(line.cb)), cr = Levels2vuy(Load8(line.cr));
  const __m128i low = _mm_unpacklo_epi16(cb, cr), high = _mm_unpackhi_epi16(cb, cr);
  if (shape == kLinePairs) {
    StoreEightPairs(line.out, line.luma[0], line.luma[1], low, high);
  } else if (smooth) {
    const __m128i mcb = NextMeans(cb, 8), mcr = NextMeans(cr, 8);
    const __m128i meansLow = _mm_unpacklo_epi16(mcb, mcr), meansHigh = _mm_unpackhi_epi16(mcb, mcr);
    StoreEightPairs(line.out, line.luma[0], line.luma[1], _mm_unpacklo_epi32(low, meansLow),
                    _mm_unpackhi_epi32(low, meansLow));
    StoreEightPairs(line.out + 32, line.luma[2], line.luma[3], _mm_unpacklo_epi32(high, meansHigh),
                    _mm_unpackhi_epi32(high, meansHigh));
  } else {
    StoreEightPairs(line.out, line.luma[0], line.luma[1], Twice32Low(low), Twice32High(low));
    StoreEightPairs(line.out + 32, line.luma[2], line.luma[3], Twice32Low(high), Twice32High(high));
  }
}

}  // namespace

void StoreDecodedLines2vuy(int shape, const DecodedLine* lines, int count, bool smooth) {
  smooth = smooth && shape != kLinePairs;
  for (int i = 0; i < count; ++i) StoreLine2vuy(shape, lines[i], smooth);
}

void StoreDecodedRowsArgb(int hd, int shape, const int16_t* const* luma, const int16_t* cb, const int16_t* cr,
                          uint8_t* out, ptrdiff_t pitch, bool stream) {
  const DecodedStore m(hd ? kBt709ToRgb : kBt601ToRgb);
  for (int l = 0; l < 8; ++l, out += pitch) {
    const int r = 8 * l;
    const DecodedLine line = {out, {luma[0] + r, luma[1] + r, luma[2] ? luma[2] + r : nullptr, luma[3] ? luma[3] + r : nullptr},
                              cb + r, cr + r};
    StoreLineArgb(m, shape, line, stream && (reinterpret_cast<uintptr_t>(out) & 15) == 0);
  }
}

void StoreDecodedRows2vuy(int shape, const int16_t* const* luma, const int16_t* cb, const int16_t* cr, uint8_t* out,
                          ptrdiff_t pitch, bool smooth) {
  smooth = smooth && shape != kLinePairs;
  for (int l = 0; l < 8; ++l, out += pitch) {
    const int r = 8 * l;
    const DecodedLine line = {out, {luma[0] + r, luma[1] + r, luma[2] ? luma[2] + r : nullptr, luma[3] ? luma[3] + r : nullptr},
                              cb + r, cr + r};
    StoreLine2vuy(shape, line, smooth);
  }
}
