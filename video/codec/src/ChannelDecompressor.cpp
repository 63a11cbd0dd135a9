#include "video/codec/ChannelDecompressor.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "video/codec/CodecCpu.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/Transforms.h"
#include "video/codec/src/DVCProHDCompressor.h"
#include "video/codec/src/DifVlc.h"

namespace {

// SD: the step set by class and QNO, and the steps of each set for the
// areas of scan positions 1-5, 6-20, 21-42 and 43-63.
const uint8_t kSDSetOfClass[4][16] = {
    {5, 5, 4, 4, 3, 3, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0},
    {7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 0, 0, 0, 0},
    {8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 0},
    {13, 12, 12, 8, 8, 11, 11, 6, 6, 5, 5, 4, 4, 10, 9, 9},
};
const uint8_t kSDSteps[14][4] = {
    {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 2, 2}, {1, 2, 2, 4}, {2, 2, 4, 4},   {2, 4, 4, 8},     {4, 4, 8, 8},
    {4, 8, 8, 16}, {8, 8, 16, 16}, {2, 2, 2, 2}, {2, 2, 2, 4}, {4, 8, 8, 16}, {8, 16, 16, 32}, {16, 16, 32, 32},
};
// HD: the quantiser step of each QNO (times 2 to the class), and the shift
// pattern n(g) of each weighting matrix for the 16 groups of four natural
// positions, read from the most significant nibble.
const int kHDBase[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 18, 20, 22, 24, 28, 52};
const uint64_t kHDShiftPattern[4] = {0x5454544443434343ull, 0x5453534242323222ull, 0x5453534342423232ull,
                                     0x4342423131212111ull};

// The code's reading, set with the other tables before any decoder runs:
// the whole 16-bit table, and a 10-bit one of the words up to 10 bits long
// (nearly all of them) that fits the first-level cache; a longer word's
// entry there has length kLongWord and is looked up in the whole table.
const DifVlc::DecodedWord* gWords = nullptr;
constexpr uint8_t kLongWord = 0xFE;
DifVlc::DecodedWord gShortWords[1024];
// For the reading's fast loop an end of block and a pattern that begins no
// word carry a run of 64.
inline DifVlc::DecodedWord FastWord(DifVlc::DecodedWord w) {
  if (w.length == 0 || w.run == DifVlc::kEndOfBlockRun) w.run = 64;
  return w;
}
// The short words as steps over the scan: the positions from the previous
// coefficient to this word's (run + 1; 65 for an end of block), its length
// (0 for a pattern that begins no word, kLongWord for a longer word) and
// amplitude.
struct FastStep {
  uint8_t length;
  uint8_t advance;
  int16_t amplitude;
};
inline FastStep StepOf(DifVlc::DecodedWord w) {
  w = FastWord(w);
  return {w.length, static_cast<uint8_t>(w.run + 1), w.amplitude};
}
FastStep gFastSteps[1024];

int AreaOfScan(int k) { return k <= 5 ? 0 : k <= 20 ? 1 : k <= 42 ? 2 : 3; }

struct Tables {
  int16_t sd[2][14][64];  // [2-4-8 mode][set][natural position]
  // The AC factors step / W(p) with 16 fraction bits: the truncated 8.8
  // factors above lose up to 1/256 of each coefficient and the shift
  // floors it, a bias of most of a level on a strong coefficient.
  uint32_t sdFine[2][14][64];
  // The same factors' 16-bit halves, for the vector dequantisation (every
  // factor stays below 2^23).
  alignas(16) uint16_t sdFineLow[2][14][64];
  alignas(16) uint16_t sdFineHigh[2][14][64];
  int16_t hd[4][64];      // T(p)
  uint8_t hdShift[4][64];
  Tables() {
    InitDvWeights();
    const double* w = DvWeights();
    for (int mode = 0; mode < 2; ++mode) {
      const int32_t* scan = mode ? kScan248 : kScan88;
      int scanOf[64];
      for (int k = 0; k < 64; ++k) scanOf[scan[k]] = k;
      for (int set = 0; set < 14; ++set)
        for (int p = 0; p < 64; ++p) {
          const double weight = mode ? w[p % 8] * w[2 * ((p / 8) % 4)] / 2 : w[p % 8] * w[p / 8] / 2;
          const int k = scanOf[p];
          const int step = k == 0 ? 1 : kSDSteps[set][AreaOfScan(k)];
          sd[mode][set][p] = static_cast<int16_t>(static_cast<int>(256.0 / weight) * step);
          sdFine[mode][set][p] = static_cast<uint32_t>(std::lround(65536.0 * step / weight));
          sdFineLow[mode][set][p] = static_cast<uint16_t>(sdFine[mode][set][p] & 0xFFFF);
          sdFineHigh[mode][set][p] = static_cast<uint16_t>(sdFine[mode][set][p] >> 16);
        }
    }
    for (int m = 0; m < 4; ++m)
      for (int p = 0; p < 64; ++p) {
        const int n = static_cast<int>((kHDShiftPattern[m] >> (60 - 4 * (p / 4))) & 0xF);
        hdShift[m][p] = static_cast<uint8_t>(n);
        hd[m][p] = static_cast<int16_t>(p == 0 ? 2048 : kHDWeights[m][p] << (5 + n));
      }
    gWords = DifVlc::DecodeTable();
    for (int i = 0; i < 1024; ++i) {
      const DifVlc::DecodedWord w = gWords[i << 6];
      gShortWords[i] = w.length != 0 && w.length <= 10 ? w : DifVlc::DecodedWord{kLongWord, 0, 0};
      gFastSteps[i] = gShortWords[i].length == kLongWord ? FastStep{kLongWord, 0, 0} : StepOf(gShortWords[i]);
    }
  }
};
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The bits set in v, without the processor's population count (not an
// instruction every machine the codec runs on has).
inline int CountOnes(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// The rows of a block up to its last marked position's (the DC's row at
// least): the rows below hold zeros.
inline int RowsOf(uint64_t present) { return (63 - __builtin_clzll(present | 1)) / 8 + 1; }

inline int16_t Saturate16(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// amplitude × factor / 2^shift rounded to the nearest, halves away from
// zero, so that positive and negative coefficients come back alike.
inline int16_t Dequantised(int amplitude, uint32_t factor, int shift) {
  const uint32_t magnitude = static_cast<uint32_t>(amplitude < 0 ? -amplitude : amplitude);
  const int r = static_cast<int>((magnitude * factor + (uint32_t{1} << (shift - 1))) >> shift);
  return Saturate16(amplitude < 0 ? -r : r);
}

// Blocks with at least this many coefficients are dequantised whole.
constexpr int kVectorDequantised = 6;
// Boundaries between the 23 macroblock columns of a 4:1:1 picture.
constexpr int kBoundaries411 = 22;

// The block's coefficients of its first `rows` rows (the others are zero)
// as magnitudes and sign masks, eight to a vector; false when a magnitude
// passes 255 (a code word's largest).
bool SplitMagnitudes(const int16_t* block, int rows, __m128i magnitudes[8], __m128i signs[8]) {
  __m128i largest = _mm_setzero_si128();
  for (int i = 0; i < rows; ++i) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    signs[i] = _mm_cmpgt_epi16(_mm_setzero_si128(), a);
    // |a|, with -32768 as 32768 unsigned.
    magnitudes[i] = _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a));
    largest = _mm_or_si128(largest, magnitudes[i]);
  }
  const __m128i above = _mm_andnot_si128(_mm_set1_epi16(0xFF), largest);
  return _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xFFFF;
}

