#include "video/codec/src/DVCProHDCompressor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>


#include "video/codec/PixelConversion.h"
#include "video/codec/Transforms.h"
#include "video/codec/src/DifFraming.h"
#include "video/codec/src/EncoderVectors.h"

// The weighting matrices of the HD types in natural order (1080-line
// luminance and chrominance, 720-line luminance and chrominance); entry 0
// plays no part.
const uint16_t kHDWeights[4][64] = {
    {128, 16, 17, 18, 18, 19, 42,  44,  16, 17, 18, 18, 19, 38, 43,  45,  17, 18, 19, 19, 40, 41,
    45,  48, 18, 18, 19, 40, 41,  42,  46, 49, 18, 19, 40, 41, 42,  43,  48, 101, 19, 38, 41, 42,
    43,  44, 98, 104, 42, 43, 45, 46, 48, 98, 109, 116, 44, 45, 48, 49, 101, 104, 116, 123},
    {128, 16, 17, 25, 26, 26,  42,  44,  16,  17,  25,  25,  26,  38,  43,  91,  17,  25,  26,  27,  40,  41,
    91,  96, 25, 25, 27, 40,  41,  84,  93,  197, 26,  26,  40,  41,  84,  86,  191, 203, 26,  38,  41,  84,
    86,  177, 197, 209, 42, 43, 91, 93, 191, 197, 219, 232, 44, 91, 96, 197, 203, 209, 232, 246},
    {128, 16, 17, 18, 18, 19, 42,  44,  16, 17, 18, 18, 19, 38, 43,  68,  17, 18, 19, 19, 40, 41,
    68,  96, 18, 18, 19, 40, 41,  63,  92, 98, 18, 19, 40, 41, 63,  86,  96, 202, 19, 38, 41, 63,
    86,  88, 196, 208, 42, 43, 68, 92, 96, 196, 218, 232, 44, 68, 96, 98, 202, 208, 232, 246},
    {128, 24,  26,  36,  36,  38,  84,  88,  24,  26,  36,  36,  38,  76,  86,  182, 26,  36,  38,  38,  80,  82,
    182, 192, 36,  36,  38,  80,  82,  168, 186, 394, 36,  38,  80,  82,  168, 192, 382, 406, 38,  76,  82,  168,
    172, 354, 394, 418, 84, 86, 182, 186, 382, 394, 438, 464, 88, 182, 192, 394, 406, 418, 464, 492},
};

namespace {

struct QuantiserEntry {
  int16_t step, qno, class0;
  int32_t multiplier, shift;
};
const QuantiserEntry kQuantisers[32] = {
    {1, 1, 0, 1, 0},        {1, 1, 0, 1, 0},        {2, 2, 0, 1, 1},        {3, 3, 0, 21856, 16},
    {4, 4, 0, 1, 2},        {5, 5, 0, 13112, 16},   {6, 6, 0, 10928, 16},   {7, 7, 0, 9364, 16},
    {8, 8, 0, 1, 3},        {10, 5, 1, 13112, 17},  {12, 6, 1, 10928, 17},  {14, 7, 1, 9364, 17},
    {16, 9, 0, 1, 4},       {18, 10, 0, 3642, 16},  {20, 11, 0, 3278, 16},  {22, 12, 0, 2980, 16},
    {24, 13, 0, 2732, 16},  {28, 14, 0, 2341, 16},  {32, 9, 1, 1, 5},       {36, 10, 1, 3642, 17},
    {40, 11, 1, 3278, 17},  {44, 12, 1, 2980, 17},  {48, 13, 1, 2732, 17},  {52, 15, 0, 2521, 16},
    {56, 14, 1, 2341, 17},  {64, 9, 2, 1, 6},       {72, 10, 2, 3642, 18},  {80, 11, 2, 3278, 18},
    {88, 12, 2, 2980, 18},  {96, 13, 2, 2732, 18},  {104, 15, 1, 2521, 18}, {112, 14, 2, 2341, 18},
};

// Multipliers in scan order: 32 / w × 16384.
uint16_t gScanWeights[4][64];
std::once_flag gBuilt;

void BuildTables() {
  const uint16_t* raster[4] = {kHDWeights[0], kHDWeights[1], kHDWeights[2], kHDWeights[3]};
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 64; ++i)
      gScanWeights[t][i] = static_cast<uint16_t>(static_cast<int>(32.0 / raster[t][kScan88[i]] * 16384 + 0.5));
    gScanWeights[t][0] = 0;
  }
  DifVlc::BuildTables();
}

