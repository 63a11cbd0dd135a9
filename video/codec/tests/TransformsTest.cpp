// The block transforms: the inverse DCT by the IEEE Std 1180-1990
// accuracy procedure, the forward kernels beside double-precision
// evaluations of their definitions, flat blocks, null blocks, saturation,
// and the vector kernels beside their plain twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "video/codec/Transforms.h"

namespace {

double Basis(int u, int x) {
  static const struct Table {
    double c[8][8];
    Table() {
      for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n) c[k][n] = 0.5 * (k == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * n + 1) * k * M_PI / 16);
    }
  } table;
  return table.c[u][x];
}

void ReferenceForward(const double* in, double* out) {
  double rows[64];
  for (int r = 0; r < 8; ++r)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += in[8 * r + x] * Basis(u, x);
      rows[8 * r + u] = s;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += rows[8 * y + u] * Basis(v, y);
      out[8 * v + u] = s;
    }
}

void ReferenceInverse(const double* in, double* out) {
  double rows[64];
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u) s += in[8 * r + u] * Basis(u, x);
      rows[8 * r + x] = s;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += rows[8 * v + x] * Basis(v, y);
      out[8 * y + x] = s;
    }
}

// The procedure's own generator of sample values in [-low, high].
class IeeeRandom {
 public:
  explicit IeeeRandom(uint32_t seed) : fState(seed) {}
  int Next(int low, int high) {
    fState = fState * 1103515245u + 12345u;
    const double x = static_cast<double>(fState & 0x7FFFFFFEu) / 2147483647.0 * (low + high + 1);
    return static_cast<int>(x) - low;
  }

 private:
  uint32_t fState;
};

int Clamp(long v, int low, int high) { return static_cast<int>(v < low ? low : (v > high ? high : v)); }

}  // namespace

TEST(InverseDct8x8, MeetsTheIeee1180Accuracy) {
  struct Range {
    int low, high;
  };
  for (Range range : {Range{256, 255}, Range{5, 5}, Range{300, 300}})
    for (int sign : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "L " << range.low << " sign " << sign);
      IeeeRandom random(1);
      double sum[64] = {}, squares[64] = {};
      int peak = 0;
      for (int trial = 0; trial < 10000; ++trial) {
        double samples[64], coefficients[64], reference[64];
        for (double& s : samples) s = sign * random.Next(range.low, range.high);
        ReferenceForward(samples, coefficients);
        alignas(16) int16_t plain[64], vector[64], entry[64];
        for (int i = 0; i < 64; ++i) {
          coefficients[i] = Clamp(std::lround(coefficients[i]), -2048, 2047);
          plain[i] = vector[i] = entry[i] = static_cast<int16_t>(coefficients[i]);
        }
        ReferenceInverse(coefficients, reference);
        InverseDct8x8Scalar(plain);
        InverseDct8x8Vector(vector);
        ASSERT_EQ(InverseDct8x8(entry), 0);
        ASSERT_EQ(std::memcmp(plain, vector, sizeof(plain)), 0) << "trial " << trial;
        ASSERT_EQ(std::memcmp(plain, entry, sizeof(plain)), 0);
        for (int i = 0; i < 64; ++i) {
          const int want = Clamp(std::lround(reference[i]), -256, 255);
          const int e = Clamp(plain[i], -256, 255) - want;
          sum[i] += e;
          squares[i] += e * e;
          peak = std::max(peak, std::abs(e));
        }
      }
      double overallMean = 0, overallSquare = 0, worstMean = 0, worstSquare = 0;
      for (int i = 0; i < 64; ++i) {
        worstMean = std::max(worstMean, std::fabs(sum[i] / 10000));
        worstSquare = std::max(worstSquare, squares[i] / 10000);
        overallMean += sum[i];
        overallSquare += squares[i];
      }
      overallMean /= 640000;
      overallSquare /= 640000;
      EXPECT_LE(peak, 1);
      EXPECT_LE(worstSquare, 0.06);
      EXPECT_LE(overallSquare, 0.02);
      EXPECT_LE(worstMean, 0.015);
      EXPECT_LE(std::fabs(overallMean), 0.0015);
      RecordProperty("overall_mse", std::to_string(overallSquare));
    }
  alignas(16) int16_t zero[64] = {};
  for (auto inverse : {InverseDct8x8Scalar, InverseDct8x8Vector}) {
    inverse(zero);
    for (int16_t v : zero) ASSERT_EQ(v, 0);
  }
}

