// The DIF video blocks' run/amplitude code: packed words are read back by
// a reader whose table is typed here from the code's published words, the
// counting lengths agree with what the packer writes, and overflow moves
// between blocks in the order the decoders expect.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "video/codec/src/DifVlc.h"

namespace {

struct TypedWord {
  const char* bits;  // without the sign bit
  int run;           // -1: end of block
  int amplitude;     // 0: a run-only word
};

// The code's words as published, shortest first.
const TypedWord kWords[] = {
    {"00", 0, 1},          {"010", 0, 2},         {"0110", -1, 0},       {"0111", 1, 1},
    {"1000", 0, 3},        {"1001", 0, 4},        {"10100", 2, 1},       {"10101", 1, 2},
    {"10110", 0, 5},       {"10111", 0, 6},       {"110000", 3, 1},      {"110001", 4, 1},
    {"110010", 0, 7},      {"110011", 0, 8},      {"1101000", 5, 1},     {"1101001", 6, 1},
    {"1101010", 2, 2},     {"1101011", 1, 3},     {"1101100", 1, 4},     {"1101101", 0, 9},
    {"1101110", 0, 10},    {"1101111", 0, 11},    {"11100000", 7, 1},    {"11100001", 8, 1},
    {"11100010", 9, 1},    {"11100011", 10, 1},   {"11100100", 3, 2},    {"11100101", 4, 2},
    {"11100110", 2, 3},    {"11100111", 1, 5},    {"11101000", 1, 6},    {"11101001", 1, 7},
    {"11101010", 0, 12},   {"11101011", 0, 13},   {"11101100", 0, 14},   {"11101101", 0, 15},
    {"11101110", 0, 16},   {"11101111", 0, 17},   {"111100000", 11, 1},  {"111100001", 12, 1},
    {"111100010", 13, 1},  {"111100011", 14, 1},  {"111100100", 5, 2},   {"111100101", 6, 2},
    {"111100110", 3, 3},   {"111100111", 4, 3},   {"111101000", 2, 4},   {"111101001", 2, 5},
    {"111101010", 1, 8},   {"111101011", 0, 18},  {"111101100", 0, 19},  {"111101101", 0, 20},
    {"111101110", 0, 21},  {"111101111", 0, 22},  {"1111100000", 5, 3},  {"1111100001", 3, 4},
    {"1111100010", 3, 5},  {"1111100011", 2, 6},  {"1111100100", 1, 9},  {"1111100101", 1, 10},
    {"1111100110", 1, 11}, {"11111001110", 0, 0}, {"11111001111", 1, 0}, {"11111010000", 6, 3},
    {"11111010001", 4, 4}, {"11111010010", 3, 6}, {"11111010011", 1, 12}, {"11111010100", 1, 13},
    {"11111010101", 1, 14}, {"111110101100", 2, 0}, {"111110101101", 3, 0}, {"111110101110", 4, 0},
    {"111110101111", 5, 0}, {"111110110000", 7, 2}, {"111110110001", 8, 2}, {"111110110010", 9, 2},
    {"111110110011", 10, 2}, {"111110110100", 7, 3}, {"111110110101", 8, 3}, {"111110110110", 4, 5},
    {"111110110111", 3, 7}, {"111110111000", 2, 7}, {"111110111001", 2, 8}, {"111110111010", 2, 9},
    {"111110111011", 2, 10}, {"111110111100", 2, 11}, {"111110111101", 1, 15}, {"111110111110", 1, 16},
    {"111110111111", 1, 17},
};

struct Bits {
  const uint8_t* bytes;
  int size;
  int position;
  int Get() { return static_cast<int>(DifVlc::GetBits(bytes, size, position++, 1)); }
  int Get(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Get();
    return v;
  }
  bool Starts(const char* prefix) const {
    for (int i = 0; prefix[i]; ++i)
      if (static_cast<int>(DifVlc::GetBits(bytes, size, position + i, 1)) != prefix[i] - '0') return false;
    return true;
  }
};

// Reads a packed block: the header nibble, then words to the end of block.
// Coefficients go into `out` by scan position; answers false on a word it
// does not know.
bool ReadBlock(const uint8_t* bytes, int size, int* header, int out[64], int* endBit) {
  std::memset(out, 0, 64 * sizeof(int));
  Bits in{bytes, size, 0};
  *header = in.Get(4);
  int position = 0;
  for (int words = 0; words < 200; ++words) {
    if (in.Starts("1111110")) {
      in.position += 7;
      position += in.Get(6) + 1;
      continue;
    }
    if (in.Starts("1111111")) {
      in.position += 7;
      const int a = in.Get(8);
      const int sign = in.Get();
      if (++position > 63) return false;
      out[position] = sign ? -a : a;
      continue;
    }
    const TypedWord* match = nullptr;
    for (const TypedWord& w : kWords)
      if (in.Starts(w.bits)) match = &w;
    if (!match) return false;
    in.position += static_cast<int>(std::strlen(match->bits));
    if (match->run < 0) {
      *endBit = in.position;
      return true;
    }
    position += match->run + 1;
    if (match->amplitude == 0) continue;
    const int sign = in.Get();
    if (position > 63) return false;
    out[position] = sign ? -match->amplitude : match->amplitude;
  }
  return false;
}

struct Block {
  std::vector<uint8_t> positions;
  std::vector<uint16_t> amplitudes;
  uint64_t signs = 0;
  void Add(int position, int amplitude, bool negative) {
    positions.push_back(static_cast<uint8_t>(position));
    amplitudes.push_back(static_cast<uint16_t>(amplitude));
    if (negative) signs |= uint64_t{1} << position;
  }
};

class DifVlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DifVlc::BuildTables();
    fBuffer.bits = fBytes;
    fBuffer.capacity = fBuffer.limit = 104;
  }
  // Packs, reads back and checks the coefficients and the bit count.
  void RoundTrip(const Block& b, uint8_t header = 0xA0) {
    DifVlc::PackBlock(fBuffer, header, b.positions.data(), b.amplitudes.data(), static_cast<int>(b.positions.size()),
                      b.signs);
    int readHeader = 0, coefficients[64], end = 0;
    ASSERT_TRUE(ReadBlock(fBytes, 64, &readHeader, coefficients, &end));
    EXPECT_EQ(readHeader, header >> 4);
    EXPECT_EQ(end, fBuffer.used);
    int expected[64] = {};
    int counted = 0, previous = 0;
    for (size_t i = 0; i < b.positions.size(); ++i) {
      const int p = b.positions[i];
      expected[p] = ((b.signs >> p) & 1) ? -b.amplitudes[i] : b.amplitudes[i];
      counted += DifVlc::CountLength(b.amplitudes[i], p - previous);
      previous = p;
    }
    for (int p = 0; p < 64; ++p) EXPECT_EQ(coefficients[p], expected[p]) << "position " << p;
    EXPECT_EQ(fBuffer.used, 8 + counted);
  }
  uint8_t fBytes[64];
  BlockBitBuffer fBuffer;
};