constexpr int kAreaOffset[8] = {4, 14, 24, 34, 44, 54, 64, 72};
constexpr int kAreaBits[8] = {72, 72, 72, 72, 72, 72, 56, 56};

inline int Quantise(int magnitude, int q, int n) {
  const QuantiserEntry& e = kQuantisers[q];
  int a = e.multiplier == 1 ? magnitude >> (e.shift + n)
                            : static_cast<int>((static_cast<uint32_t>(magnitude) * e.multiplier) >> 16) >>
                                  (e.shift + n - 16);
  return a > 255 ? 255 : a;
}

}  // namespace

DVCProHDCompressor::DVCProHDCompressor(int32_t sourceKind, DVCodecType type, int32_t toleranceSearch,
                                       int32_t segmentBytes)
    : fToleranceSearch(toleranceSearch),
      fFieldAllowed(type == 1 || ((type == 2 || type == 8) && sourceKind <= kSourceV210)),
      fSourceKind(sourceKind),
      fType(type),
      fDepth(sourceKind == kSourceV210 ? 10 : 8),
      fSegmentBytes(segmentBytes),
      fBudget(DVFormats::IsFullRaster(type) ? segmentBytes * 8 - 800 : 2400),
      fZeroTarget(static_cast<int32_t>(2560.0f - static_cast<float>(fBudget) / 5.4f)),
      fIterator(CreateMacroBlockIterator(type)) {
  std::call_once(gBuilt, BuildTables);
  const bool lines1080 = type == 1 || type == 2 || type == 8;
  fLumaWeights = gScanWeights[lines1080 ? 0 : 2];
  fChromaWeights = gScanWeights[lines1080 ? 1 : 3];
  std::memset(fSamples, 0, sizeof fSamples);
  for (int i = 0; i < kBlocks; ++i) fBuffers[i].bits = fBits[i];
}

DVCProHDCompressor::~DVCProHDCompressor() = default;

int DVCProHDCompressor::Step(int q) { return kQuantisers[q].step; }
int DVCProHDCompressor::Qno(int q) { return kQuantisers[q].qno; }
int DVCProHDCompressor::Class0(int q) { return kQuantisers[q].class0; }

void DVCProHDCompressor::BlockScale(int q, int peak, int* n, int* cls) {
  const int step = kQuantisers[q].step;
  int doubling = 0;
  while (peak >= (step << doubling)) ++doubling;
  const int limit = 3 - kQuantisers[q].class0;
  if (doubling > limit) doubling = limit;
  *n = doubling;
  *cls = kQuantisers[q].class0 + doubling;
}

void DVCProHDCompressor::SetSource(const uint8_t* source, int32_t rowStep) {
  fSource = source;
  fRowStep = rowStep;
}

void DVCProHDCompressor::EncodeChannel(int32_t channel, uint8_t* frame) {
  if (!fIterator || !fSource || !frame) return;
  if (DVFormats::IsFullRaster(fType)) {
    const int segments = DVFormats::SegmentsPerSequence(fType);
    MacroBlockPlacement placements[MacroBlockIterator::kMaxPlacements];
    fIterator->Reset(channel);
    uint8_t* out = frame + static_cast<size_t>(channel) * 10 * segments * fSegmentBytes;
    for (int s = 0; s < 10; ++s) {
      fIterator->NextSequence(placements);
      for (int g = 0; g < segments; ++g, out += fSegmentBytes) EncodeFullRasterSegment(out, placements + 5 * g);
    }
    return;
  }
  DifFraming::WalkChannel(fType, *fIterator, channel, frame,
                          [this](uint8_t* out, uint8_t id, int first, const MacroBlockPlacement* placements) {
                            EncodeSegmentHD(out, id, first, placements);
                          });
}

