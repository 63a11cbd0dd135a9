// Element-wise operations at every processor level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using dsptest::Bits;
using dsptest::FromBits;

class VectorTest : public dsptest::LevelTest {};

// Lengths that cover the scalar-only lengths, the aligned and unaligned
// vector paths and their tails.
const int32_t kLengths[] = {1, 2, 3, 7, 10, 11, 12, 17, 33, 64, 1001};

TEST_P(VectorTest, ArithmeticMatchesTheExactSinglePrecisionResult) {
  struct Binary {
    const char* name;
    std::function<DspStatus(const float*, const float*, float*, int32_t)> op;
    std::function<float(float, float)> expected;
  };
  const Binary binaries[] = {
      {"DspAdd", DspAdd, [](float a, float b) { return a + b; }},
      {"DspSub", DspSub, [](float a, float b) { return b - a; }},
      {"DspMul", DspMul, [](float a, float b) { return a * b; }},
  };
  for (int32_t len : kLengths) {
    for (int offset = 0; offset < 4; ++offset) {  // destination and sources at each 4-byte offset
      const auto a = dsptest::RandomFloats(len + 4, -100, 100, 1 + len);
      const auto b = dsptest::RandomFloats(len + 4, -100, 100, 2 + len);
      for (const Binary& binary : binaries) {
        std::vector<float> d(len + 8, 42.0f);
        ASSERT_EQ(binary.op(a.data() + offset, b.data() + (3 - offset), d.data() + offset, len), DspOk);
        for (int32_t i = 0; i < len; ++i) {
          ASSERT_EQ(Bits(d[offset + i]), Bits(binary.expected(a[offset + i], b[3 - offset + i])))
              << binary.name << " len " << len << " offset " << offset << " i " << i;
        }
        EXPECT_EQ(d[offset + len], 42.0f) << binary.name << ": wrote past the end";
        if (offset > 0) {
          EXPECT_EQ(d[offset - 1], 42.0f) << binary.name << ": wrote before the start";
        }
      }
      // In place: the destination is one of the sources.
      std::vector<float> inPlace(b.begin() + offset, b.begin() + offset + len);
      ASSERT_EQ(DspMulInPlace(a.data() + offset, inPlace.data(), len), DspOk);
      for (int32_t i = 0; i < len; ++i) ASSERT_EQ(inPlace[i], a[offset + i] * b[offset + i]);
      std::vector<float> sum(a.begin() + offset, a.begin() + offset + len);
      ASSERT_EQ(DspAdd(sum.data(), b.data(), sum.data(), len), DspOk);
      for (int32_t i = 0; i < len; ++i) ASSERT_EQ(sum[i], a[offset + i] + b[i]);
    }
  }
}

TEST_P(VectorTest, SubtractsTheFirstVectorFromTheSecond) {
  const float a[] = {1, 2, 3}, b[] = {10, 20, 30};
  float d[3];
  ASSERT_EQ(DspSub(a, b, d, 3), DspOk);
  EXPECT_EQ(d[0], 9.0f);
  EXPECT_EQ(d[2], 27.0f);
}

TEST_P(VectorTest, ConstantFormsAndTheirShortcuts) {
  const float nanPayload = FromBits(0x7FA00001u);  // a signalling NaN with a payload
  for (int32_t len : kLengths) {
    auto src = dsptest::RandomFloats(len, -50, 50, 7 + len);
    src[0] = nanPayload;
    if (len > 1) src[1] = -INFINITY;
    std::vector<float> d(len);

    ASSERT_EQ(DspMulC(src.data(), 1.0f, d.data(), len), DspOk);  // a bit-exact copy
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(Bits(d[i]), Bits(src[i]));
    ASSERT_EQ(DspMulC(src.data(), -0.0f, d.data(), len), DspOk);  // +0.0 everywhere
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(Bits(d[i]), 0u) << i;
    ASSERT_EQ(DspMulC(src.data(), 2.5f, d.data(), len), DspOk);
    for (int32_t i = 1; i < len; ++i) ASSERT_EQ(Bits(d[i]), Bits(src[i] * 2.5f));
    EXPECT_TRUE(std::isnan(d[0]));
    ASSERT_EQ(DspSubCRev(src.data(), 3.0f, d.data(), len), DspOk);
    for (int32_t i = 1; i < len; ++i) ASSERT_EQ(Bits(d[i]), Bits(3.0f - src[i]));

    std::vector<float> v = src;
    ASSERT_EQ(DspMulCInPlace(1.0f, v.data(), len), DspOk);
    EXPECT_EQ(std::memcmp(v.data(), src.data(), 4 * len), 0);
    ASSERT_EQ(DspAddCInPlace(0.0f, v.data(), len), DspOk);
    ASSERT_EQ(DspAddCInPlace(-0.0f, v.data(), len), DspOk);
    EXPECT_EQ(std::memcmp(v.data(), src.data(), 4 * len), 0);
    ASSERT_EQ(DspAddCInPlace(0.25f, v.data(), len), DspOk);
    for (int32_t i = 1; i < len; ++i) ASSERT_EQ(Bits(v[i]), Bits(src[i] + 0.25f));
    v = src;
    ASSERT_EQ(DspMulCInPlace(-3.0f, v.data(), len), DspOk);
    for (int32_t i = 1; i < len; ++i) ASSERT_EQ(Bits(v[i]), Bits(src[i] * -3.0f));
    ASSERT_EQ(DspMulCInPlace(NAN, v.data(), len), DspOk);
    for (int32_t i = 0; i < len; ++i) ASSERT_TRUE(std::isnan(v[i]));
    ASSERT_EQ(DspMulCInPlace(0.0f, v.data(), len), DspOk);
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(Bits(v[i]), 0u);
  }
}