TEST(ForwardDct8x8, WithinOneOfTheOrthonormalDct) {
  std::mt19937 random(8);
  for (int trial = 0; trial < 5000; ++trial) {
    // 8-bit samples less 128, and the doubled samples the HD encoder feeds in.
    const int limit = trial % 2 ? 256 : 128;
    std::uniform_int_distribution<int> sample(-limit, limit - 1);
    double in[64], want[64];
    alignas(16) int16_t plain[64], vector[64];
    alignas(16) float single[64], singleVector[64];
    for (int i = 0; i < 64; ++i) {
      in[i] = trial % 7 == 0 ? (i % 2 ? limit - 1 : -limit) : sample(random);  // extremes too
      plain[i] = vector[i] = static_cast<int16_t>(in[i]);
      single[i] = singleVector[i] = static_cast<float>(in[i]);
    }
    ReferenceForward(in, want);
    ForwardDct8x8Scalar(plain);
    ForwardDct8x8Vector(vector);
    ForwardDctFloat8x8Scalar(single);
    ForwardDctFloat8x8Vector(singleVector);
    ASSERT_EQ(std::memcmp(plain, vector, sizeof(plain)), 0) << trial;
    for (int i = 0; i < 64; ++i) {
      ASSERT_NEAR(plain[i], want[i], 1.0) << "trial " << trial << " coefficient " << i;
      ASSERT_NEAR(single[i], want[i], 2e-3) << i;
      ASSERT_NEAR(singleVector[i], single[i], 1e-3) << i;
    }
    // And back: the single-precision inverse undoes the forward.
    InverseDctFloat8x8Vector(single);
    InverseDctFloat8x8Scalar(singleVector);
    for (int i = 0; i < 64; ++i) {
      ASSERT_NEAR(single[i], in[i], 2e-3);
      ASSERT_NEAR(singleVector[i], in[i], 2e-3);
    }
  }
}

namespace {

// The 2-4-8 DCT in its closed form: for the field of line-pair sums (f = 0)
// and of differences (f = 1), coefficient (v, h) = c(v) c(h) / 4 × the sum
// over the field's 4 × 8 values of g(z, x) cos(π v (2z + 1) / 8)
// cos(π h (2x + 1) / 16), c(0) = 1/√2, else 1; row 4f + v of the block.
void Reference248(const double* in, double* out) {
  for (int f = 0; f < 2; ++f)
    for (int v = 0; v < 4; ++v)
      for (int h = 0; h < 8; ++h) {
        double s = 0;
        for (int z = 0; z < 4; ++z)
          for (int x = 0; x < 8; ++x) {
            const double g = in[16 * z + x] + (f ? -1 : 1) * in[16 * z + 8 + x];
            s += g * std::cos(M_PI * v * (2 * z + 1) / 8) * std::cos(M_PI * h * (2 * x + 1) / 16);
          }
        const double cv = v == 0 ? std::sqrt(0.5) : 1.0, ch = h == 0 ? std::sqrt(0.5) : 1.0;
        out[8 * (4 * f + v) + h] = cv * ch / 4 * s;
      }
}

}  // namespace