void DVCProHDCompressor::Unpack(const MacroBlockPlacement* placements) {
  for (int m = 0; m < 5; ++m) {
    int16_t(*blocks)[64] = fSamples + 8 * m;
    const int x = placements[m].x;
    const int y = placements[m].y;
    if (fSourceKind == kSourceArgb) {
      const uint8_t* upper = fSource + static_cast<ptrdiff_t>(16 * y) * fRowStep + 64 * x;
      const uint8_t* lower = y == 67 ? upper + 64 : upper + static_cast<ptrdiff_t>(8) * fRowStep;
      UnpackArgbMacroblock(upper, fRowStep, blocks, 0, nullptr);
      UnpackArgbMacroblock(lower, fRowStep, blocks, 1, nullptr);
      continue;
    }
    if (fSourceKind == kSourceV210) {
      UnpackV210(placements[m], blocks);
      continue;
    }
    if (fSourceKind == kSource2vuyHalf || fSourceKind == kSource2vuyQuarter) {
      UnpackReduced(placements[m], blocks);
      continue;
    }
    if (fSourceKind != kSource2vuy) continue;
    const uint8_t* upper = fSource + static_cast<ptrdiff_t>(16 * y) * fRowStep + 32 * x;
    const uint8_t* lower = y == 67 ? upper + 32 : upper + static_cast<ptrdiff_t>(8) * fRowStep;
    for (int h = 0; h < 2; ++h) {
      const uint8_t* half = h == 0 ? upper : lower;
      for (int l = 0; l < 8; ++l) {
        const uint8_t* p = half + static_cast<ptrdiff_t>(l) * fRowStep;
        encodervectors::LumaRow(p, blocks[2 * h] + 8 * l);
        encodervectors::LumaRow(p + 16, blocks[2 * h + 1] + 8 * l);
        encodervectors::ChromaRows(p, blocks[4 + h] + 8 * l, blocks[6 + h] + 8 * l);
      }
    }
  }
}

namespace {

// Sample n of a 'v210' line (Cb Y Cr Y ..., three 10-bit samples to each
// little-endian 32-bit word, lowest bits first).
inline int V210Sample(const uint8_t* line, int n) {
  const uint8_t* word = line + 4 * (n / 3);
  const uint32_t w = static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                     static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24;
  return static_cast<int>((w >> (10 * (n % 3))) & 0x3FF);
}

}  // namespace

void DVCProHDCompressor::UnpackV210(const MacroBlockPlacement& placement, int16_t (*blocks)[64]) {
  const int x = placement.x;
  const int y = placement.y;
  for (int h = 0; h < 2; ++h) {
    // The lower half 8 lines down, or in the half-height row the next 16
    // pixels of the same lines.
    const int firstLine = 16 * y + (h == 1 && y != 67 ? 8 : 0);
    const int firstPixel = 16 * x + (h == 1 && y == 67 ? 16 : 0);
    for (int l = 0; l < 8; ++l) {
      const uint8_t* line = fSource + static_cast<ptrdiff_t>(firstLine + l) * fRowStep;
      for (int k = 0; k < 8; ++k) {
        const int pixel = firstPixel + 2 * k;
        int16_t* luma = blocks[2 * h + k / 4] + 8 * l + 2 * (k % 4);
        luma[0] = static_cast<int16_t>(V210Sample(line, 2 * pixel + 1) - 512);
        luma[1] = static_cast<int16_t>(V210Sample(line, 2 * pixel + 3) - 512);
        blocks[6 + h][8 * l + k] = static_cast<int16_t>(V210Sample(line, 2 * pixel) - 512);
        blocks[4 + h][8 * l + k] = static_cast<int16_t>(V210Sample(line, 2 * pixel + 2) - 512);
      }
    }
  }
}