// Dequantised() of every coefficient of an SD block with 16 fraction bits,
// eight at a time; the factor f = high × 65536 + low (below 2^23), so for
// a code word's magnitude m (at most 255) m × f + 2^15 stays below 2^31
// and its upper half, the result, below 2^15: no saturation. Position 0
// and the coefficients that are zero come out as anything and zero; the
// caller puts the DC back. False, with nothing changed, when a magnitude
// passes 255.
bool DequantiseSDVector(int16_t* block, int rows, const uint16_t* low, const uint16_t* high) {
  __m128i magnitudes[8], signs[8];
  if (!SplitMagnitudes(block, rows, magnitudes, signs)) return false;
  for (int i = 0; i < rows; ++i) {
    const __m128i m = magnitudes[i];
    const __m128i fl = _mm_load_si128(reinterpret_cast<const __m128i*>(low + 8 * i));
    const __m128i fh = _mm_load_si128(reinterpret_cast<const __m128i*>(high + 8 * i));
    const __m128i productLow = _mm_mullo_epi16(m, fl);
    const __m128i productHigh = _mm_add_epi16(_mm_mulhi_epu16(m, fl), _mm_mullo_epi16(m, fh));
    const __m128i r = _mm_add_epi16(productHigh, _mm_srli_epi16(productLow, 15));
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_sub_epi16(_mm_xor_si128(r, signs[i]), signs[i]));
  }
  return true;
}

// Blocks with at least this many coefficients are dequantised whole.
constexpr int kVectorDequantisedHD = 10;

// Dequantised() of every coefficient of a standard HD block with factor
// W(p) × s and 5 fraction bits, eight at a time: W at most 492 and s at
// most 416, so f = W × s stays below 2^18, m × f below 2^26 for a code
// word's magnitude m (at most 255), and the 32-bit lanes hold the rounded
// result, which the packing saturates after the sign as Dequantised does.
// Position 0 comes out as anything (the caller puts the DC back). False,
// with nothing changed, when a magnitude passes 255 or s does 416.
bool DequantiseHDVector(int16_t* block, int rows, const uint16_t* weights, int s) {
  if (s < 0 || s > 416) return false;
  __m128i magnitudes[8], signs[8];
  if (!SplitMagnitudes(block, rows, magnitudes, signs)) return false;
  const __m128i step = _mm_set1_epi16(static_cast<int16_t>(s));
  const __m128i half = _mm_set1_epi32(16);
  for (int i = 0; i < rows; ++i) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * i));
    const __m128i factorLow = _mm_mullo_epi16(w, step), factorHigh = _mm_mulhi_epu16(w, step);
    const __m128i m = magnitudes[i];
    const __m128i productLow = _mm_mullo_epi16(m, factorLow);
    const __m128i productHigh = _mm_add_epi16(_mm_mulhi_epu16(m, factorLow), _mm_mullo_epi16(m, factorHigh));
    const __m128i sign = signs[i];
    const __m128i signLow = _mm_unpacklo_epi16(sign, sign), signHigh = _mm_unpackhi_epi16(sign, sign);
    __m128i low = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(productLow, productHigh), half), 5);
    __m128i high = _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(productLow, productHigh), half), 5);
    low = _mm_sub_epi32(_mm_xor_si128(low, signLow), signLow);
    high = _mm_sub_epi32(_mm_xor_si128(high, signHigh), signHigh);
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_packs_epi32(low, high));
  }
  return true;
}

// The 16 bits from `position` of `bytes` (zero past the buffer).
inline uint32_t Peek16(const uint8_t* bytes, int sizeBytes, int position) {
  const int byte = position >> 3;
  uint32_t w;
  if (byte + 3 <= sizeBytes) {
    w = static_cast<uint32_t>(bytes[byte]) << 16 | static_cast<uint32_t>(bytes[byte + 1]) << 8 | bytes[byte + 2];
  } else {
    w = 0;
    for (int i = 0; i < 3; ++i) w = w << 8 | (byte + i < sizeBytes ? bytes[byte + i] : 0u);
  }
  return (w >> (8 - (position & 7))) & 0xFFFF;
}

// `length` (up to 16) bits from `position`, zero past the buffer.
inline uint32_t Take(const uint8_t* bytes, int sizeBytes, int position, int length) {
  return Peek16(bytes, sizeBytes, position) >> (16 - length);
}

// One block's reading of the code words: natural positions of its scan,
// raw amplitudes (DC at position 0), and the bits of a word that began
// before its area ended and continues elsewhere.
struct BlockReader {
  int16_t* coefficients;
  const int32_t* scan;
  uint64_t present;  // natural positions 1-63 that received a coefficient
  int position;
  bool done;
  uint32_t partial;
  int partialBits;
  void Start(int16_t* block, const int32_t* order) {
    coefficients = block;
    scan = order;
    present = 0;
    position = 1;
    done = false;
    partial = 0;
    partialBits = 0;
  }
};


// The 64 bits from byte `byte`, most significant first.
inline uint64_t Load64(const uint8_t* bytes) {
  uint64_t v;
  std::memcpy(&v, bytes, 8);
  return __builtin_bswap64(v);
}

