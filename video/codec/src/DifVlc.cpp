#include "video/codec/src/DifVlc.h"

#include <cstring>
#include <mutex>

namespace DifVlc {

const CodeEntry kCodeTable[kCodeEntries] = {
    {0, 1, 3},   {0, 2, 4},   {-1, 0, 4},  {1, 1, 5},   {0, 3, 5},   {0, 4, 5},   {2, 1, 6},   {1, 2, 6},
    {0, 5, 6},   {0, 6, 6},   {3, 1, 7},   {4, 1, 7},   {0, 7, 7},   {0, 8, 7},   {5, 1, 8},   {6, 1, 8},
    {2, 2, 8},   {1, 3, 8},   {1, 4, 8},   {0, 9, 8},   {0, 10, 8},  {0, 11, 8},  {7, 1, 9},   {8, 1, 9},
    {9, 1, 9},   {10, 1, 9},  {3, 2, 9},   {4, 2, 9},   {2, 3, 9},   {1, 5, 9},   {1, 6, 9},   {1, 7, 9},
    {0, 12, 9},  {0, 13, 9},  {0, 14, 9},  {0, 15, 9},  {0, 16, 9},  {0, 17, 9},  {11, 1, 10}, {12, 1, 10},
    {13, 1, 10}, {14, 1, 10}, {5, 2, 10},  {6, 2, 10},  {3, 3, 10},  {4, 3, 10},  {2, 4, 10},  {2, 5, 10},
    {1, 8, 10},  {0, 18, 10}, {0, 19, 10}, {0, 20, 10}, {0, 21, 10}, {0, 22, 10}, {5, 3, 11},  {3, 4, 11},
    {3, 5, 11},  {2, 6, 11},  {1, 9, 11},  {1, 10, 11}, {1, 11, 11}, {0, 0, 11},  {1, 0, 11},  {6, 3, 12},
    {4, 4, 12},  {3, 6, 12},  {1, 12, 12}, {1, 13, 12}, {1, 14, 12}, {2, 0, 12},  {3, 0, 12},  {4, 0, 12},
    {5, 0, 12},  {7, 2, 13},  {8, 2, 13},  {9, 2, 13},  {10, 2, 13}, {7, 3, 13},  {8, 3, 13},  {4, 5, 13},
    {3, 7, 13},  {2, 7, 13},  {2, 8, 13},  {2, 9, 13},  {2, 10, 13}, {2, 11, 13}, {1, 15, 13}, {1, 16, 13},
    {1, 17, 13},
};

uint8_t gCountLengths[256][64];

namespace {

uint8_t (&gLength)[256][64] = gCountLengths;
constexpr int kMaxJointD = 15;
const int kLongestJoint[18] = {6, 15, 11, 9, 5, 5, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};

uint32_t gJoint[kMaxJointD + 1][23];  // [d][amplitude]
uint32_t gRun[64];
uint32_t gAmplitude[256];
std::once_flag gBuilt;

constexpr uint32_t Word(int length, uint32_t value) { return static_cast<uint32_t>(length) << 16 | value; }

void Build() {
  uint32_t value = 0;
  int previous = 0;
  for (const CodeEntry& e : kCodeTable) {
    if (previous != 0 && e.length != previous) value *= 2;
    previous = e.length;
    const uint32_t word = Word(e.length, value);
    if (e.run >= 0 && e.amplitude > 0) gJoint[e.run + 1][e.amplitude] = word;
    if (e.run >= 0 && e.amplitude == 0) gRun[e.run + 2] = word;
    value += e.amplitude > 0 ? 2 : 1;
  }
  for (int d = 8; d < 64; ++d) gRun[d] = Word(13, 0x1F7E + d);
  for (int a = 1; a < 256; ++a) gAmplitude[a] = a <= 22 ? gJoint[1][a] : Word(16, 0xFE00 + 2 * a);
  for (int a = 0; a < 256; ++a)
    for (int d = 1; d < 64; ++d) {
      int length;
      if (d <= kMaxJointD && a < 23 && gJoint[d][a] != 0)
        length = static_cast<int>(gJoint[d][a] >> 16);
      else if (a == 0)
        length = 13;
      else if (d == 1)
        length = 16;
      else
        length = static_cast<int>((gAmplitude[a] >> 16) + (gRun[d] >> 16));
      gLength[a][d] = static_cast<uint8_t>(length);
    }
}

}  // namespace

void BuildTables() { std::call_once(gBuilt, Build); }

uint32_t JointCode(int d, int amplitude) {
  if (d == 1) return AmplitudeCode(amplitude);
  if (d < 1 || d > kMaxJointD || amplitude < 1 || amplitude > 17) return 0;
  return gJoint[d][amplitude];
}
uint32_t RunCode(int d) { return d >= 2 && d < 64 ? gRun[d] : 0; }
uint32_t AmplitudeCode(int amplitude) { return amplitude >= 1 && amplitude < 256 ? gAmplitude[amplitude] : 0; }
int LongestJointRun(int amplitude) { return amplitude < 18 ? kLongestJoint[amplitude] : 1; }
int CountLength(int amplitude, int d) { return gLength[amplitude & 255][d & 63]; }

void PutBits(uint8_t* bytes, int sizeBytes, int position, uint32_t value, int length) {
  // Inside the buffer, through a 64-bit big-endian window; the bits land
  // on clear ones.
  if (length > 0 && length <= 32 && position >= 0 && (position >> 3) + 8 <= sizeBytes) {
    uint8_t* at = bytes + (position >> 3);
    const int shift = 64 - (position & 7) - length;
    const uint64_t bits = (static_cast<uint64_t>(value) & ((uint64_t{1} << length) - 1)) << shift;
    for (int i = 0; i < 8; ++i) at[i] |= static_cast<uint8_t>(bits >> (56 - 8 * i));
    return;
  }
  // Near the end, a byte's worth at a time.
  while (length > 0) {
    const int byte = position >> 3;
    if (byte >= sizeBytes) return;
    const int free = 8 - (position & 7);
    const int take = length < free ? length : free;
    const uint32_t bits = (value >> (length - take)) & ((1u << take) - 1);
    bytes[byte] |= static_cast<uint8_t>(bits << (free - take));
    position += take;
    length -= take;
  }
}

uint32_t GetBits(const uint8_t* bytes, int sizeBytes, int position, int length) {
  if (length > 0 && length <= 32 && position >= 0 && (position >> 3) + 8 <= sizeBytes) {
    const uint8_t* at = bytes + (position >> 3);
    uint64_t window = 0;
    for (int i = 0; i < 8; ++i) window = window << 8 | at[i];
    return static_cast<uint32_t>((window << (position & 7)) >> (64 - length));
  }
  uint32_t value = 0;
  for (int i = 0; i < length; ++i, ++position) {
    const int byte = position >> 3;
    const uint32_t bit = byte < sizeBytes ? (bytes[byte] >> (7 - (position & 7))) & 1 : 0;
    value = value << 1 | bit;
  }
  return value;
}

namespace {

// Collects a block's words most significant bit first and stores them 32
// bits at a time; what passes the buffer's 512 bits is dropped.
class BlockWriter {
 public:
  BlockWriter(uint8_t* bytes, uint8_t header) : fBytes(bytes), fPending(header >> 4) {}
  void Put(uint32_t word, uint32_t sign) {
    const int length = static_cast<int>(word >> 16);
    fPending = fPending << length | (((word & 0xFFFF) | sign) & ((1u << length) - 1));
    fPendingBits += length;
    fUsed += length;
    if (fPendingBits >= 32) {
      fPendingBits -= 32;
      const uint32_t bits = static_cast<uint32_t>(fPending >> fPendingBits);
      for (int i = 0; i < 4 && fWritten < kBufferBytes; ++i) fBytes[fWritten++] = static_cast<uint8_t>(bits >> (24 - 8 * i));
      fPending &= (uint64_t{1} << fPendingBits) - 1;
    }
  }
  int Finish() {
    for (; fPendingBits > 0 && fWritten < kBufferBytes; fPendingBits -= 8) {
      const int shift = fPendingBits - 8;
      fBytes[fWritten++] = static_cast<uint8_t>(shift >= 0 ? fPending >> shift : fPending << -shift);
    }
    return fUsed < kBufferBytes * 8 ? fUsed : kBufferBytes * 8;
  }