void DVCProHDCompressor::UnpackReduced(const MacroBlockPlacement& placement, int16_t (*blocks)[64]) {
  // Half size: 8 pixels by 8 lines a macroblock, 4 lines a half, each
  // block's first 16 positions; quarter size: 4 by 4, 2 lines a half, the
  // first 4 positions. The other positions keep what they held.
  const bool half = fSourceKind == kSource2vuyHalf;
  const int pixels = half ? 8 : 4;
  const int linesPerHalf = half ? 4 : 2;
  const int x = placement.x;
  const int y = placement.y;
  const uint8_t* upper = fSource + static_cast<ptrdiff_t>(2 * linesPerHalf * y) * fRowStep + 2 * pixels * x;
  const uint8_t* lower = y == 67 ? upper + 2 * pixels : upper + static_cast<ptrdiff_t>(linesPerHalf) * fRowStep;
  for (int h = 0; h < 2; ++h)
    for (int l = 0; l < linesPerHalf; ++l) {
      const uint8_t* p = (h == 0 ? upper : lower) + static_cast<ptrdiff_t>(l) * fRowStep;
      const int at = l * pixels / 2;
      for (int k = 0; k < pixels / 2; ++k) {
        const uint8_t* pair = p + 4 * k;
        const int side = 2 * k < pixels / 2 ? 0 : 1;
        const int column = (2 * k) % (pixels / 2);
        blocks[2 * h + side][at + column] = static_cast<int16_t>(pair[1] - 128);
        blocks[2 * h + side][at + column + 1] = static_cast<int16_t>(pair[3] - 128);
        blocks[4 + h][at + k] = static_cast<int16_t>(pair[2] - 128);
        blocks[6 + h][at + k] = static_cast<int16_t>(pair[0] - 128);
      }
    }
}

void DVCProHDCompressor::ChooseDctModes(const MacroBlockPlacement* placements) {
  for (int m = 0; m < 5; ++m) {
    fField[m] = 0;
    if (!fFieldAllowed || placements[m].y == 67) continue;
    const int16_t(*blocks)[64] = fSamples + 8 * m;
    // The 16 luma lines as unsigned bytes (10-bit samples first brought to
    // 8 bits), one line to a register: the rounding-up byte average and
    // the sums of absolute differences do the rest.
    __m128i lines[16];
    const __m128i bias = _mm_set1_epi16(128);
    for (int l = 0; l < 16; ++l) {
      const int16_t* left = blocks[l >= 8 ? 2 : 0] + 8 * (l & 7);
      const int16_t* right = blocks[l >= 8 ? 3 : 1] + 8 * (l & 7);
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
      if (fDepth == 10) {
        a = _mm_srai_epi16(a, 2);
        b = _mm_srai_epi16(b, 2);
      }
      lines[l] = _mm_packus_epi16(_mm_add_epi16(a, bias), _mm_add_epi16(b, bias));
    }
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (int i = 1; i <= 14; ++i)
      a = _mm_add_epi64(a, _mm_sad_epu8(lines[i], _mm_avg_epu8(lines[i - 1], lines[i + 1])));
    for (int i = 2; i <= 13; ++i)
      b = _mm_add_epi64(b, _mm_sad_epu8(lines[i], _mm_avg_epu8(lines[i - 2], lines[i + 2])));
    const int64_t sumA = _mm_cvtsi128_si64(a) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a));
    const int64_t sumB = _mm_cvtsi128_si64(b) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b));
    fField[m] = 5 * sumA > 7 * sumB ? 1 : 0;
  }
}