// Reads words from bits [*at, end) of `bytes`, after the block's partial
// bits, until the end of block or the bits run out. A word that does not
// end before `end` becomes the block's partial bits; a pattern that begins
// no word (or a run past position 63) ends the block. `sizeBytes` bounds
// the reading (zero past it); `readable` bytes from `bytes` on may be
// loaded whole, whatever they hold (bits past `end` never decide a word:
// the code is prefix-free).
__attribute__((always_inline)) inline void ReadWords(BlockReader& b, const uint8_t* bytes, int sizeBytes,
                                                     int readable, int* at, int end) {
  const DifVlc::DecodedWord* table = gWords;
  // While no partial word waits, the words come from a 64-bit window of
  // the bytes, loaded afresh for every three words: it holds at least 57
  // bits and a word at most 16, so the three need no test for the window's
  // end, and the load is no branch that each window's varying count of
  // words would take at another time. An end of block and a run past
  // position 63 end the block; a word that does not end inside the area,
  // or a pattern that begins none with fewer than 16 bits of the area left,
  // becomes the partial bits; such a pattern with 16 bits or more ends the
  // block. A word after one that ended exactly at the area's end passes it,
  // which leaves no partial bits: the block goes on where the area ends,
  // as when the bits run out. The steps carry the run and the coefficient's own position; a
  // zero amplitude (a run-only word) marks its position too, which the
  // later stages allow. The word a partial one begins (and any word where a
  // whole load would pass the readable bytes) is read one at a time below.
  for (;;) {
    if (b.done) return;
    if (b.partialBits == 0) {
      int bit = *at;
      int last = b.position - 1;
      uint64_t present = b.present;
      int16_t* coefficients = b.coefficients;
      const int32_t* scan = b.scan;
      uint64_t window = 0;
      int p = 0;
      while (bit < end && (bit >> 3) + 8 <= readable) {
        window = Load64(bytes + (bit >> 3)) << (bit & 7);
#define ZARN_DECODER_WORD                                                                            \
  {                                                                                                  \
    FastStep step = gFastSteps[window >> 54];                                                        \
    if (__builtin_expect(static_cast<uint8_t>(step.length - 1) >= static_cast<uint8_t>(kLongWord - 1), 0)) { \
      if (step.length == kLongWord) step = StepOf(table[window >> 48]);                             \
      if (step.length == 0) goto noWord;                                                             \
    }                                                                                                \
    if (__builtin_expect(bit + step.length > end, 0)) goto partialWord;                              \
    window <<= step.length;                                                                          \
    bit += step.length;                                                                              \
    p = last + step.advance;                                                                         \
    if (__builtin_expect(p > 63, 0)) goto endOfBlock;                                                \
    const int natural = scan[p];                                                                     \
    coefficients[natural] = step.amplitude;                                                          \
    present |= uint64_t{1} << natural;                                                               \
    last = p;                                                                                        \
  }
        ZARN_DECODER_WORD
        ZARN_DECODER_WORD
        ZARN_DECODER_WORD
#undef ZARN_DECODER_WORD
      }
      // The bits ran out (or a whole load would pass the readable bytes).
      *at = bit;
      b.position = last + 1;
      b.present = present;
      goto wordByWord;
    endOfBlock:
      *at = bit;
      b.position = p;
      b.present = present;
      b.done = true;
      return;
    noWord:
      if (end - bit >= 16) {
        *at = bit;
        b.position = last + 1;
        b.present = present;
        b.done = true;
        return;
      }
    partialWord: {
      // The rest of the area waits for the bits that continue it.
      const int avail = end - bit;
      *at = end;
      b.position = last + 1;
      b.present = present;
      b.partial = static_cast<uint32_t>(window >> 48) >> (16 - avail);
      b.partialBits = avail;
      return;
    }
    }
  wordByWord:
    const int avail = end - *at + b.partialBits;
    if (avail <= 0) return;
    uint32_t window = *at < end ? Peek16(bytes, sizeBytes, *at) : 0;
    if (b.partialBits) window = (b.partial << (16 - b.partialBits) | window >> b.partialBits) & 0xFFFF;
    DifVlc::DecodedWord word = gShortWords[window >> 6];
    if (word.length == kLongWord) word = table[window];
    if (word.length == 0 && avail >= 16) {
      b.done = true;
      b.partialBits = 0;
      return;
    }
    if (word.length == 0 || word.length > avail) {
      b.partial = window >> (16 - avail);
      b.partialBits = avail;
      *at = end;
      return;
    }
    *at += word.length - b.partialBits;
    b.partialBits = 0;
    if (word.run == DifVlc::kEndOfBlockRun) {
      b.done = true;
      return;
    }
    b.position += word.run;
    if (b.position > 63) {
      b.done = true;
      return;
    }
    if (word.amplitude) {
      const int natural = b.scan[b.position];
      b.coefficients[natural] = word.amplitude;
      b.present |= uint64_t{1} << natural;
    }
    ++b.position;
  }
}

// Appends bits [from, to) of `source` at bit *length of `out` (cleared),
// 56 at a time; `source` holds 8 readable bytes from every bit's byte on,
// and `out` 8 writable bytes past the last bit appended (`outBytes` holds
// them). Each piece is ORed in through one big-endian 64-bit window.
void AppendBits(uint8_t* out, int outBytes, int* length, const uint8_t* source, int from, int to) {
  while (from < to) {
    // A load gives at least 57 bits from `from`, and a piece of 56 with up
    // to 7 bits before it in its first byte fills at most the 64 of a window.
    const int piece = to - from < 56 ? to - from : 56;
    const uint64_t bits = (Load64(source + (from >> 3)) << (from & 7)) >> (64 - piece);
    const int at = *length;
    const int byte = at >> 3;
    if (byte + 8 > outBytes) return;  // past the room for whole windows: never for the passes' buffers
    uint64_t window = Load64(out + byte) | bits << (64 - piece - (at & 7));
    window = __builtin_bswap64(window);
    std::memcpy(out + byte, &window, 8);
    *length += piece;
    from += piece;
  }
}

struct Area {
  int offset;
  int bytes;
};
const Area kSDAreas[6] = {{4, 14}, {18, 14}, {32, 14}, {46, 14}, {60, 10}, {70, 10}};
const Area kHDAreas[8] = {{4, 10}, {14, 10}, {24, 10}, {34, 10}, {44, 10}, {54, 10}, {64, 8}, {72, 8}};

struct AreaHeader {
  int mode;
  int cls;
};

// Keeps a short loop of vector moves as it is: the compiler would make it
// a call of memset or memcpy, whose start-up costs more than such a loop.
inline void KeepLoop() { __asm__ volatile(""); }

// `bytes` (a multiple of 16) of a 16-byte aligned buffer to zeros.
inline void ClearBytes(uint8_t* out, int bytes) {
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < bytes; i += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out + i), zero);
    KeepLoop();
  }
}

// A block of the state's 64-byte aligned scratch to zeros.
inline void ClearBlock(int16_t* block) {
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) {
    _mm_store_si128(reinterpret_cast<__m128i*>(block + i), zero);
    KeepLoop();
  }
}