TEST_P(VectorTest, SetAndCopyStoreExactBitsAtAnyByteAddress) {
  const float pattern = FromBits(0x7F812345u);  // NaN with a payload keeps it
  for (int32_t len : {1, 5, 17, 100, 6000}) {
    for (int byteOffset : {0, 1, 2, 3}) {
      std::vector<unsigned char> raw(4 * len + 16, 0xAB);
      float* dst = reinterpret_cast<float*>(raw.data() + 4 + byteOffset);
      ASSERT_EQ(DspSet(pattern, dst, len), DspOk);
      for (int32_t i = 0; i < len; ++i) {
        uint32_t got;
        std::memcpy(&got, raw.data() + 4 + byteOffset + 4 * i, 4);
        ASSERT_EQ(got, 0x7F812345u) << "len " << len << " offset " << byteOffset;
      }
      EXPECT_EQ(raw[3 + byteOffset], 0xAB);
      EXPECT_EQ(raw[4 + byteOffset + 4 * len], 0xAB);

      std::vector<unsigned char> copy(4 * len + 16, 0xCD);
      float* out = reinterpret_cast<float*>(copy.data() + 4 + (3 - byteOffset));
      ASSERT_EQ(DspCopy(dst, out, len), DspOk);
      EXPECT_EQ(std::memcmp(copy.data() + 4 + (3 - byteOffset), raw.data() + 4 + byteOffset, 4 * len), 0);
      EXPECT_EQ(copy[4 + (3 - byteOffset) + 4 * len], 0xCD);
    }
  }
}

TEST_P(VectorTest, LargeFillsAndCopiesTakeTheStreamingPathsWithTheSameResult) {
  // A small injected cache makes the vectors below count as large.
  struct ScopedCache {
    ScopedCache() { DspSetLargestCacheSizeOverride(256 * 1024); }
    ~ScopedCache() { DspSetLargestCacheSizeOverride(-1); }
  } cache;
  const int32_t len = 600000;  // above every element and byte threshold
  std::vector<float> a(len + 8), b(len + 8, 1.0f);
  for (int offset : {0, 1}) {
    ASSERT_EQ(DspSet(-2.5f, a.data() + offset, len), DspOk);
    for (int32_t i = 0; i < len; i += 997) ASSERT_EQ(a[offset + i], -2.5f);
    ASSERT_EQ(a[offset + len - 1], -2.5f);
    for (int32_t i = 0; i < len; ++i) a[offset + i] = static_cast<float>(i);
    ASSERT_EQ(DspCopy(a.data() + offset, b.data() + (1 - offset), len), DspOk);
    EXPECT_EQ(std::memcmp(a.data() + offset, b.data() + (1 - offset), 4 * len), 0);
    ASSERT_EQ(DspAdd(a.data() + offset, a.data() + offset, b.data(), len), DspOk);
    for (int32_t i = 0; i < len; i += 991) ASSERT_EQ(b[i], 2.0f * i);
    ASSERT_EQ(b[len - 1], 2.0f * (len - 1));
    ASSERT_EQ(DspZeroFloats(b.data() + offset, len), DspOk);
    for (int32_t i = 0; i < len; ++i) ASSERT_EQ(Bits(b[offset + i]), 0u);
    ASSERT_EQ(DspMulCInPlace(0.5f, a.data() + offset, len), DspOk);
    ASSERT_EQ(a[offset + len - 1], 0.5f * (len - 1));
  }
}

