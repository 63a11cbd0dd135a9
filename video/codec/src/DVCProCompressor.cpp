#include "video/codec/src/DVCProCompressor.h"

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include <emmintrin.h>

#include "video/codec/PixelConversion.h"
#include "video/codec/Transforms.h"
#include "video/codec/src/DifFraming.h"
#include "video/codec/src/EncoderVectors.h"

using encodervectors::LumaRow;

namespace {

// Shifts by index (1-15), class and area (scan positions 1-5, 6-20, 21-42,
// 43-63); class 3 carries its extra halving.
const uint8_t kShifts[16][4][4] = {
    {},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 2}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 2, 2}},
    {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}},
    {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 2}, {1, 2, 2, 3}},
    {{0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 2, 2}, {1, 2, 2, 3}},
    {{0, 0, 0, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {2, 2, 3, 3}},
    {{0, 0, 1, 1}, {0, 1, 1, 2}, {1, 2, 2, 3}, {2, 2, 3, 3}},
    {{0, 0, 1, 1}, {1, 1, 2, 2}, {1, 2, 2, 3}, {2, 3, 3, 4}},
    {{0, 1, 1, 2}, {1, 1, 2, 2}, {2, 2, 3, 3}, {2, 3, 3, 4}},
    {{0, 1, 1, 2}, {1, 2, 2, 3}, {2, 2, 3, 3}, {3, 3, 4, 4}},
    {{1, 1, 2, 2}, {1, 2, 2, 3}, {2, 3, 3, 4}, {3, 3, 4, 4}},
    {{1, 1, 2, 2}, {2, 2, 3, 3}, {2, 3, 3, 4}, {3, 4, 4, 5}},
    {{1, 2, 2, 3}, {2, 2, 3, 3}, {3, 3, 4, 4}, {3, 4, 4, 5}},
};

// The areas of the scan, for the shifts: positions 1-5, 6-20, 21-42 and
// 43-63 (see fAreaStart).

uint16_t gWeights88[64];
uint16_t gWeights248[64];
std::once_flag gTablesBuilt;

void BuildTables() {
  const double* w = DvWeights();
  for (int i = 0; i < 64; ++i) {
    const int p = kScan88[i];
    gWeights88[i] = static_cast<uint16_t>(static_cast<int>(w[p % 8] * w[p / 8] * 0.5 * 131072 + 0.5));
    const int q = kScan248[i];
    double v = w[q % 8] * w[2 * ((q / 8) % 4)] * 0.5 * 131072 + 0.5;
    if (v > 65535.0) v = 65535.0;
    gWeights248[i] = static_cast<uint16_t>(static_cast<int>(v));
  }
  gWeights88[0] = gWeights248[0] = 0;
  DifVlc::BuildTables();
}

// Class by the largest weighted magnitude: luma, Cr, Cb.
int ClassOf(int peak, int kind) {
  const int step = peak < 12 ? 0 : peak < 24 ? 1 : peak < 36 ? 2 : 3;
  const int c = step + kind;
  return c > 3 ? 3 : c;
}

// The interlace measure of one 8-line block: A against the neighbouring
// lines, B against the lines two away.
bool Prefers248(const int16_t* block) {
  // The 8 lines as unsigned bytes, one to a register's low half; the
  // rounding-up byte average and the sums of absolute differences.
  __m128i lines[8];
  const __m128i bias = _mm_set1_epi16(128);
  for (int l = 0; l < 8; ++l) {
    const __m128i v = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * l)), bias);
    lines[l] = _mm_packus_epi16(v, _mm_setzero_si128());
  }
  __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
  for (int i = 1; i <= 6; ++i) a = _mm_add_epi64(a, _mm_sad_epu8(lines[i], _mm_avg_epu8(lines[i - 1], lines[i + 1])));
  for (int i = 2; i <= 5; ++i) b = _mm_add_epi64(b, _mm_sad_epu8(lines[i], _mm_avg_epu8(lines[i - 2], lines[i + 2])));
  return 5 * _mm_cvtsi128_si32(a) > 9 * _mm_cvtsi128_si32(b);
}

constexpr int kAreaOffset[6] = {4, 18, 32, 46, 60, 70};
constexpr int kAreaBits[6] = {104, 104, 104, 104, 72, 72};
// Where the four blocks of a 4:2:2 macroblock go; areas 1 and 3 stay empty.
constexpr int kArea422[4] = {0, 2, 4, 5};