// The three passes over the five DIF blocks of a segment: each block's own
// area, then the spare bits of its macroblock's other areas, then the spare
// bits of the whole segment. Blocks hold raw amplitudes afterwards. The
// segment is read from a copy with room behind it for whole 64-bit loads;
// a pass that has no block left to finish is not made.
void ReadDifSegment(const uint8_t* source, const Area* areas, int blocksPerMacroblock, int16_t (*blocks)[64],
                    BlockReader* readers, AreaHeader* headers, int* qno, bool sd) {
  constexpr int kDif = DVFormats::kDifBlockBytes;
  alignas(16) uint8_t segment[DVFormats::kSegmentBytes + 16];
  for (int i = 0; i < DVFormats::kSegmentBytes; i += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(segment + i),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
    KeepLoop();
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(segment + DVFormats::kSegmentBytes), _mm_setzero_si128());
  const int total = 5 * blocksPerMacroblock;
  int spareFrom[40], spareTo[40];
  int open[5] = {0, 0, 0, 0, 0};  // blocks of each DIF block not finished
  int openTotal = 0;
  for (int m = 0; m < 5; ++m) {
    const uint8_t* dif = segment + m * kDif;
    qno[m] = dif[3] & 0xF;
    for (int b = 0; b < blocksPerMacroblock; ++b) {
      const int i = m * blocksPerMacroblock + b;
      const int start = areas[b].offset * 8;
      const int end = start + areas[b].bytes * 8;
      const uint32_t head = Take(dif, kDif, start, 12);
      int dc = static_cast<int>(head >> 3);
      if (dc & 0x100) dc -= 0x200;
      headers[i].mode = static_cast<int>((head >> 2) & 1);
      headers[i].cls = static_cast<int>(head & 3);
      ClearBlock(blocks[i]);
      blocks[i][0] = static_cast<int16_t>(dc);
      readers[i].Start(blocks[i], sd && headers[i].mode ? kScan248 : kScan88);
      int at = start + 12;
      ReadWords(readers[i], dif, kDif, static_cast<int>(sizeof segment) - m * kDif, &at, end);
      spareFrom[i] = readers[i].done ? at : end;
      spareTo[i] = end;
      if (!readers[i].done) ++open[m];
    }
    openTotal += open[m];
  }
  if (openTotal == 0) return;
  // Pass 2: what a DIF block leaves over, for its own open blocks. The
  // leftover of a DIF block whose blocks all end (or had none open) goes on
  // to pass 3.
  alignas(16) uint8_t own[5][kDif + 16];
  int ownLength[5], ownUsed[5];
  bool finished[5];
  int stillOpen = 0;
  for (int m = 0; m < 5; ++m) {
    ownUsed[m] = 0;
    finished[m] = true;
    if (open[m] == 0) continue;
    const uint8_t* dif = segment + m * kDif;
    ClearBytes(own[m], sizeof own[m]);
    ownLength[m] = 0;
    for (int b = 0; b < blocksPerMacroblock; ++b) {
      const int i = m * blocksPerMacroblock + b;
      if (readers[i].done) AppendBits(own[m], sizeof own[m], &ownLength[m], dif, spareFrom[i], spareTo[i]);
    }
    int at = 0;
    for (int b = 0; b < blocksPerMacroblock; ++b) {
      BlockReader& r = readers[m * blocksPerMacroblock + b];
      if (r.done) continue;
      ReadWords(r, own[m], sizeof own[m], sizeof own[m], &at, ownLength[m]);
      if (!r.done) {
        finished[m] = false;
        break;
      }
    }
    ownUsed[m] = at;
    for (int b = 0; b < blocksPerMacroblock; ++b) stillOpen += readers[m * blocksPerMacroblock + b].done ? 0 : 1;
  }
  if (stillOpen == 0) return;
  // Pass 3: the leftovers of the DIF blocks in order (a DIF block that had
  // no open block gives all its spare bits), for the blocks still open.
  alignas(16) uint8_t segmentBits[5 * kDif + 16];
  ClearBytes(segmentBits, sizeof segmentBits);
  int segmentLength = 0;
  for (int m = 0; m < 5; ++m) {
    if (!finished[m]) continue;
    if (open[m] == 0) {
      const uint8_t* dif = segment + m * kDif;
      for (int b = 0; b < blocksPerMacroblock; ++b) {
        const int i = m * blocksPerMacroblock + b;
        AppendBits(segmentBits, sizeof segmentBits, &segmentLength, dif, spareFrom[i], spareTo[i]);
      }
    } else {
      AppendBits(segmentBits, sizeof segmentBits, &segmentLength, own[m], ownUsed[m], ownLength[m]);
    }
  }
  int at = 0;
  for (int i = 0; i < total; ++i)
    if (!readers[i].done)
      ReadWords(readers[i], segmentBits, sizeof segmentBits, sizeof segmentBits, &at, segmentLength);
}

// Field order to frame order for the block pairs of one HD macroblock.
void InterleaveFieldBlocks(int16_t (*blocks)[64]) {
  const int pairs[4][2] = {{0, 2}, {1, 3}, {4, 5}, {6, 7}};
  for (const auto& pair : pairs) {
    int16_t rows[16][8];
    for (int r = 0; r < 8; ++r) {
      std::memcpy(rows[2 * r], blocks[pair[0]] + 8 * r, 16);
      std::memcpy(rows[2 * r + 1], blocks[pair[1]] + 8 * r, 16);
    }
    for (int r = 0; r < 16; ++r) std::memcpy(blocks[pair[r / 8]] + 8 * (r % 8), rows[r], 16);
  }
}
void InterleaveFieldBlocks(float (*blocks)[64]) {
  const int pairs[4][2] = {{0, 2}, {1, 3}, {4, 5}, {6, 7}};
  for (const auto& pair : pairs) {
    float rows[16][8];
    for (int r = 0; r < 8; ++r) {
      std::memcpy(rows[2 * r], blocks[pair[0]] + 8 * r, 32);
      std::memcpy(rows[2 * r + 1], blocks[pair[1]] + 8 * r, 32);
    }
    for (int r = 0; r < 16; ++r) std::memcpy(blocks[pair[r / 8]] + 8 * (r % 8), rows[r], 32);
  }
}

}  // namespace

// One macroblock ready for the store: per pixel luminance and the
// chrominance that covers it, in 8-bit units minus 128 (10-bit units minus
// 512 when `tenBit`).
struct ChannelDecompressor::Tile {
  int16_t y[16][32];
  int16_t cb[16][32];
  int16_t cr[16][32];
  int width;
  int lines;
  int px;
  int py;
  bool tenBit;
};

class ChannelDecompressor::DecompressorState : public ChannelProcessor::State {
 public:
  explicit DecompressorState(std::unique_ptr<MacroBlockIterator> iterator) : fIterator(std::move(iterator)) {}
  std::unique_ptr<MacroBlockIterator> fIterator;
  alignas(64) int16_t fBlocks[40][64];
  alignas(64) float fFloatBlocks[8][64];
  BlockReader fReaders[40];
  AreaHeader fHeaders[40];
  Tile fTile;
  std::vector<uint8_t> fStream;
};

ChannelDecompressor::ChannelDecompressor(DVCodecType type, int32_t outputMode)
    : fType(type), fOutputMode(outputMode) {
  GetTables();
}

ChannelDecompressor::~ChannelDecompressor() { std::free(fIntermediateMemory); }

int ChannelDecompressor::SDFactor(bool mode248, int cls, int qno, int position) {
  return GetTables().sd[mode248 ? 1 : 0][kSDSetOfClass[cls & 3][qno & 15]][position & 63];
}
int ChannelDecompressor::HDStep(int cls, int qno) { return kHDBase[qno & 15] << (cls & 3); }
int ChannelDecompressor::HDFactor(int matrix, int position) { return GetTables().hd[matrix & 3][position & 63]; }
int ChannelDecompressor::HDShift(int matrix, int position) {
  return GetTables().hdShift[matrix & 3][position & 63];
}

std::unique_ptr<ChannelProcessor::State> ChannelDecompressor::CreateState() {
  auto iterator = CreateMacroBlockIterator(fType);
  if (!iterator) return nullptr;
  auto state = std::make_unique<DecompressorState>(std::move(iterator));
  if (DVFormats::IsFullRaster(fType)) state->fStream.resize(static_cast<size_t>(fSegmentBytes) + 8);
  return state;
}

int ChannelDecompressor::WorkParts() const {
  const int channels = DVFormats::ChannelsPerFrame(fType);
  return channels == 1 && DVFormats::Is411(fType) ? 2 : channels;
}

void ChannelDecompressor::ProcessChannel(State* state, int part) {
  if (!state) return;
  if (fSmoothing) {
    // The second round of a '2vuy' 4:1:1 frame: half of the lines each.
    const int height = kDVPictureSizes[fType].lines;
    const int lines = fSingleField ? height / 2 : height;
    const int first = part == 0 ? 0 : lines / 2, end = part == 0 ? lines / 2 : lines;
    SmoothChroma411(fDestination + static_cast<ptrdiff_t>(first) * fPitch, fPitch, end - first);
    return;
  }
  auto& s = *static_cast<DecompressorState*>(state);
  const int sequences = DVFormats::DecodedSequences(fType);
  const int total = DVFormats::ChannelsPerFrame(fType) * sequences;
  for (;;) {
    const int unit = fNextSequence.fetch_add(1, std::memory_order_relaxed);
    if (unit >= total) break;
    DecodeSequence(s, unit / sequences, unit % sequences);
  }
  // The 32-bit stores stream past the caches: done before the frame is.
  _mm_sfence();
}

