// The encoders' eight-lane kernels against the one-lane arithmetic they
// stand for, on random blocks and on the values where lanes go wrong:
// -32768 (whose magnitude needs all 16 bits), the largest multipliers
// (products past 32 bits once scaled), magnitudes with the top bit set
// (a signed compare takes them for negative) and the limits themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "video/codec/src/EncoderVectors.h"

namespace {

std::vector<int16_t> Coefficients(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int16_t> c(64);
  const int16_t edges[] = {0, 1, -1, 1023, -1024, 16383, -16384, 32767, -32768};
  for (int i = 0; i < 64; ++i)
    c[i] = i < 9 && seed % 2 ? edges[i] : static_cast<int16_t>(random() % (seed % 3 ? 4096 : 65536) - (seed % 3 ? 2048 : 32768));
  return c;
}

std::vector<uint16_t> Weights(unsigned seed) {
  std::mt19937 random(seed * 7 + 1);
  std::vector<uint16_t> w(64);
  for (int i = 0; i < 64; ++i) w[i] = static_cast<uint16_t>(i % 9 == 0 ? 65535 - i : random() % 65536);
  w[0] = 0;
  return w;
}

TEST(EncoderVectors, HDWeightingIsTheThirtyTwoBitFormula) {
  for (unsigned seed = 0; seed < 24; ++seed)
    for (int shift : {1, 2}) {
      const std::vector<int16_t> c = Coefficients(seed);
      const std::vector<uint16_t> w = Weights(seed);
      uint16_t weighted[64];
      uint64_t signs = 0;
      int largest = -1;
      encodervectors::WeighHD(c.data(), w.data(), shift, weighted, &signs, &largest);
      uint64_t expectedSigns = 0;
      int expectedLargest = 0;
      for (int s = 0; s < 64; ++s) {
        const uint32_t magnitude = static_cast<uint32_t>(c[s] < 0 ? -c[s] : c[s]);
        const uint32_t k = 1u << shift;
        const int expected = static_cast<int>((k * magnitude * w[s]) >> 16);
        ASSERT_EQ(weighted[s], expected) << "seed " << seed << " shift " << shift << " position " << s;
        if (s > 0 && c[s] < 0) expectedSigns |= uint64_t{1} << s;
        if (expected > expectedLargest) expectedLargest = expected;
      }
      EXPECT_EQ(signs, expectedSigns) << "seed " << seed;
      EXPECT_EQ(largest, expectedLargest) << "seed " << seed;
    }
}

TEST(EncoderVectors, SDWeightingRoundsTheHighHalfAndMarksTheCodedPositions) {
  for (unsigned seed = 0; seed < 24; ++seed) {
    const std::vector<int16_t> c = Coefficients(seed);
    const std::vector<uint16_t> w = Weights(seed);
    uint16_t weighted[64];
    uint64_t signs = 0, coded = 0;
    encodervectors::WeighSD(c.data(), w.data(), weighted, &signs, &coded);
    uint64_t expectedSigns = 0, expectedCoded = 0;
    for (int s = 0; s < 64; ++s) {
      const uint32_t magnitude = static_cast<uint32_t>(c[s] < 0 ? -c[s] : c[s]);
      const int expected = static_cast<int>(((magnitude * w[s] >> 16) + 1) >> 1);
      ASSERT_EQ(weighted[s], expected) << "seed " << seed << " position " << s;
      if (s > 0 && c[s] < 0) expectedSigns |= uint64_t{1} << s;
      if (s > 0 && expected > 0) expectedCoded |= uint64_t{1} << s;
    }
    EXPECT_EQ(signs, expectedSigns) << "seed " << seed;
    EXPECT_EQ(coded, expectedCoded) << "seed " << seed;
  }
}

TEST(EncoderVectors, CountsAndThresholdsTakeMagnitudesAsUnsigned) {
  const int limits[5] = {2, 5, 14, 36, 96};
  std::mt19937 random(3);
  for (int round = 0; round < 16; ++round) {
    uint16_t m[64];
    for (int s = 0; s < 64; ++s) {
      const uint16_t edges[] = {0, 1, 2, 4, 5, 13, 14, 35, 36, 95, 96, 127, 128, 32768, 65535};
      m[s] = round % 2 ? edges[(s + round) % 15] : static_cast<uint16_t>(random() % (round % 4 ? 160 : 65536));
    }
    for (int n : {16, 32, 64}) {
      unsigned counts[5] = {7, 0, 0, 0, 0};  // added to, not replaced
      encodervectors::CountBelow(m, n, limits, counts);
      for (int c = 0; c < 5; ++c) {
        unsigned expected = c == 0 ? 7 : 0;
        for (int s = 0; s < n; ++s) expected += m[s] < limits[c] ? 1 : 0;
        EXPECT_EQ(counts[c], expected) << "round " << round << " n " << n << " limit " << limits[c];
      }
      for (int t : {1, 2, 9, 96, 128, 32769, 65535}) {
        uint64_t expected = 0;
        for (int s = 0; s < n; ++s)
          if (m[s] >= t) expected |= uint64_t{1} << s;
        EXPECT_EQ(encodervectors::AtLeast(m, n, t), expected) << "round " << round << " n " << n << " t " << t;
      }
    }
  }
}

TEST(EncoderVectors, TwoVuyRowsSplitIntoLumaAndChromaBlockRows) {
  std::mt19937 random(5);
  uint8_t pixels[32];
  for (int round = 0; round < 8; ++round) {
    for (uint8_t& b : pixels) b = static_cast<uint8_t>(round == 0 ? 0 : round == 1 ? 255 : random());
    int16_t left[8], right[8], cr[8], cb[8];
    encodervectors::LumaRow(pixels, left);
    encodervectors::LumaRow(pixels + 16, right);
    encodervectors::ChromaRows(pixels, cr, cb);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(left[k], pixels[2 * k + 1] - 128);
      EXPECT_EQ(right[k], pixels[16 + 2 * k + 1] - 128);
      EXPECT_EQ(cr[k], pixels[4 * k + 2] - 128);
      EXPECT_EQ(cb[k], pixels[4 * k] - 128);
    }
  }
}

}  // namespace