void DVCProHDCompressor::Transform() {
  const int k = fDepth == 10 ? 2 : 4;
  for (int m = 0; m < 5; ++m) {
    int16_t(*blocks)[64] = fSamples + 8 * m;
    if (fField[m]) {
      // Each vertical pair regrouped by field: even rows up, odd rows down.
      const int pairs[4][2] = {{0, 2}, {1, 3}, {4, 5}, {6, 7}};
      for (const auto& pair : pairs) {
        int16_t rows[16][8];
        for (int r = 0; r < 16; ++r) std::memcpy(rows[r], blocks[pair[r / 8]] + 8 * (r % 8), 16);
        for (int r = 0; r < 8; ++r) {
          std::memcpy(blocks[pair[0]] + 8 * r, rows[2 * r], 16);
          std::memcpy(blocks[pair[1]] + 8 * r, rows[2 * r + 1], 16);
        }
      }
    }
    for (int b = 0; b < 8; ++b) {
      const int i = 8 * m + b;
      int16_t* block = blocks[b];
      if (fDepth == 10)
        for (int p = 0; p < 64; ++p) block[p] = static_cast<int16_t>((block[p] + 1) >> 1);
      ForwardDct8x8(block);
      fDC[i] = static_cast<int16_t>(fDepth == 10 ? (block[0] + 4) >> 3 : (block[0] + 2) >> 2);
      Gather88Scan(block, fScan);
      // weighted = ((k × |c|) × W) >> 16, W[0] = 0 leaving the DC out.
      int largest = 0;
      encodervectors::WeighHD(fScan, b < 4 ? fLumaWeights : fChromaWeights, k == 4 ? 2 : 1, fWeighted[i],
                              &fSigns[i], &largest);
      fPeak[i] = largest >> 8;
    }
  }
}

int DVCProHDCompressor::EstimateStep() const {
  // (Magnitudes limited to 127 are below a limit of at most 96 exactly
  // when the magnitudes themselves are.)
  const int limits[5] = {2, 5, 14, 36, 96};
  unsigned counts[6] = {0, 0, 0, 0, 0, 0};
  const int positions = CodedPositions();
  for (int i = 0; i < kBlocks; ++i) encodervectors::CountBelow(fWeighted[i], positions, limits, counts + 1);
  for (int c = 1; c <= 5; ++c) counts[c] += static_cast<unsigned>(kBlocks * (64 - positions));
  const unsigned values[6] = {0, 32, 80, 224, 576, 1536};
  const unsigned z = static_cast<unsigned>(fZeroTarget);
  for (int i = 1; i <= 5; ++i)
    if (counts[i] > z)
      return static_cast<int>(values[i - 1] +
                              (values[i] - values[i - 1]) * (z - counts[i - 1]) / (counts[i] - counts[i - 1]));
  return 100;
}

void DVCProHDCompressor::ListSignificant(int step) {
  int t = step >> 4;
  if (t == 0) t = 1;
  else if (t >= 9 && t <= 24) t &= ~1;
  else if (t >= 25 && t <= 56) t &= ~3;
  else if (t >= 57) t &= ~7;
  const int positions = CodedPositions();
  for (int i = 0; i < kBlocks; ++i) {
    int count = 0;
    for (uint64_t listed = encodervectors::AtLeast(fWeighted[i], positions, t) & ~uint64_t{1}; listed;
         listed &= listed - 1) {
      const int s = __builtin_ctzll(listed);
      fPositions[i][count] = static_cast<uint8_t>(s);
      fListed[i][count] = fWeighted[i][s];
      ++count;
    }
    fListCount[i] = count;
  }
}