void ChannelDecompressor::PrepareSequences() {
  const int channels = DVFormats::ChannelsPerFrame(fType);
  const int sequences = DVFormats::DecodedSequences(fType);
  if (fPlacements.empty()) {
    // Types 0 and 9 place by the channel number their frames carry (0 to
    // 3); the others by the channel's index.
    fPlacementChannels = fType == 0 || fType == 9 ? 4 : channels;
    const size_t lists = static_cast<size_t>(fPlacementChannels) * sequences;
    fPlacements.resize(lists * MacroBlockIterator::kMaxPlacements);
    fSequenceHoldsPicture.resize(lists);
    auto iterator = CreateMacroBlockIterator(fType);
    for (int c = 0; c < fPlacementChannels; ++c) {
      iterator->Reset(c);
      for (int q = 0; q < sequences; ++q) {
        const size_t list = static_cast<size_t>(c) * sequences + q;
        fSequenceHoldsPicture[list] =
            iterator->NextSequence(fPlacements.data() + list * MacroBlockIterator::kMaxPlacements) ? 1 : 0;
      }
    }
  }
  for (int c = 0; c < channels; ++c) {
    const uint8_t* channel = fSource + DVFormats::ChannelOffset(fType, c, fSegmentBytes);
    // The placement channel of types 0 and 9 comes from the frame itself.
    const int placement = DVFormats::PlacementChannel(fType, channel, c);
    fPlacementChannel[c] = placement >= 0 && placement < fPlacementChannels ? placement : c;
  }
  fNextSequence.store(0, std::memory_order_relaxed);
}

const MacroBlockPlacement* ChannelDecompressor::SequencePlacements(int placementChannel, int sequence) const {
  const size_t list = static_cast<size_t>(placementChannel) * DVFormats::DecodedSequences(fType) + sequence;
  return fSequenceHoldsPicture[list] ? fPlacements.data() + list * MacroBlockIterator::kMaxPlacements : nullptr;
}

void ChannelDecompressor::DecodeSequence(DecompressorState& state, int channel, int sequence) {
  const MacroBlockPlacement* placements = SequencePlacements(fPlacementChannel[channel], sequence);
  if (!placements) return;
  const uint8_t* start = fSource + DVFormats::ChannelOffset(fType, channel, fSegmentBytes);
  if (DVFormats::IsFullRaster(fType)) {
    const int segments = DVFormats::SegmentsPerSequence(fType);
    const uint8_t* segment = start + static_cast<size_t>(sequence) * segments * fSegmentBytes;
    for (int g = 0; g < segments; ++g, segment += fSegmentBytes) DecodeSegmentFullRaster(state, segment, placements + 5 * g);
    return;
  }
  const uint8_t* block = start + static_cast<size_t>(sequence) * DVFormats::kSequenceBytes + DVFormats::kSequenceHeaderBytes;
  const bool hd = DVFormats::IsHD(fType);
  for (int group = 0; group < DVFormats::kGroupsPerSequence; ++group) {
    block += DVFormats::kDifBlockBytes;  // the group's audio block
    for (int k = 0; k < 3; ++k, block += DVFormats::kSegmentBytes) {
      const MacroBlockPlacement* five = placements + 5 * (3 * group + k);
      if (hd)
        DecodeSegmentHD(state, block, five);
      else
        DecodeSegmentSD(state, block, five);
    }
  }
}

void ChannelDecompressor::DecodeFrame(const uint8_t* source, size_t frameBytes, uint8_t* destination, int32_t pitch,
                                      int32_t singleField) {
  if (!source || !destination || !DVFormats::IsValid(fType)) return;
  if (DVFormats::IsFullRaster(fType)) {
    const int segmentBytes = DVFormats::SegmentBytes(fType, frameBytes);
    if (segmentBytes < 80) return;
    fSegmentBytes = segmentBytes;
  } else {
    if (frameBytes < DVFormats::StandardFrameBytes(fType)) return;
    fSegmentBytes = DVFormats::kSegmentBytes;
  }
  fSource = source;
  fFrameBytes = frameBytes;
  fSingleField = singleField ? 1 : 0;
  PrepareSequences();
  const int width = kDVPictureSizes[fType].width;
  const int height = kDVPictureSizes[fType].lines;
  const int lines = fSingleField ? height / 2 : height;
  if (fOutputMode == kDecodeV210) {
    if (!fIntermediate) {
      // Cleared, so that nothing of the heap reaches a client frame.
      fIntermediateMemory = std::calloc(static_cast<size_t>(width) * height * 4 + 63, 1);
      if (!fIntermediateMemory) return;
      fIntermediate = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(fIntermediateMemory) + 63) &
                                                 ~static_cast<uintptr_t>(63));
    }
    fDestination = fIntermediate;
    fPitch = 4 * width;
    RunChannels(WorkParts());
    PackV210(reinterpret_cast<const uint16_t*>(fIntermediate), 4 * width, destination, pitch, width, lines);
    return;
  }
  fDestination = destination;
  fPitch = pitch;
  fSmoothInStore = fOutputMode == kDecode2vuy && DVFormats::Is411(fType) && CodecCpu::VectorUnits();
  if (fSmoothInStore) {
    const int cells = (height / 8) * kBoundaries411;
    if (!fBoundaries) fBoundaries.reset(new std::atomic<int>[static_cast<size_t>(cells)]);
    for (int i = 0; i < cells; ++i) fBoundaries[i].store(0, std::memory_order_relaxed);
    RunChannels(WorkParts());
    return;
  }
  RunChannels(WorkParts());
  if (fOutputMode == kDecode2vuy && DVFormats::Is411(fType)) {
    // The smoothing needs each line whole, so it follows the decoding, in
    // the same two parts.
    if (WorkParts() == 2) {
      fSmoothing = true;
      RunChannels(2);
      fSmoothing = false;
    } else {
      SmoothChroma411(destination, pitch, lines);
    }
  }
}

void ChannelDecompressor::SmoothChroma411(uint8_t* destination, int32_t pitch, int lines) const {
  // Each chroma sample covers four pixels: the second pair of a group takes
  // the mean of its own group's and the next group's samples.
  const bool vector = CodecCpu::VectorUnits();
  for (int line = 0; line < lines; ++line) {
    uint8_t* row = destination + static_cast<ptrdiff_t>(line) * pitch;
    int j = 0;
    if (vector) {
      // Two groups at a time: bytes 0, 2, 8 and 10 of this step and of the
      // step one group on give the means for bytes 4, 6, 12 and 14 (floor:
      // the rounded-up mean less the odd bit of the sum).
      const __m128i second = _mm_setr_epi8(0, 0, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, -1, 0, -1, 0);
      const __m128i one = _mm_set1_epi8(1);
      for (; j + 2 <= 178; j += 2) {
        uint8_t* group = row + 8 * j;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 8));
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i placed = _mm_slli_si128(mean, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(group),
                         _mm_or_si128(_mm_andnot_si128(second, a), _mm_and_si128(second, placed)));
      }
    }
    for (; j < 179; ++j) {
      uint8_t* group = row + 8 * j;
      group[4] = static_cast<uint8_t>((group[0] + group[8]) >> 1);
      group[6] = static_cast<uint8_t>((group[2] + group[10]) >> 1);
    }
    uint8_t* last = row + 8 * 179;
    last[4] = last[0];
    last[6] = last[2];
  }
}