TEST_F(DifVlcTest, EveryPublishedWordReadsBack) {
  int entries = 0;
  for (const TypedWord& w : kWords) {
    ++entries;
    SCOPED_TRACE(w.bits);
    if (w.run < 0) continue;
    for (bool negative : {false, true}) {
      Block b;
      if (w.amplitude > 0) {
        b.Add(w.run + 1, w.amplitude, negative);
      } else {
        // A run-only word comes before an amplitude no joint word carries.
        b.Add(w.run + 2, 30, negative);
      }
      RoundTrip(b);
      // The packer used exactly the published word.
      const std::string bits = w.bits;
      for (size_t i = 0; i < bits.size(); ++i)
        ASSERT_EQ(static_cast<int>(DifVlc::GetBits(fBytes, 64, 4 + static_cast<int>(i), 1)), bits[i] - '0');
    }
  }
  EXPECT_EQ(entries, DifVlc::kCodeEntries);
}

TEST_F(DifVlcTest, WordsOfTheCases) {
  struct Case {
    const char* name;
    int position, amplitude;
    bool negative;
    std::vector<std::pair<uint32_t, int>> words;  // value, length after the header
  };
  const std::vector<Case> cases = {
      {"empty block", 0, 0, false, {{0x6, 4}}},
      {"d 63 after an empty block", 63, 1, false, {{0x1F7E + 63, 13}, {0x0, 3}, {0x6, 4}}},
      {"amplitude 1 at d 15 is joint", 15, 1, true, {{0x1E3 << 1 | 1, 10}, {0x6, 4}}},
      {"amplitude 1 at d 16 takes the run word", 16, 1, false, {{0x1F80 + 14, 13}, {0x0, 3}, {0x6, 4}}},
      {"amplitude 23 at d 1", 1, 23, true, {{0xFE00 + 46 + 1, 16}, {0x6, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b;
    if (c.amplitude) b.Add(c.position, c.amplitude, c.negative);
    RoundTrip(b, 0x50);
    int at = 4, total = 4;
    for (auto [value, length] : c.words) {
      EXPECT_EQ(DifVlc::GetBits(fBytes, 64, at, length), value);
      at += length;
      total += length;
    }
    EXPECT_EQ(fBuffer.used, total);
  }
  EXPECT_EQ(DifVlc::CountLength(1, 15), 10);
  EXPECT_EQ(DifVlc::CountLength(1, 16), 16);
  EXPECT_EQ(DifVlc::CountLength(23, 1), 16);
  EXPECT_EQ(DifVlc::CountLength(23, 2), 16 + 11);
  EXPECT_EQ(DifVlc::CountLength(2, 12), 4 + 13);
}

TEST_F(DifVlcTest, RandomBlocksReadBackAndCountAsPacked) {
  std::mt19937 random(85);
  for (int trial = 0; trial < 300; ++trial) {
    Block b;
    for (int p = 1; p < 64; ++p)
      if (random() % 5 == 0) b.Add(p, random() % 3 == 0 ? 1 + random() % 255 : 1 + random() % 6, random() & 1);
    if (b.positions.size() > 12) continue;  // keep within the 64 bytes
    RoundTrip(b);
  }
}

TEST_F(DifVlcTest, OverflowServesTheLowerNumberedBlockFirst) {
  uint8_t bytes[3][64] = {};
  BlockBitBuffer buffers[3];
  const int used[3] = {100, 90, 20};
  const int capacity[3] = {72, 72, 56};
  for (int b = 0; b < 3; ++b) {
    buffers[b].bits = bytes[b];
    buffers[b].capacity = buffers[b].limit = capacity[b];
    buffers[b].used = used[b];
    // Each block's bits: a pattern of its own number.
    for (int i = 0; i < used[b]; ++i) DifVlc::PutBits(bytes[b], 64, i, ((i * 7 + b * 3) % 5) < 2 ? 1 : 0, 1);
  }
  std::vector<int> before0(100), before1(90);
  for (int i = 0; i < 100; ++i) before0[i] = static_cast<int>(DifVlc::GetBits(bytes[0], 64, i, 1));
  for (int i = 0; i < 90; ++i) before1[i] = static_cast<int>(DifVlc::GetBits(bytes[1], 64, i, 1));
  DifVlc::DistributeBits(buffers, 1, 3);
  // Block 2 has 36 bits of room: all 28 of block 0's excess, then 8 of
  // block 1's 18.
  EXPECT_EQ(buffers[0].limit, 100);
  EXPECT_EQ(buffers[1].limit, 80);
  EXPECT_EQ(buffers[1].used, 90);
  EXPECT_EQ(buffers[2].used, 56);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(static_cast<int>(DifVlc::GetBits(bytes[2], 64, 20 + i, 1)), before0[72 + i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(DifVlc::GetBits(bytes[2], 64, 48 + i, 1)), before1[72 + i]);
}

TEST_F(DifVlcTest, SegmentPassTakesRoomOfOtherMacroblocks) {
  uint8_t bytes[4][64] = {};
  BlockBitBuffer buffers[4];
  // Two macroblocks of two blocks: macroblock 0 overflows by 30 with no
  // room of its own; macroblock 1's first block has 10 spare, its second 40.
  const int used[4] = {102, 56, 62, 16};
  for (int b = 0; b < 4; ++b) {
    buffers[b].bits = bytes[b];
    buffers[b].capacity = buffers[b].limit = 72 - (b & 1) * 16;
    buffers[b].used = used[b];
  }
  DifVlc::DistributeBits(buffers, 2, 2);
  EXPECT_EQ(buffers[0].limit, 102);
  EXPECT_EQ(buffers[2].used, 72);
  EXPECT_EQ(buffers[3].used, 36);
}

}  // namespace