// BT.601 studio range from 8-bit RGB, in double precision as the SD
// conversion has it.
inline int LumaOf(int r, int g, int b) {
  return static_cast<int>((65.738 * r + 129.057 * g + 25.064 * b) / 256 + 0.5) - 112;
}
inline int CbSum(double r, double g, double b) { return static_cast<int>((-37.945 * r - 74.494 * g + 112.439 * b) / 256 + 0.5); }
inline int CrSum(double r, double g, double b) { return static_cast<int>((112.439 * r - 94.154 * g - 18.285 * b) / 256 + 0.5); }

}  // namespace

DVCProCompressor::DVCProCompressor(int32_t sourceKind, DVCodecType type, int32_t toleranceSearch)
    : fToleranceSearch(toleranceSearch),
      fSourceKind(sourceKind),
      fType(type),
      f411(DVFormats::Is411(type)),
      fLumaBlocks(f411 ? 4 : 2),
      fBlocksPerMacroblock(fLumaBlocks + 2),
      fIterator(CreateMacroBlockIterator(type)) {
  std::call_once(gTablesBuilt, BuildTables);
  std::memset(fSamples, 0, sizeof fSamples);
  for (int i = 0; i < kSlots; ++i) {
    fBuffers[i].bits = fBits[i];
    fDC[i] = 256;
  }
}

DVCProCompressor::~DVCProCompressor() = default;

int DVCProCompressor::QuantiserShift(int q, int c, int a) { return kShifts[q][c][a]; }
const uint16_t* DVCProCompressor::Weights88() {
  std::call_once(gTablesBuilt, BuildTables);
  return gWeights88;
}
const uint16_t* DVCProCompressor::Weights248() {
  std::call_once(gTablesBuilt, BuildTables);
  return gWeights248;
}

void DVCProCompressor::SetSource(const uint8_t* source, int32_t rowStep) {
  fSource = source;
  fRowStep = rowStep;
}

void DVCProCompressor::EncodeChannel(int32_t channel, uint8_t* frame) {
  if (!fIterator || !fSource || !frame) return;
  DifFraming::WalkChannel(fType, *fIterator, channel, frame,
                          [this](uint8_t* out, uint8_t id, int first, const MacroBlockPlacement* placements) {
                            EncodeSegmentSD(out, id, first, placements);
                          });
}

void DVCProCompressor::EncodeSequences(int32_t channel, uint8_t* frame, int first, int end, uint8_t* entering) {
  if (!fIterator || !fSource || !frame) return;
  int k = 0;
  DifFraming::WalkSequences(fType, *fIterator, channel, frame, first, end, true,
                            [&](uint8_t* out, uint8_t id, int block, const MacroBlockPlacement* placements) {
                              if (entering) entering[k++] = static_cast<uint8_t>(fPreviousIndex);
                              EncodeSegmentSD(out, id, block, placements);
                              return true;
                            });
}

int DVCProCompressor::ReencodeUntilAgreed(int32_t channel, uint8_t* frame, int first, int end, int previous,
                                          const uint8_t* entering, bool* agreed) {
  *agreed = false;
  if (!fIterator || !fSource || !frame) return 0;
  fPreviousIndex = previous;
  int k = 0, again = 0;
  DifFraming::WalkSequences(fType, *fIterator, channel, frame, first, end, false,
                            [&](uint8_t* out, uint8_t id, int block, const MacroBlockPlacement* placements) {
                              if (entering[k++] == fPreviousIndex) {
                                *agreed = true;
                                return false;
                              }
                              EncodeSegmentSD(out, id, block, placements);
                              ++again;
                              return true;
                            });
  return again;
}