void ChannelDecompressor::StoreTile(const Tile& t) const {
  const int width = kDVPictureSizes[fType].width;
  const int height = kDVPictureSizes[fType].lines;
  const int rows = fSingleField ? height / 2 : height;
  const int count = t.px + t.width <= width ? t.width : width - t.px;
  if (count <= 0 || t.px < 0) return;
  const int hd = DVFormats::IsHD(fType) ? 1 : 0;
  const bool vector = CodecCpu::VectorUnits();
  for (int l = 0; l < t.lines; ++l) {
    if (fSingleField && (l & 1)) continue;
    const int row = fSingleField ? (t.py + l) / 2 : t.py + l;
    if (row < 0 || row >= rows) continue;
    uint8_t* out = fDestination + static_cast<ptrdiff_t>(row) * fPitch;
    if (fOutputMode == kDecodeArgb) {
      // The samples are 8-bit ones: an overshoot past 0 or 255 at a steep
      // edge is cut there before the matrix, as for the '2vuy' picture,
      // and not carried into the other colours.
      alignas(16) int16_t y[32], cb[32], cr[32];
      int x = 0;
      if (vector) {
        // A tile row holds 32 samples, so whole groups of eight stay in it.
        const __m128i low = _mm_set1_epi16(-128), high = _mm_set1_epi16(127);
        auto cut = [&](const int16_t* from, int16_t* to) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
          _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_min_epi16(_mm_max_epi16(v, low), high));
        };
        for (; x < count; x += 8) {
          cut(t.y[l] + x, y + x);
          cut(t.cb[l] + x, cb + x);
          cut(t.cr[l] + x, cr + x);
        }
      }
      auto sample = [](int16_t v) { return static_cast<int16_t>(v < -128 ? -128 : (v > 127 ? 127 : v)); };
      for (; x < count; ++x) {
        y[x] = sample(t.y[l][x]);
        cb[x] = sample(t.cb[l][x]);
        cr[x] = sample(t.cr[l][x]);
      }
      StoreDecodedArgb(hd, y, cb, cr, out + 4 * t.px, count);
    } else if (fOutputMode == kDecode2vuy) {
      uint8_t* o = out + 2 * t.px;
      int x = 0;
      if (vector) {
        // Eight pixels at a time: samples + 128 within 1 ... 254, the even
        // pixels' chroma beside each other, then interleaved with luma.
        const __m128i offset = _mm_set1_epi16(128), low = _mm_set1_epi16(1), high = _mm_set1_epi16(254);
        const __m128i even = _mm_set1_epi32(0xFFFF);
        auto level = [&](const int16_t* v) {
          const __m128i a = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), offset);
          return _mm_min_epi16(_mm_max_epi16(a, low), high);
        };
        for (; x + 8 <= count; x += 8, o += 16) {
          const __m128i y = level(t.y[l] + x);
          const __m128i chroma = _mm_or_si128(_mm_and_si128(level(t.cb[l] + x), even), _mm_slli_epi32(level(t.cr[l] + x), 16));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                           _mm_unpacklo_epi8(_mm_packus_epi16(chroma, chroma), _mm_packus_epi16(y, y)));
        }
      }
      for (; x + 1 < count; x += 2, o += 4) {
        o[0] = Decoded2vuySample(t.cb[l][x]);
        o[1] = Decoded2vuySample(t.y[l][x]);
        o[2] = Decoded2vuySample(t.cr[l][x]);
        o[3] = Decoded2vuySample(t.y[l][x + 1]);
      }
    } else {
      uint16_t* luma = reinterpret_cast<uint16_t*>(out) + t.px;
      uint16_t* chroma = luma + width;
      const int scale = t.tenBit ? 0 : 2;
      for (int x = 0; x < count; ++x) luma[x] = Decoded10BitSample(t.y[l][x] * (1 << scale));
      for (int x = 0; x + 1 < count; x += 2) {
        chroma[x] = Decoded10BitSample(t.cb[l][x] * (1 << scale));
        chroma[x + 1] = Decoded10BitSample(t.cr[l][x] * (1 << scale));
      }
    }
  }
}

__attribute__((always_inline)) inline bool ChannelDecompressor::StoresLines(int px, int width) const {
  return (fOutputMode == kDecodeArgb || fOutputMode == kDecode2vuy) && CodecCpu::VectorUnits() && px >= 0 &&
         px + width <= kDVPictureSizes[fType].width;
}

// Where picture line `line` starts at pixel px, or null when the line is
// not produced (the odd lines in single-field mode, lines past the picture).
__attribute__((always_inline)) inline uint8_t* ChannelDecompressor::LineStart(int line, int px) const {
  if (fSingleField && (line & 1)) return nullptr;
  const int height = kDVPictureSizes[fType].lines;
  const int row = fSingleField ? line / 2 : line;
  if (row < 0 || row >= (fSingleField ? height / 2 : height)) return nullptr;
  return fDestination + static_cast<ptrdiff_t>(row) * fPitch + (fOutputMode == kDecodeArgb ? 4 : 2) * px;
}

namespace {

void StoreLines(int32_t mode, int hd, int shape, const DecodedLine* lines, int count, bool smooth = false) {
  if (mode == kDecodeArgb)
    StoreDecodedLinesArgb(hd, shape, lines, count, true);
  else
    StoreDecodedLines2vuy(shape, lines, count, smooth);
}

}  // namespace

void ChannelDecompressor::ArriveAtBoundary(int boundary, int row) const {
  // The second arrival sees the first's stores (acquire on its release).
  if (fBoundaries[row * kBoundaries411 + boundary].fetch_add(1, std::memory_order_acq_rel) != 1) return;
  for (int l = 0; l < 8; ++l) {
    uint8_t* line = LineStart(8 * row + l, 0);
    if (!line) continue;
    // The last group of the left macroblock takes the mean of its chroma and
    // the right one's first group's.
    uint8_t* group = line + 2 * (32 * boundary + 28);
    group[4] = static_cast<uint8_t>((group[0] + group[8]) >> 1);
    group[6] = static_cast<uint8_t>((group[2] + group[10]) >> 1);
  }
}

bool ChannelDecompressor::StoreHDLines(const int16_t (*b)[64], bool halfRow, int px, int py) const {
  if (!StoresLines(px, halfRow ? 32 : 16)) return false;
  if (!halfRow && !fSingleField && py >= 0 && py + 16 <= kDVPictureSizes[fType].lines) {
    // Every line of the macroblock is produced, one pitch apart.
    uint8_t* out = fDestination + static_cast<ptrdiff_t>(py) * fPitch + (fOutputMode == kDecodeArgb ? 4 : 2) * px;
    if (fOutputMode == kDecodeArgb)
      StoreDecodedMacroblockArgb(1, b, out, fPitch, true);
    else
      StoreDecodedMacroblock2vuy(b, out, fPitch);
    return true;
  }
  DecodedLine lines[16];
  int count = 0;
  for (int l = 0; l < 16; ++l) {
    const int r = l & 7;
    const int half = l >= 8 ? 1 : 0;
    // The half-height row puts the lower eight lines right of the upper.
    uint8_t* out = halfRow ? LineStart(py + r, px + 16 * half) : LineStart(py + l, px);
    if (!out) continue;
    lines[count++] = {out, {b[2 * half] + 8 * r, b[2 * half + 1] + 8 * r, nullptr, nullptr}, b[6 + half] + 8 * r,
                      b[4 + half] + 8 * r};
  }
  StoreLines(fOutputMode, 1, kLinePairs, lines, count);
  return true;
}