TEST_P(VectorTest, RampPrecisionFollowsTheLevel) {
  const int32_t n = 1000;
  std::vector<float> ramp(n);
  ASSERT_EQ(DspRamp(ramp.data(), n, 0.1f, 0.9f / n), DspOk);
  EXPECT_FLOAT_EQ(ramp[0], 0.1f);
  for (int32_t i = 0; i < n; ++i) {
    const float slope = 0.9f / n;
    const float expected = Level() <= 1
                               ? static_cast<float>(static_cast<double>(i) * slope + 0.1f)
                               : static_cast<float>(i) * slope + 0.1f;
    ASSERT_EQ(Bits(ramp[i]), Bits(expected)) << i;
  }
  EXPECT_LT(ramp[n - 1], 1.0f);
  EXPECT_GT(ramp[n - 1], 0.99f);
}

TEST_P(VectorTest, RampIndexAbove2To24UsesTheFloatIndexAtTheVectorLevels) {
  const int32_t n = 16777218;
  std::vector<float> ramp(n);
  ASSERT_EQ(DspRamp(ramp.data(), n, 0.0f, 1.0f), DspOk);
  // Element 16777217 is not a float; the plain levels round the exact value
  // once (ties to even), the vector levels convert the index first.
  EXPECT_EQ(ramp[16777217], 16777216.0f);
  EXPECT_EQ(ramp[16777216], 16777216.0f);
  std::vector<float>().swap(ramp);
  const int32_t m = 16777219;
  std::vector<float> shifted(m);
  ASSERT_EQ(DspRamp(shifted.data(), m, 1.0f, 1.0f), DspOk);
  // 16777217 + 1: exact 16777218 at the plain levels; the float index
  // 16777216 plus 1 rounds to 16777216 at the vector levels.
  EXPECT_EQ(shifted[16777217], Level() <= 1 ? 16777218.0f : 16777216.0f);
}

TEST_P(VectorTest, MaxEveryKeepsTheHeldValueOnEqualityAndNan) {
  const float src[] = {1, NAN, 3, -0.0f, 5, 0.0f, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, NAN};
  float held[] = {2, 2, NAN, 0.0f, 5, -0.0f, 6, 9, 9, 11, 10, 13, 12, 15, 14, 17, 16, 1};
  constexpr int32_t n = 18;
  float expected[n];
  for (int32_t i = 0; i < n; ++i) expected[i] = (src[i] > held[i]) ? src[i] : held[i];
  ASSERT_EQ(DspMaxEveryInPlace(src, held, n), DspOk);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(Bits(held[i]), Bits(expected[i])) << i;
  EXPECT_TRUE(std::isnan(held[2]));   // a held NaN stays
  EXPECT_EQ(held[1], 2.0f);           // a NaN source leaves the held value
  EXPECT_EQ(Bits(held[3]), 0u);       // equal zeros keep the held +0
  EXPECT_EQ(Bits(held[5]), 0x80000000u);
}

TEST_P(VectorTest, ReverseAtEveryOffset) {
  for (int32_t n : {1, 2, 15, 16, 17, 40}) {
    for (int offset = 0; offset < 4; ++offset) {
      alignas(16) float storage[64];
      for (int i = 0; i < 64; ++i) storage[i] = static_cast<float>(i);
      ASSERT_EQ(DspReverseChecked(storage + offset, n), DspOk);
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(storage[offset + i], offset + n - 1 - i) << n << "/" << offset;
      if (offset > 0) {
        EXPECT_EQ(storage[offset - 1], offset - 1);
      }
      EXPECT_EQ(storage[offset + n], offset + n);
    }
  }
}

TEST_P(VectorTest, ZeroBytesClearsExactlyTheRange) {
  for (int32_t bytes : {1, 3, 4, 7, 8, 63, 64, 65, 20476, 20480, 30001}) {
    for (int offset : {0, 1, 3, 4}) {
      std::vector<unsigned char> raw(bytes + 16, 0xEE);
      ASSERT_EQ(DspZeroBytesChecked(raw.data() + 8 + offset, bytes), DspOk);
      for (int32_t i = 0; i < bytes; ++i) ASSERT_EQ(raw[8 + offset + i], 0) << bytes << "/" << offset;
      EXPECT_EQ(raw[7 + offset], 0xEE);
      EXPECT_EQ(raw[8 + offset + bytes], 0xEE);
    }
  }
}

DSP_INSTANTIATE_LEVELS(VectorTest);

}  // namespace