void DVCProCompressor::Unpack2vuy(const MacroBlockPlacement* placements) {
  for (int m = 0; m < 5; ++m) {
    int16_t(*blocks)[64] = fSamples + m * fBlocksPerMacroblock;
    const int x = placements[m].x;
    const uint8_t* base = fSource + static_cast<ptrdiff_t>(8 * placements[m].y) * fRowStep + (f411 ? 64 : 32) * x;
    for (int l = 0; l < 8; ++l) {
      const uint8_t* line = base + static_cast<ptrdiff_t>(l) * fRowStep;
      if (!f411) {
        LumaRow(line, blocks[0] + 8 * l);
        LumaRow(line + 16, blocks[1] + 8 * l);
        encodervectors::ChromaRows(line, blocks[2] + 8 * l, blocks[3] + 8 * l);
        continue;
      }
      // The rightmost column's macroblocks are 16 x 16: the right half of
      // each block row comes from 8 lines below.
      const bool tall = x == 22;
      const uint8_t* lower = line + static_cast<ptrdiff_t>(8) * fRowStep;
      for (int j = 0; j < 4; ++j) {
        const uint8_t* p = tall ? (j < 2 ? line : lower) + 16 * (j & 1) : line + 16 * j;
        LumaRow(p, blocks[j] + 8 * l);
        // Groups 2j and 2j + 1: the chroma of their first pixels.
        blocks[4][8 * l + 2 * j] = static_cast<int16_t>(p[2] - 128);
        blocks[5][8 * l + 2 * j] = static_cast<int16_t>(p[0] - 128);
        blocks[4][8 * l + 2 * j + 1] = static_cast<int16_t>(p[10] - 128);
        blocks[5][8 * l + 2 * j + 1] = static_cast<int16_t>(p[8] - 128);
      }
    }
  }
}

void DVCProCompressor::Unpack(const MacroBlockPlacement* placements) {
  if (fSourceKind == kSource2vuy) {
    Unpack2vuy(placements);
    return;
  }
  if (fSourceKind != kSourceArgb) return;
  const bool argb = fSourceKind == kSourceArgb;
  const int bytesPerPixel = argb ? 4 : 2;
  for (int m = 0; m < 5; ++m) {
    int16_t(*blocks)[64] = fSamples + m * fBlocksPerMacroblock;
    const int x = placements[m].x;
    const int y = placements[m].y;
    const int macroWidth = f411 ? 32 : 16;
    const uint8_t* base = fSource + static_cast<ptrdiff_t>(8 * y) * fRowStep + macroWidth * x * bytesPerPixel;
    // Rows of the picture the macroblock's blocks read: for the rightmost
    // 4:1:1 column the second half of each row comes from 8 lines below.
    for (int l = 0; l < 8; ++l) {
      const uint8_t* line = base + static_cast<ptrdiff_t>(l) * fRowStep;
      const uint8_t* lower = line + static_cast<ptrdiff_t>(8) * fRowStep;
      if (f411) {
        const bool tall = x == 22;
        for (int g = 0; g < 8; ++g) {
          const int pixel = tall ? 4 * (g & 3) : 4 * g;
          const uint8_t* row = tall && g >= 4 ? lower : line;
          int16_t* luma = blocks[g / 2] + 8 * l + 4 * (g % 2);
          if (!argb) {
            const uint8_t* p = row + 2 * pixel;
            for (int j = 0; j < 4; ++j) luma[j] = static_cast<int16_t>(p[2 * j + 1] - 128);
            blocks[4][8 * l + g] = static_cast<int16_t>(p[2] - 128);
            blocks[5][8 * l + g] = static_cast<int16_t>(p[0] - 128);
            continue;
          }
          for (int j = 0; j < 4; ++j) {
            const uint8_t* p = row + 4 * (pixel + j);
            luma[j] = static_cast<int16_t>(LumaOf(p[2], p[1], p[0]));
          }
          // The chroma of the group from a 1-3-4-3-1 filter around its
          // first pixel; the picture's left edge keeps the right half.
          const int first = 32 * x + pixel;
          const bool edge = first == 0;
          double sum[3] = {0, 0, 0};
          const int taps[5] = {1, 3, 4, 3, 1};
          for (int t = edge ? 2 : 0; t < 5; ++t) {
            int at = pixel + t - 2;
            const uint8_t* p = row + 4 * at;
            for (int c = 0; c < 3; ++c) sum[c] += taps[t] * p[2 - c];
          }
          const int cb = CbSum(sum[0], sum[1], sum[2]);
          const int cr = CrSum(sum[0], sum[1], sum[2]);
          const int divisor = edge ? 8 : 12;
          const int half = edge ? 4 : 6;
          blocks[4][8 * l + g] = static_cast<int16_t>((cr + half) / divisor);
          blocks[5][8 * l + g] = static_cast<int16_t>((cb + half) / divisor);
        }
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        if (!argb) {
          const uint8_t* p = line + 4 * k;
          blocks[k / 4][8 * l + 2 * (k % 4)] = static_cast<int16_t>(p[1] - 128);
          blocks[k / 4][8 * l + 2 * (k % 4) + 1] = static_cast<int16_t>(p[3] - 128);
          blocks[2][8 * l + k] = static_cast<int16_t>(p[2] - 128);
          blocks[3][8 * l + k] = static_cast<int16_t>(p[0] - 128);
          continue;
        }
        const uint8_t* p = line + 8 * k;
        blocks[k / 4][8 * l + 2 * (k % 4)] = static_cast<int16_t>(LumaOf(p[2], p[1], p[0]));
        blocks[k / 4][8 * l + 2 * (k % 4) + 1] = static_cast<int16_t>(LumaOf(p[6], p[5], p[4]));
        blocks[2][8 * l + k] = static_cast<int16_t>(CrSum(p[2], p[1], p[0]));
        blocks[3][8 * l + k] = static_cast<int16_t>(CbSum(p[2], p[1], p[0]));
      }
    }
  }
}