bool ChannelDecompressor::StoreSDLines(const int16_t (*b)[64], int px, int py) const {
  const bool is411 = DVFormats::Is411(fType);
  const bool edge = is411 && px == 32 * 22;
  if (!StoresLines(px, is411 && !edge ? 32 : 16)) return false;
  DecodedLine lines[16];
  int count = 0;
  if (edge) {
    // 16 x 16: blocks 2 and 3 under 0 and 1, the right half of each chroma
    // row serving the lower eight lines.
    for (int l = 0; l < 16; ++l) {
      const int r = l & 7;
      const int lower = l >= 8 ? 2 : 0;
      uint8_t* out = LineStart(py + l, px);
      if (!out) continue;
      lines[count++] = {out, {b[lower] + 8 * r, b[lower + 1] + 8 * r, nullptr, nullptr}, b[5] + 8 * r + 2 * lower,
                        b[4] + 8 * r + 2 * lower};
    }
    StoreLines(fOutputMode, 0, kLineEdgeQuads, lines, count, fSmoothInStore);
    if (fSmoothInStore) {
      // Its upper and lower halves meet column 21 on two rows.
      ArriveAtBoundary(21, py / 8);
      ArriveAtBoundary(21, py / 8 + 1);
    }
    return true;
  }
  if (!fSingleField && py >= 0 && py + 8 <= kDVPictureSizes[fType].lines) {
    // Every line of the macroblock is produced, one pitch apart.
    uint8_t* out = fDestination + static_cast<ptrdiff_t>(py) * fPitch + (fOutputMode == kDecodeArgb ? 4 : 2) * px;
    const int16_t* luma[4] = {b[0], is411 ? b[1] : b[2], is411 ? b[2] : nullptr, is411 ? b[3] : nullptr};
    const int shape = is411 ? kLineQuads : kLinePairs;
    if (fOutputMode == kDecodeArgb)
      StoreDecodedRowsArgb(0, shape, luma, b[5], b[4], out, fPitch, true);
    else
      StoreDecodedRows2vuy(shape, luma, b[5], b[4], out, fPitch, fSmoothInStore);
  } else {
    for (int l = 0; l < 8; ++l) {
      uint8_t* out = LineStart(py + l, px);
      if (!out) continue;
      if (is411)
        lines[count++] = {out, {b[0] + 8 * l, b[1] + 8 * l, b[2] + 8 * l, b[3] + 8 * l}, b[5] + 8 * l, b[4] + 8 * l};
      else
        lines[count++] = {out, {b[0] + 8 * l, b[2] + 8 * l, nullptr, nullptr}, b[5] + 8 * l, b[4] + 8 * l};
    }
    StoreLines(fOutputMode, 0, is411 ? kLineQuads : kLinePairs, lines, count, fSmoothInStore);
  }
  if (fSmoothInStore) {
    const int column = px / 32;
    if (column > 0) ArriveAtBoundary(column - 1, py / 8);
    ArriveAtBoundary(column, py / 8);
  }
  return true;
}

void ChannelDecompressor::DecodeSegmentSD(DecompressorState& state, const uint8_t* segment,
                                          const MacroBlockPlacement* placements) {
  const Tables& tables = GetTables();
  int qno[5];
  ReadDifSegment(segment, kSDAreas, 6, state.fBlocks, state.fReaders, state.fHeaders, qno, true);
  const bool is411 = DVFormats::Is411(fType);
  const bool vector = CodecCpu::VectorUnits();
  for (int m = 0; m < 5; ++m) {
    for (int area = 0; area < 6; ++area) {
      if (!is411 && (area == 1 || area == 3)) continue;  // the 4:2:2 macroblock leaves them empty
      const int i = 6 * m + area;
      int16_t* block = state.fBlocks[i];
      const int mode = state.fHeaders[i].mode;
      const int set = kSDSetOfClass[state.fHeaders[i].cls][qno[m]];
      // The DC comes back exact (four times its code) either way.
      const int16_t dc = Saturate16((block[0] * 128 * tables.sd[mode][set][0]) >> 14);
      const uint64_t present = state.fReaders[i].present;
      if (CountOnes(present) < kVectorDequantised || !vector ||
          !DequantiseSDVector(block, RowsOf(present), tables.sdFineLow[mode][set], tables.sdFineHigh[mode][set])) {
        const uint32_t* factors = tables.sdFine[mode][set];
        for (uint64_t left = present; left; left &= left - 1) {
          const int p = __builtin_ctzll(left);
          block[p] = Dequantised(block[p], factors[p], 16);
        }
      }
      block[0] = dc;
      if (mode)
        Inverse248DCT(block);
      else if (vector)
        InverseDct8x8VectorSparse(block, present);
      else
        InverseDct8x8Sparse(block, present);
    }
    int16_t(*b)[64] = state.fBlocks + 6 * m;
    const int x = placements[m].x;
    const int y = placements[m].y;
    if (StoreSDLines(b, is411 ? 32 * x : 16 * x, 8 * y)) continue;
    Tile& t = state.fTile;
    t.tenBit = false;
    t.py = 8 * y;
    if (!is411) {
      t.width = 16;
      t.lines = 8;
      t.px = 16 * x;
      for (int l = 0; l < 8; ++l) {
        std::memcpy(t.y[l], b[0] + 8 * l, 16);
        std::memcpy(t.y[l] + 8, b[2] + 8 * l, 16);
        for (int p = 0; p < 8; ++p) {
          t.cr[l][2 * p] = t.cr[l][2 * p + 1] = b[4][8 * l + p];
          t.cb[l][2 * p] = t.cb[l][2 * p + 1] = b[5][8 * l + p];
        }
      }
    } else if (x == 22) {
      // The rightmost column: 16 x 16, blocks 2 and 3 under 0 and 1, the
      // right half of each chroma row serving the lower eight lines.
      t.width = 16;
      t.lines = 16;
      t.px = 32 * x;
      for (int l = 0; l < 16; ++l) {
        const int r = l & 7;
        const int lower = l >= 8 ? 2 : 0;
        std::memcpy(t.y[l], b[lower] + 8 * r, 16);
        std::memcpy(t.y[l] + 8, b[lower + 1] + 8 * r, 16);
        for (int p = 0; p < 16; ++p) {
          const int g = 2 * lower + p / 4;
          t.cr[l][p] = b[4][8 * r + g];
          t.cb[l][p] = b[5][8 * r + g];
        }
      }
    } else {
      t.width = 32;
      t.lines = 8;
      t.px = 32 * x;
      for (int l = 0; l < 8; ++l) {
        for (int k = 0; k < 4; ++k) std::memcpy(t.y[l] + 8 * k, b[k] + 8 * l, 16);
        for (int p = 0; p < 32; ++p) {
          t.cr[l][p] = b[4][8 * l + p / 4];
          t.cb[l][p] = b[5][8 * l + p / 4];
        }
      }
    }
    StoreTile(t);
  }
}