int DVCProHDCompressor::CountBits(int q, int set) {
  int total = 0;
  for (int m = 0; m < 5; ++m) {
    int macroblock = 0;
    for (int b = 0; b < 8; ++b) {
      const int i = 8 * m + b;
      int n = 0, cls = 0;
      BlockScale(q, fPeak[i], &n, &cls);
      uint16_t* quantised = fQuantised[set][i];
      // The listed magnitudes quantised eight at a time (the high half of
      // the product with the multiplier, or the magnitude itself, shifted
      // on), limited to 255; then the lengths of those left above zero.
      const QuantiserEntry& e = kQuantisers[q];
      const bool plain = e.multiplier == 1;
      const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(e.multiplier));
      const __m128i shift = _mm_cvtsi32_si128(plain ? e.shift + n : e.shift + n - 16);
      const __m128i top = _mm_set1_epi16(255);
      const int count = fListCount[i];
      uint64_t nonzero = 0;
      int k = 0;
      for (; k + 8 <= count; k += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fListed[i] + k));
        if (!plain) v = _mm_mulhi_epu16(v, multiplier);
        v = _mm_srl_epi16(v, shift);
        v = _mm_sub_epi16(v, _mm_subs_epu16(v, top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(quantised + k), v);
        const __m128i zero = _mm_cmpeq_epi16(v, _mm_setzero_si128());
        nonzero |= static_cast<uint64_t>(~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xFF)
                   << k;
      }
      for (; k < count; ++k) {
        const int a = Quantise(fListed[i][k], q, n);
        quantised[k] = static_cast<uint16_t>(a);
        if (a) nonzero |= uint64_t{1} << k;
      }
      int previous = 0, bits = 0;
      for (; nonzero; nonzero &= nonzero - 1) {
        const int entry = __builtin_ctzll(nonzero);
        const int p = fPositions[i][entry];
        bits += DifVlc::gCountLengths[quantised[entry]][(p - previous) & 63];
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

void DVCProHDCompressor::EncodeSegmentHD(uint8_t* out, uint8_t sequenceByte, int firstBlock,
                                         const MacroBlockPlacement* placements) {
  Unpack(placements);
  ChooseDctModes(placements);
  Transform();
  ChooseIndices();
  Pack(out, sequenceByte, firstBlock);
}

void DVCProHDCompressor::ChooseIndices() {
  const int step = EstimateStep();
  ListSignificant(step);
  const int level = step <= 128 ? step : step <= 3 * 128 ? step / 2 + 128 : step <= 7 * 128 ? step / 4 + 256 : step / 8 + 384;
  int d = (level - fPreviousLevel) / 16;
  d = d < -4 ? -4 : (d > 4 ? 4 : d);
  fPreviousLevel = level;
  int start = fPreviousIndex + d;
  start = start < 1 ? 1 : (start > kMaxIndex ? kMaxIndex : start);
  const int q = DifFraming::SearchQuantiser(start, kMaxIndex, fBudget, fToleranceSearch != 0, fSetIndex,
                                            [this](int index, int set) { return CountBits(index, set); });
  fPreviousIndex = q;
  fSegmentIndex = q;
  for (int m = 0; m < 5; ++m) fIndex[m] = q;
  if (!fToleranceSearch && q > 1 && q < kMaxIndex) {
    static const int kGray[32] = {0,  1,  3,  2,  6,  7,  5,  4,  12, 13, 15, 14, 10, 11, 9,  8,
                                  24, 25, 27, 26, 30, 31, 29, 28, 20, 21, 23, 22, 18, 19, 17, 16};
    int best = -1, bestMask = 0;
    for (int mask : kGray) {
      int total = 0;
      for (int m = 0; m < 5; ++m) total += fMacroblockCount[(mask >> m) & 1][m];
      if (total <= fBudget && total > 0 && total > best) {
        best = total;
        bestMask = mask;
      }
    }
    for (int m = 0; m < 5; ++m) fIndex[m] = fSetIndex[(bestMask >> m) & 1];
  }
}

void DVCProHDCompressor::EncodeFullRasterSegment(uint8_t* out, const MacroBlockPlacement* placements) {
  Unpack(placements);
  ChooseDctModes(placements);
  TransformFullRaster();
  ChooseIndices();
  PackFullRaster(out);
}

void DVCProHDCompressor::TransformFullRaster() {
  fFineMask = 0;  // only nearly flat 10-bit blocks take the fine scale
  for (int m = 0; m < 5; ++m) {
    int16_t(*blocks)[64] = fSamples + 8 * m;
    if (fField[m]) {
      const int pairs[4][2] = {{0, 2}, {1, 3}, {4, 5}, {6, 7}};
      for (const auto& pair : pairs) {
        int16_t rows[16][8];
        for (int r = 0; r < 16; ++r) std::memcpy(rows[r], blocks[pair[r / 8]] + 8 * (r % 8), 16);
        for (int r = 0; r < 8; ++r) {
          std::memcpy(blocks[pair[0]] + 8 * r, rows[2 * r], 16);
          std::memcpy(blocks[pair[1]] + 8 * r, rows[2 * r + 1], 16);
        }
      }
    }
    for (int b = 0; b < 8; ++b) {
      const int i = 8 * m + b;
      int16_t* block = blocks[b];
      // Magnitudes are (|c| + round) >> shift; the 8-bit path takes them
      // as they are.
      int shift = 0;
      bool flat = false;
      if (fDepth == 10) {
        int lowest = block[0], highest = block[0], sum = 0;
        for (int p = 0; p < 64; ++p) {
          lowest = block[p] < lowest ? block[p] : lowest;
          highest = block[p] > highest ? block[p] : highest;
          sum += block[p];
        }
        const int range = highest - lowest;
        fDC[i] = static_cast<int16_t>(sum >= 0 ? (sum + 8) / 16 : -((-sum + 8) / 16));
        if (range < 10) fFineMask |= uint64_t{1} << i;
        if (range == 0) {
          flat = true;
        } else if (range < 512) {
          // Spread the block over the transform's input range first.
          int n = 5;
          while ((range | 63) >> (n + 1)) ++n;
          for (int p = 0; p < 64; ++p)
            block[p] = static_cast<int16_t>((block[p] - lowest - (1 << n)) * (1 << (8 - n)));
          ForwardDct8x8(block);
          shift = range < 10 ? 7 - n : 9 - n;
        } else {
          float samples[64];
          for (int p = 0; p < 64; ++p) samples[p] = block[p];
          ForwardDctFloat8x8(samples);
          for (int p = 0; p < 64; ++p) block[p] = static_cast<int16_t>(std::lround(samples[p]));
          shift = 1;
        }
      } else {
        // 8-bit samples at twice their value; the DC as it comes out.
        for (int p = 0; p < 64; ++p) block[p] = static_cast<int16_t>(block[p] * 2);
        ForwardDct8x8(block);
        fDC[i] = block[0];
      }
      uint64_t signs = 0;
      int largest = 0;
      fWeighted[i][0] = 0;
      if (flat) {
        for (int k = 1; k < 64; ++k) fWeighted[i][k] = 0;
      } else {
        Gather88Scan(block, fScan);
        for (int k = 1; k < 64; ++k) {
          const int c = fScan[k];
          if (c < 0) signs |= uint64_t{1} << k;
          const int magnitude = ((c < 0 ? -c : c) + (shift ? 1 << (shift - 1) : 0)) >> shift;
          fWeighted[i][k] = static_cast<uint16_t>(magnitude);
          if (magnitude > largest) largest = magnitude;
        }
      }
      fSigns[i] = signs;
      fPeak[i] = largest >> 8;
    }
  }
}

void DVCProHDCompressor::PackFullRaster(uint8_t* out) {
  std::memset(out, 0, static_cast<size_t>(fSegmentBytes));
  fChosenCount = 0;
  for (int m = 0; m < 5; ++m) {
    const int qm = fIndex[m];
    const int set = fSetIndex[0] == qm ? 0 : 1;
    fChosenCount += fMacroblockCount[set][m];
    out[m] = static_cast<uint8_t>(fField[m] << 4 | Qno(qm));
    for (int b = 0; b < 8; ++b) {
      const int i = 8 * m + b;
      int n = 0;
      BlockScale(qm, fPeak[i], &n, &fClass[i]);
      out[10 + 2 * m + b / 4] |= static_cast<uint8_t>(fClass[i] << (6 - 2 * (b % 4)));
      out[20 + 4 * m + b / 2] |= static_cast<uint8_t>((fDC[i] & 0xF) << (b % 2 ? 0 : 4));
      int high = fDC[i] >> 4;
      high = high < -128 ? -128 : (high > 127 ? 127 : high);
      out[40 + 8 * m + b] = static_cast<uint8_t>(high);
    }
  }
  for (int b = 0; b < 40; ++b)
    if ((fFineMask >> b) & 1) out[5 + b / 8] |= static_cast<uint8_t>(0x80 >> (b % 8));  // bit 39 - b
  // The stream is written most significant bit first and then turned
  // into little-endian 16-bit units; what passes the segment is cut off.
  uint8_t* stream = out + 80;
  const int room = fSegmentBytes - 80;
  int bit = 0;
  auto put = [&](uint32_t word, uint32_t sign) {
    const int length = static_cast<int>(word >> 16);
    DifVlc::PutBits(stream, room, bit, (word & 0xFFFF) | sign, length);
    bit += length;
  };
  for (int m = 0; m < 5; ++m) {
    const int set = fSetIndex[0] == fIndex[m] ? 0 : 1;
    for (int b = 0; b < 8; ++b) {
      const int i = 8 * m + b;
      int previous = 0;
      for (int k = 0; k < fListCount[i]; ++k) {
        const int a = fQuantised[set][i][k];
        if (a == 0) continue;
        const int p = fPositions[i][k];
        const int d = p - previous;
        previous = p;
        const uint32_t sign = static_cast<uint32_t>((fSigns[i] >> p) & 1);
        if (d <= DifVlc::LongestJointRun(a)) {
          put(DifVlc::JointCode(d, a), sign);
        } else {
          put(DifVlc::RunCode(d), 0);
          put(DifVlc::AmplitudeCode(a), sign);
        }
      }
      put(static_cast<uint32_t>(DifVlc::kEndOfBlockBits) << 16 | DifVlc::kEndOfBlock, 0);
    }
  }
  fStreamBits = bit;
  for (int u = 0; u + 1 < room; u += 2) {
    const uint8_t first = stream[u];
    stream[u] = stream[u + 1];
    stream[u + 1] = first;
  }
}

void DVCProHDCompressor::Pack(uint8_t* out, uint8_t sequenceByte, int firstBlock) {
  fChosenCount = 0;
  for (int m = 0; m < 5; ++m) {
    const int qm = fIndex[m];
    const int set = fSetIndex[0] == qm ? 0 : 1;
    fChosenCount += fMacroblockCount[set][m];
    for (int b = 0; b < 8; ++b) {
      const int i = 8 * m + b;
      int n = 0;
      BlockScale(qm, fPeak[i], &n, &fClass[i]);
      const int mode = b == 0 ? fField[m] : 1;
      BlockBitBuffer& buffer = fBuffers[i];
      buffer.capacity = buffer.limit = kAreaBits[b];
      const uint8_t header = static_cast<uint8_t>((fDC[i] & 1) << 7 | mode << 6 | fClass[i] << 4);
      DifVlc::PackBlock(buffer, header, fPositions[i], fQuantised[set][i], fListCount[i], fSigns[i]);
    }
  }
  DifVlc::DistributeBits(fBuffers, 5, 8);
  for (int m = 0; m < 5; ++m) {
    uint8_t* block = out + m * DVFormats::kDifBlockBytes;
    block[0] = 0x90;
    block[1] = sequenceByte;
    block[2] = static_cast<uint8_t>(firstBlock + m);
    block[3] = static_cast<uint8_t>(Qno(fIndex[m]));
    for (int b = 0; b < 8; ++b) {
      uint8_t* at = block + kAreaOffset[b];
      at[0] = static_cast<uint8_t>((fDC[8 * m + b] >> 1) & 0xFF);
      std::memcpy(at + 1, fBits[8 * m + b], kAreaBits[b] / 8);
    }
  }
}