void DVCProCompressor::Transform() {
  const int blocks = 5 * fBlocksPerMacroblock;
  for (int i = 0; i < blocks; ++i) {
    const int b = i % fBlocksPerMacroblock;
    const int16_t* samples = fSamples[i];
    const bool mode248 = Prefers248(samples);
    std::memcpy(fCoefficients, samples, sizeof fCoefficients);
    if (mode248)
      ForwardDct248(fCoefficients);
    else
      ForwardDct8x8(fCoefficients);
    fMode[i] = mode248 ? 1 : 0;
    fDC[i] = static_cast<int16_t>((fCoefficients[0] + 2) >> 2);
    alignas(16) int16_t scan[64];
    if (mode248)
      Gather248Scan(fCoefficients, reinterpret_cast<uint32_t*>(scan));
    else
      Gather88Scan(fCoefficients, scan);
    alignas(16) uint16_t weighted[64];
    uint64_t coded = 0;
    encodervectors::WeighSD(scan, mode248 ? gWeights248 : gWeights88, weighted, &fSigns[i], &coded);
    const uint64_t listed = coded;
    // The listed positions in increasing order; the peak is among them.
    int peak = 0, count = 0;
    for (; coded; coded &= coded - 1) {
      const int s = __builtin_ctzll(coded);
      const int w = weighted[s];
      if (w > peak) peak = w;
      fPositions[i][count] = static_cast<uint8_t>(s);
      fWeighted[i][count] = static_cast<uint16_t>(w);
      ++count;
    }
    fPositions[i][count] = 64;
    fListCount[i] = count;
    // Where the entries of areas 1, 2 and 3 (positions from 6, 21, 43) begin.
    fAreaStart[i][0] = 0;
    fAreaStart[i][1] = static_cast<uint8_t>(__builtin_popcountll(listed & 0x3FULL));
    fAreaStart[i][2] = static_cast<uint8_t>(__builtin_popcountll(listed & 0x1FFFFFULL));
    fAreaStart[i][3] = static_cast<uint8_t>(__builtin_popcountll(listed & 0x7FFFFFFFFFFULL));
    fAreaStart[i][4] = static_cast<uint8_t>(count);
    const int kind = b < fLumaBlocks ? 0 : (b == fLumaBlocks ? 1 : 2);
    fClass[i] = ClassOf(peak, kind);
  }
}

int DVCProCompressor::CountBits(int q, int set) {
  int total = 0;
  for (int m = 0; m < 5; ++m) {
    int macroblock = 0;
    for (int b = 0; b < fBlocksPerMacroblock; ++b) {
      const int i = m * fBlocksPerMacroblock + b;
      const uint8_t* shifts = kShifts[q][fClass[i]];
      const uint16_t* weighted = fWeighted[i];
      uint16_t* quantised = fQuantised[set][i];
      // Each area's entries at its own shift, limited to 255 (there is no
      // code word above), eight at a time; then the lengths of the
      // entries that stay above zero.
      uint64_t nonzero = 0;
      for (int area = 0; area < 4; ++area) {
        const int shift = shifts[area];
        const int end = fAreaStart[i][area + 1];
        int k = fAreaStart[i][area];
        const __m128i count = _mm_cvtsi32_si128(shift);
        for (; k + 8 <= end; k += 8) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weighted + k));
          const __m128i a = _mm_min_epi16(_mm_srl_epi16(v, count), _mm_set1_epi16(255));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(quantised + k), a);
          const __m128i zero = _mm_cmpeq_epi16(a, _mm_setzero_si128());
          nonzero |= static_cast<uint64_t>(~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xFF)
                     << k;
        }
        for (; k < end; ++k) {
          int a = weighted[k] >> shift;
          if (a > 255) a = 255;
          quantised[k] = static_cast<uint16_t>(a);
          if (a) nonzero |= uint64_t{1} << k;
        }
      }
      int previous = 0, bits = 0;
      for (; nonzero; nonzero &= nonzero - 1) {
        const int k = __builtin_ctzll(nonzero);
        const int p = fPositions[i][k];
        bits += DifVlc::gCountLengths[quantised[k]][(p - previous) & 63];
        previous = p;
      }
      if (macroblock < DifVlc::kOverflowCount) {
        macroblock += bits;
        if (bits > DifVlc::kMaxBlockBits) macroblock = DifVlc::kOverflowCount;
      }
    }
    fMacroblockCount[set][m] = macroblock;
    total += macroblock;
  }
  return total;
}