namespace {

// A 16 x 16 HD macroblock's blocks (frame order) into a tile; in the
// half-height row its lower eight lines go to the right of its upper ones.
template <class Sample, class Convert>
void FillHDTile(const Sample (*b)[64], bool halfRow, int16_t (*y)[32], int16_t (*cb)[32], int16_t (*cr)[32],
                Convert&& convert) {
  for (int l = 0; l < 16; ++l) {
    const int r = l & 7;
    const int half = l >= 8 ? 1 : 0;
    const int tl = halfRow ? r : l;
    const int at = halfRow ? 16 * half : 0;
    const Sample* left = b[2 * half] + 8 * r;
    const Sample* right = b[2 * half + 1] + 8 * r;
    const Sample* blue = b[6 + half] + 8 * r;
    const Sample* red = b[4 + half] + 8 * r;
    int16_t* ly = y[tl] + at;
    int16_t* lb = cb[tl] + at;
    int16_t* lr = cr[tl] + at;
    for (int p = 0; p < 8; ++p) {
      ly[p] = convert(left[p]);
      ly[8 + p] = convert(right[p]);
      lb[2 * p] = lb[2 * p + 1] = convert(blue[p]);
      lr[2 * p] = lr[2 * p + 1] = convert(red[p]);
    }
  }
}

}  // namespace

void ChannelDecompressor::DecodeSegmentHD(DecompressorState& state, const uint8_t* segment,
                                          const MacroBlockPlacement* placements) {
  int qno[5];
  ReadDifSegment(segment, kHDAreas, 8, state.fBlocks, state.fReaders, state.fHeaders, qno, false);
  const int matrix = fType == 0 || fType == 9 ? 2 : 0;
  const bool lines1080 = fType == 1 || fType == 2;
  const bool vector = CodecCpu::VectorUnits();
  for (int m = 0; m < 5; ++m) {
    int16_t(*b)[64] = state.fBlocks + 8 * m;
    for (int k = 0; k < 8; ++k) {
      const int i = 8 * m + k;
      int16_t* block = b[k];
      const int table = matrix + (k >= 4 ? 1 : 0);
      const int s = kHDBase[qno[m] & 15] << (state.fHeaders[i].cls & 3);
      const int16_t dc = Saturate16(block[0] * 4);
      // c × W(p) × s / 32 in one rounding: the high half of c × T(p) and
      // the shift by n(p / 4) each floor it, most of a level low (and
      // negative values further from zero) on strong coefficients.
      const uint16_t* weights = kHDWeights[table];
      const uint64_t present = state.fReaders[i].present;
      if (CountOnes(present) < kVectorDequantisedHD || !vector || !DequantiseHDVector(block, RowsOf(present), weights, s)) {
        for (uint64_t left = present; left; left &= left - 1) {
          const int p = __builtin_ctzll(left);
          block[p] = Dequantised(block[p], static_cast<uint32_t>(weights[p]) * static_cast<uint32_t>(s), 5);
        }
      }
      block[0] = dc;
      if (vector)
        InverseDct8x8VectorSparse(block, present);
      else
        InverseDct8x8Sparse(block, present);
    }
    if (state.fHeaders[8 * m].mode) InterleaveFieldBlocks(b);
    const bool halfRow = lines1080 && placements[m].y == 67;
    if (StoreHDLines(b, halfRow, 16 * placements[m].x, 16 * placements[m].y)) continue;
    Tile& t = state.fTile;
    t.tenBit = false;
    t.width = halfRow ? 32 : 16;
    t.lines = halfRow ? 8 : 16;
    t.px = 16 * placements[m].x;
    t.py = 16 * placements[m].y;
    FillHDTile(b, halfRow, t.y, t.cb, t.cr, [](int16_t v) { return v; });
    StoreTile(t);
  }
}

void ChannelDecompressor::DecodeSegmentFullRaster(DecompressorState& state, const uint8_t* segment,
                                                  const MacroBlockPlacement* placements) {
  const int size = fSegmentBytes;
  // The code stream's 16-bit little-endian units, most significant bit
  // first: turned into plain byte order to be read.
  uint8_t* stream = state.fStream.data();
  const int streamBytes = (size - 80) & ~1;
  for (int u = 0; u < streamBytes; u += 2) {
    stream[u] = segment[80 + u + 1];
    stream[u + 1] = segment[80 + u];
  }
  const int streamBits = streamBytes * 8;
  int at = 0;
  for (int i = 0; i < 40; ++i) {
    int16_t* block = state.fBlocks[i];
    ClearBlock(block);
    state.fReaders[i].Start(block, kScan88);
    ReadWords(state.fReaders[i], stream, streamBytes, static_cast<int>(state.fStream.size()), &at, streamBits);
  }
  const bool floatPath = fOutputMode == kDecodeV210;
  const bool lines1080 = fType == 8;
  for (int m = 0; m < 5; ++m) {
    const int qno = segment[m] & 0xF;
    const bool field = ((segment[m] >> 4) & 1) != 0;
    int16_t(*b)[64] = state.fBlocks + 8 * m;
    for (int k = 0; k < 8; ++k) {
      const int i = 8 * m + k;
      const int cls = (segment[10 + 2 * m + k / 4] >> (6 - 2 * (k % 4))) & 3;
      const bool fine = ((segment[5 + m] >> (7 - k)) & 1) != 0;
      const int nibble = (segment[20 + i / 2] >> (i % 2 ? 0 : 4)) & 0xF;
      const int dc = static_cast<int8_t>(segment[40 + i]) * 16 + nibble;
      const int s = kHDBase[qno & 15] << (cls & 3);
      int16_t* block = b[k];
      if (floatPath) {
        float* f = state.fFloatBlocks[k];
        const float scale = fine ? 0.5f : 2.0f;
        f[0] = 2.0f * static_cast<float>(dc);
        for (int p = 1; p < 64; ++p) f[p] = 0.0f;
        for (uint64_t left = state.fReaders[i].present; left; left &= left - 1) {
          const int p = __builtin_ctzll(left);
          f[p] = static_cast<float>(block[p] * s) * scale;
        }
        InverseDctFloat8x8(f);
        continue;
      }
      const int shift = fine ? 3 : 1;
      block[0] = static_cast<int16_t>(dc >> 1);
      for (uint64_t left = state.fReaders[i].present; left; left &= left - 1) {
        const int p = __builtin_ctzll(left);
        block[p] = static_cast<int16_t>(Saturate16(block[p] * s) >> shift);
      }
      InverseDct8x8Sparse(block, state.fReaders[i].present);
    }
    Tile& t = state.fTile;
    const bool halfRow = lines1080 && placements[m].y == 67;
    t.width = halfRow ? 32 : 16;
    t.lines = halfRow ? 8 : 16;
    t.px = 16 * placements[m].x;
    t.py = 16 * placements[m].y;
    t.tenBit = floatPath;
    if (floatPath) {
      if (field) InterleaveFieldBlocks(state.fFloatBlocks);
      const float(*fb)[64] = state.fFloatBlocks;
      FillHDTile(fb, halfRow, t.y, t.cb, t.cr, [](float v) {
        const long r = std::lround(v);
        return static_cast<int16_t>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
      });
    } else {
      if (field) InterleaveFieldBlocks(b);
      if (StoreHDLines(b, halfRow, t.px, t.py)) continue;
      FillHDTile(b, halfRow, t.y, t.cb, t.cr, [](int16_t v) { return v; });
    }
    StoreTile(t);
  }
}