TEST(ForwardDct248, WithinOneOfItsDefinition) {
  std::mt19937 random(248);
  std::uniform_int_distribution<int> sample(-256, 255);
  for (int trial = 0; trial < 5000; ++trial) {
    double in[64], want[64];
    int16_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(in[i] = sample(random));
    Reference248(in, want);
    ASSERT_EQ(ForwardDct248(block), 0);
    double dc = 0;
    for (double v : in) dc += v;
    EXPECT_NEAR(want[0], dc / 8, 1e-9);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], want[i], 1.0) << "trial " << trial << " coefficient " << i;
  }
}

TEST(Transforms, FlatBlocksGiveOnlyTheirDcAndComeBack) {
  for (int v : {-256, -255, -128, -1, 0, 1, 77, 128, 255}) {
    SCOPED_TRACE(v);
    alignas(16) int16_t fixed[64], plain[64], block248[64];
    alignas(16) float single[64];
    for (int i = 0; i < 64; ++i) {
      fixed[i] = plain[i] = block248[i] = static_cast<int16_t>(v);
      single[i] = static_cast<float>(v);
    }
    ASSERT_EQ(ForwardDct8x8(fixed), 0);
    ForwardDct8x8Scalar(plain);
    ASSERT_EQ(ForwardDct248(block248), 0);
    ASSERT_EQ(ForwardDctFloat8x8(single), 0);
    for (const int16_t* b : {fixed, plain, block248}) {
      EXPECT_EQ(b[0], 8 * v);
      for (int i = 1; i < 64; ++i) ASSERT_EQ(b[i], 0) << i;
    }
    EXPECT_NEAR(single[0], 8.0 * v, 1e-3);
    for (int i = 1; i < 64; ++i) ASSERT_NEAR(single[i], 0, 1e-3) << i;
    // The inverse kernels take such a DC back to 64 samples v.
    ASSERT_EQ(InverseDct8x8(fixed), 0);
    InverseDct8x8Scalar(plain);
    ASSERT_EQ(InverseDctFloat8x8(single), 0);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(fixed[i], v) << i;
      ASSERT_EQ(plain[i], v) << i;
      ASSERT_NEAR(single[i], v, 1e-3) << i;
    }
  }
}

TEST(Transforms, NullBlocksAnswerMinus8) {
  EXPECT_EQ(ForwardDct8x8(nullptr), kTransformNullBlock);
  EXPECT_EQ(InverseDct8x8(nullptr), kTransformNullBlock);
  EXPECT_EQ(ForwardDctFloat8x8(nullptr), kTransformNullBlock);
  EXPECT_EQ(InverseDctFloat8x8(nullptr), kTransformNullBlock);
  EXPECT_EQ(ForwardDct248(nullptr), kTransformNullBlock);
  EXPECT_EQ(kTransformNullBlock, -8);
}

TEST(Transforms, ExtremesSaturateInsteadOfWrapping) {
  for (auto forward : {ForwardDct8x8Scalar, ForwardDct8x8Vector}) {
    for (int sign : {1, -1}) {
      alignas(16) int16_t flat[64], checker[64];
      for (int i = 0; i < 64; ++i) {
        flat[i] = static_cast<int16_t>(sign > 0 ? 32767 : -32768);
        // + - + - ... in both directions: all energy in coefficient (7, 7).
        checker[i] = static_cast<int16_t>(((i / 8 + i % 8) % 2 ? -sign : sign) * 32767);
      }
      forward(flat);
      forward(checker);
      EXPECT_EQ(flat[0] > 0, sign > 0);
      EXPECT_GT(std::abs(flat[0]), 4000);
      EXPECT_EQ(checker[63] > 0, sign > 0) << checker[63];
      EXPECT_GT(std::abs(checker[63]), 4000);
    }
  }
  for (auto inverse : {InverseDct8x8Scalar, InverseDct8x8Vector}) {
    for (int sign : {1, -1}) {
      alignas(16) int16_t dc[64] = {}, full[64];
      dc[0] = static_cast<int16_t>(sign > 0 ? 32767 : -32768);
      for (int16_t& c : full) c = static_cast<int16_t>(sign > 0 ? 32767 : -32768);
      inverse(dc);
      inverse(full);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(dc[i] > 255, sign > 0) << dc[i];
        ASSERT_EQ(dc[i] < -256, sign < 0) << dc[i];
        ASSERT_EQ(dc[i], dc[0]);
      }
      // Every coefficient at its extreme: the top-left sample, where all
      // basis functions are positive, keeps the sign.
      EXPECT_EQ(full[0] > 0, sign > 0) << full[0];
    }
  }
}