void DVCProCompressor::EncodeSegmentSD(uint8_t* out, uint8_t sequenceByte, int firstBlock,
                                       const MacroBlockPlacement* placements) {
  Unpack(placements);
  Transform();
  const int q = DifFraming::SearchQuantiser(fPreviousIndex, kMaxIndex, kBudget, fToleranceSearch != 0, fSetIndex,
                                            [this](int index, int set) { return CountBits(index, set); });
  fPreviousIndex = q;
  fSegmentIndex = q;
  for (int m = 0; m < 5; ++m) fIndex[m] = q;
  if (!fToleranceSearch && q > 1 && q < kMaxIndex) {
    const int finer = fSetIndex[0] == q - 1 ? 0 : 1;
    const int coarse = 1 - finer;
    int best = -1, bestMask = 0;
    for (int mask = 0; mask < 32; ++mask) {
      int total = 0;
      for (int m = 0; m < 5; ++m) total += fMacroblockCount[(mask >> m) & 1 ? finer : coarse][m];
      if (total <= kBudget && total > 0 && total > best) {
        best = total;
        bestMask = mask;
      }
    }
    for (int m = 0; m < 5; ++m)
      if ((bestMask >> m) & 1) fIndex[m] = q - 1;
  }
  Pack(out, sequenceByte, firstBlock);
}

void DVCProCompressor::Pack(uint8_t* out, uint8_t sequenceByte, int firstBlock) {
  fChosenCount = 0;
  for (int m = 0; m < 5; ++m) {
    const int set = fSetIndex[0] == fIndex[m] ? 0 : 1;
    fChosenCount += fMacroblockCount[set][m];
    for (int area = 0; area < 6; ++area) {
      BlockBitBuffer& buffer = fBuffers[m * 6 + area];
      buffer.capacity = buffer.limit = kAreaBits[area];
      int b = area;
      if (!f411) b = area == 0 ? 0 : area == 2 ? 1 : area == 4 ? 2 : area == 5 ? 3 : -1;
      if (b < 0) {
        // An empty block: DC 256 (its low bit 0), 8-8, class 0, end of block.
        DifVlc::PackBlock(buffer, 0x00, nullptr, nullptr, 0, 0);
        continue;
      }
      const int i = m * fBlocksPerMacroblock + b;
      const uint8_t header = static_cast<uint8_t>((fDC[i] & 1) << 7 | fMode[i] << 6 | fClass[i] << 4);
      DifVlc::PackBlock(buffer, header, fPositions[i], fQuantised[set][i], fListCount[i], fSigns[i]);
    }
  }
  DifVlc::DistributeBits(fBuffers, 5, 6);
  for (int m = 0; m < 5; ++m) {
    uint8_t* block = out + m * DVFormats::kDifBlockBytes;
    block[0] = 0x90;
    block[1] = sequenceByte;
    block[2] = static_cast<uint8_t>(firstBlock + m);
    block[3] = static_cast<uint8_t>(16 - fIndex[m]);
    for (int area = 0; area < 6; ++area) {
      int b = area;
      if (!f411) b = area == 0 ? 0 : area == 2 ? 1 : area == 4 ? 2 : area == 5 ? 3 : -1;
      const int dc = b < 0 ? 256 : fDC[m * fBlocksPerMacroblock + b];
      uint8_t* at = block + kAreaOffset[area];
      at[0] = static_cast<uint8_t>((dc >> 1) & 0xFF);
      std::memcpy(at + 1, fBits[m * 6 + area], kAreaBits[area] / 8);
    }
  }
}