 private:
  uint8_t* fBytes;
  uint64_t fPending;
  int fPendingBits = 4;
  int fUsed = 4;
  int fWritten = 0;
};

}  // namespace

void PackBlock(BlockBitBuffer& buffer, uint8_t header, const uint8_t* positions, const uint16_t* amplitudes,
               int count, uint64_t signs) {
  std::memset(buffer.bits, 0, kBufferBytes);
  BlockWriter writer(buffer.bits, header);
  int previous = 0;
  for (int i = 0; i < count; ++i) {
    int a = amplitudes[i];
    if (a == 0) continue;
    if (a > 255) a = 255;
    const int p = positions[i];
    const int d = p - previous;
    previous = p;
    const uint32_t sign = static_cast<uint32_t>((signs >> p) & 1);
    if (d <= LongestJointRun(a)) {
      writer.Put(JointCode(d, a), sign);
    } else {
      writer.Put(RunCode(d), 0);
      writer.Put(AmplitudeCode(a), sign);
    }
  }
  writer.Put(Word(kEndOfBlockBits, kEndOfBlock), 0);
  buffer.used = writer.Finish();
}

namespace {

// Moves what `from` has past its limit into `to`'s free room.
void Move(BlockBitBuffer& from, BlockBitBuffer& to) {
  const int excess = from.used - from.limit;
  const int room = to.capacity - to.used;
  int n = excess < room ? excess : room;
  int source = from.limit;
  while (n > 0) {
    const int piece = n < 32 ? n : 32;
    PutBits(to.bits, kBufferBytes, to.used, GetBits(from.bits, kBufferBytes, source, piece), piece);
    to.used += piece;
    from.limit += piece;
    source += piece;
    n -= piece;
  }
}

// Serves the overflowing block of lowest number from the block with room
// of lowest number until one of the two sets is empty. A block never moves
// from one set to the other: one that gave bits away has its limit raised
// towards its used count, and one that took bits has its limit at its
// capacity.
void Pair(BlockBitBuffer** blocks, int count) {
  int over = 0, room = 0;
  for (;;) {
    while (over < count && blocks[over]->used <= blocks[over]->limit) ++over;
    while (room < count && blocks[room]->used >= blocks[room]->limit) ++room;
    if (over >= count || room >= count) return;
    Move(*blocks[over], *blocks[room]);
  }
}

}  // namespace

void DistributeBits(BlockBitBuffer* buffers, int macroblocks, int blocksPerMacroblock) {
  BlockBitBuffer* list[64];
  for (int m = 0; m < macroblocks; ++m) {
    for (int b = 0; b < blocksPerMacroblock; ++b) list[b] = &buffers[m * blocksPerMacroblock + b];
    Pair(list, blocksPerMacroblock);
  }
  const int total = macroblocks * blocksPerMacroblock;
  for (int i = 0; i < total && i < 64; ++i) list[i] = &buffers[i];
  Pair(list, total < 64 ? total : 64);
}

namespace {

DecodedWord gDecode[65536];
std::once_flag gDecodeBuilt;

void Fill(uint32_t value, int length, int run, int amplitude) {
  const int free = 16 - length;
  const uint32_t first = value << free;
  for (uint32_t i = 0; i < (1u << free); ++i)
    gDecode[first + i] = DecodedWord{static_cast<uint8_t>(length), static_cast<uint8_t>(run),
                                     static_cast<int16_t>(amplitude)};
}

void BuildDecode() {
  // The words in the order the code assigns their values: each length's
  // words follow the previous length's, doubled; a word with an amplitude
  // takes two values (its sign bit).
  uint32_t value = 0;
  int previous = 0;
  for (const CodeEntry& e : kCodeTable) {
    if (previous != 0 && e.length != previous) value *= 2;
    previous = e.length;
    if (e.run < 0) {
      Fill(value, e.length, kEndOfBlockRun, 0);
    } else if (e.amplitude == 0) {
      Fill(value, e.length, e.run, 0);
    } else {
      Fill(value, e.length, e.run, e.amplitude);
      Fill(value + 1, e.length, e.run, -e.amplitude);
    }
    value += e.amplitude > 0 ? 2 : 1;
  }
  // 1111110 and a 6-bit run: run-only words of runs 6 ... 61; 1111111, an
  // 8-bit amplitude and the sign: run 0.
  for (int run = 6; run <= 61; ++run) Fill(0x1F80u + static_cast<uint32_t>(run), 13, run, 0);
  for (int a = 0; a < 256; ++a) {
    Fill(0xFE00u + 2u * static_cast<uint32_t>(a), 16, 0, a);
    Fill(0xFE00u + 2u * static_cast<uint32_t>(a) + 1, 16, 0, -a);
  }
}

}  // namespace

const DecodedWord* DecodeTable() {
  std::call_once(gDecodeBuilt, BuildDecode);
  return gDecode;
}

}  // namespace DifVlc