TEST(Transforms, DvWeights) {
  const double* w = DvWeights();
  auto c = [](int m) { return std::cos(m * M_PI / 16); };
  EXPECT_DOUBLE_EQ(w[0], 1.0);
  EXPECT_DOUBLE_EQ(w[4], 0.875);
  EXPECT_DOUBLE_EQ(w[1], c(4) / (4 * c(7) * c(2)));
  EXPECT_DOUBLE_EQ(w[2], c(4) / (2 * c(6)));
  EXPECT_DOUBLE_EQ(w[3], 1 / (2 * c(5)));
  EXPECT_DOUBLE_EQ(w[5], c(4) / c(3));
  EXPECT_DOUBLE_EQ(w[6], c(4) / c(2));
  EXPECT_DOUBLE_EQ(w[7], c(4) / c(1));
  EXPECT_NEAR(w[1], 0.980785, 1e-6);  // cos(π/16)
}

// The sparse entry gives InverseDct8x8's values for every block whose
// nonzero AC coefficients are among the positions it is told: blocks of
// one to all rows and column pairs, the told positions exact or with extra
// ones, coefficients small and at the 16-bit extremes.
TEST(InverseDct8x8Sparse, EqualsTheWholeTransform) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20000; ++trial) {
    const int rows = 1 + static_cast<int>(random() % 8), columns = 1 + static_cast<int>(random() % 8);
    const bool extreme = trial % 7 == 0;
    alignas(16) int16_t whole[64] = {}, sparse[64];
    uint64_t present = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        if (random() % 3 == 0) continue;
        const int value = extreme ? (random() % 2 ? 32767 : -32768) : static_cast<int>(random() % 2048) - 1024;
        whole[8 * r + c] = static_cast<int16_t>(value);
        if (8 * r + c) present |= uint64_t{1} << (8 * r + c);
      }
    if (trial % 5 == 0) present |= uint64_t{random()} << 32 | random();  // told more than there is
    std::memcpy(sparse, whole, sizeof whole);
    ASSERT_EQ(InverseDct8x8(whole), 0);
    ASSERT_EQ(InverseDct8x8Sparse(sparse, present), 0);
    ASSERT_EQ(0, std::memcmp(whole, sparse, sizeof whole)) << "trial " << trial;
  }
  EXPECT_EQ(InverseDct8x8Sparse(nullptr, 0), kTransformNullBlock);
}

// The inverse 2-4-8 transform's twins agree on every sample: blocks of a
// few coefficients, of many, and of 16-bit extremes that saturate.
TEST(Inverse248DCT, VectorTwinGivesThePlainValues) {
  std::mt19937 random(13);
  for (int trial = 0; trial < 20000; ++trial) {
    alignas(16) int16_t plain[64] = {}, vector[64];
    const int count = 1 + static_cast<int>(random() % 64);
    for (int i = 0; i < count; ++i) {
      const int range = trial % 9 == 0 ? 65536 : trial % 2 ? 4096 : 256;
      plain[random() % 64] = static_cast<int16_t>(static_cast<int>(random() % range) - range / 2);
    }
    std::memcpy(vector, plain, sizeof plain);
    Inverse248DCTScalar(plain);
    Inverse248DCTVector(vector);
    ASSERT_EQ(0, std::memcmp(plain, vector, sizeof plain)) << "trial " << trial;
  }
}
