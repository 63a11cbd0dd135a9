// The block kernels of the large transforms and their reordering tables at
// every level: the swap and block-offset tables, the block bit reversal at
// every alignment, copies, gathers and scatters, and the radix, merge and
// transposing passes, which are checked by composing them into whole
// transforms against a double-precision DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "mixer/dsp/DspFFTBlocks.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using Cx = std::complex<double>;

uint32_t Reverse(uint32_t v, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1u) << (bits - 1 - b);
  return r;
}

std::vector<Cx> Dft(const std::vector<Cx>& x, bool inverse) {
  const size_t n = x.size();
  std::vector<Cx> out(n);
  for (size_t k = 0; k < n; ++k) {
    Cx sum = 0;
    for (size_t t = 0; t < n; ++t) {
      const double angle = (inverse ? 2 : -2) * M_PI * static_cast<double>((k * t) % n) / static_cast<double>(n);
      sum += x[t] * Cx(std::cos(angle), std::sin(angle));
    }
    out[k] = sum;
  }
  return out;
}

// Interleaved complex values into the split layout (n a multiple of 4).
std::vector<float> ToSplit(const std::vector<float>& interleaved) {
  std::vector<float> split(interleaved.size());
  for (size_t p = 0; p < interleaved.size() / 2; ++p) {
    split[8 * (p / 4) + p % 4] = interleaved[2 * p];
    split[8 * (p / 4) + 4 + p % 4] = interleaved[2 * p + 1];
  }
  return split;
}

// Twiddles of a radix-4 pass of quarter q in the split groups: for each four
// positions the factors of the operands at 2q, q and 3q.
std::vector<float> Radix4Twiddles(int32_t q) {
  std::vector<float> t(6 * std::max(q, 4), 0.0f);
  const double span = 4.0 * q;
  for (int32_t p = 0; p < q; ++p) {
    const int mult[3] = {1, 2, 3};
    for (int e = 0; e < 3; ++e) {
      const double angle = -2 * M_PI * mult[e] * p / span;
      t[24 * (p / 4) + 8 * e + p % 4] = static_cast<float>(std::cos(angle));
      t[24 * (p / 4) + 8 * e + 4 + p % 4] = static_cast<float>(std::sin(angle));
    }
  }
  return t;
}

std::vector<float> Radix2Twiddles(int32_t h) {
  std::vector<float> t(2 * std::max(h, 4), 0.0f);
  for (int32_t p = 0; p < h; ++p) {
    const double angle = -2 * M_PI * p / (2.0 * h);
    t[8 * (p / 4) + p % 4] = static_cast<float>(std::cos(angle));
    t[8 * (p / 4) + 4 + p % 4] = static_cast<float>(std::sin(angle));
  }
  return t;
}

class FFTBlockTest : public dsptest::LevelTest {};

TEST_P(FFTBlockTest, Radix4PassOnUnitTwiddles) {
  for (const int32_t q : {1, 4}) {
    const std::vector<float> unit = [q] {
      std::vector<float> t(24 * std::max(1, q / 4), 0.0f);
      for (size_t g = 0; g < t.size(); g += 24)
        for (int e = 0; e < 3; ++e)
          for (int l = 0; l < 4; ++l) t[g + 8 * e + l] = 1.0f;
      return t;
    }();
    struct Case {
      int hot;
      bool inverse;
      Cx out[4];
    };
    const Cx j(0, 1);
    for (const Case& c : {Case{0, false, {1, 1, 1, 1}}, Case{2, false, {1, -j, -1, j}}, Case{2, true, {1, j, -1, -j}}}) {
      std::vector<float> v(8 * q, 0.0f);  // four positions of q values
      v[8 * ((c.hot * q) / 4) + (c.hot * q) % 4] = 1.0f;  // real part of position hot * q
      std::vector<float> out(v.size(), 9.0f);
      (c.inverse ? DspFftRadix4PassInv : DspFftRadix4Pass)(v.data(), out.data(), q, 1, unit.data());
      for (int m = 0; m < 4; ++m) {
        const int p = m * q;
        EXPECT_FLOAT_EQ(out[8 * (p / 4) + p % 4], static_cast<float>(c.out[m].real())) << q << " " << m;
        EXPECT_FLOAT_EQ(out[8 * (p / 4) + 4 + p % 4], static_cast<float>(c.out[m].imag())) << q << " " << m;
      }
    }
  }
}

TEST_P(FFTBlockTest, SwapTablesAndBlockOffsets) {
  int32_t table[64];
  std::fill(std::begin(table), std::end(table), -1);
  int32_t* end = DspFftSwapTable(2, table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(end) % 32, 0u);
  EXPECT_GE(end, table + 2);
  std::fill(std::begin(table), std::end(table), -1);
  DspFftSwapTable(4, table);
  EXPECT_EQ(std::vector<int32_t>(table, table + 5), (std::vector<int32_t>{4, 8, 0, 12, 0}));
  EXPECT_EQ(table[5], -1);
  EXPECT_EQ(DspFftSwapTable(1, table), table);

  std::vector<int32_t> big(256 + 1025 + 64, -1), swap12(1025 + 64, -1);
  DspFftSwapTable(12, swap12.data());
  DspFftBlockOffsetTable(20, 6, big.data());
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(big[k], static_cast<int32_t>(Reverse(k, 8) * 64)) << k;
  EXPECT_EQ(std::vector<int32_t>(big.begin() + 256, big.begin() + 256 + 1025),
            std::vector<int32_t>(swap12.begin(), swap12.begin() + 1025));
  std::fill(big.begin(), big.end(), -1);
  DspFftBlockOffsetTable(12, 6, big.data());
  EXPECT_EQ(big[0], 0);
  EXPECT_EQ(std::vector<int32_t>(big.begin() + 1, big.begin() + 1026),
            std::vector<int32_t>(swap12.begin(), swap12.begin() + 1025));
}

TEST_P(FFTBlockTest, BitReverseBlockAtEveryAlignmentAndOrder) {
  int32_t table4[8];
  DspFftSwapTable(4, table4);
  for (const size_t shift : {0u, 2u, 1u}) {  // 16-, 8- and 4-byte aligned starts
    alignas(16) float buffer[40];
    float* data = buffer + shift;
    for (int i = 0; i < 16; ++i) {
      data[2 * i] = static_cast<float>(i);
      data[2 * i + 1] = -static_cast<float>(i);
    }
    DspFftBitReverseBlock(data, 16, table4);
    const int order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(data[2 * i], static_cast<float>(order[i])) << "shift " << shift << " at " << i;
      EXPECT_EQ(data[2 * i + 1], -static_cast<float>(order[i]));
    }
  }
  for (int m = 2; m <= 14; ++m) {
    const uint32_t n = 1u << m;
    std::vector<int32_t> table((n / 4) + 1 + 16);
    DspFftSwapTable(m, table.data());
    std::vector<float> data(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
      data[2 * i] = static_cast<float>(i);
      data[2 * i + 1] = 0.5f;
    }
    DspFftBitReverseBlock(data.data(), static_cast<int32_t>(n), table.data());
    for (uint32_t q = 0; q < n; ++q) ASSERT_EQ(data[2 * q], static_cast<float>(Reverse(q, m))) << m << " " << q;
  }
  float three[6] = {1, 2, 3, 4, 5, 6};
  const int32_t zero[2] = {0, 0};
  DspFftBitReverseBlock(three, 3, zero);
  EXPECT_EQ(std::vector<float>(three, three + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_P(FFTBlockTest, CopiesGathersAndScatters) {
  unsigned char from[13], to[13];
  for (int i = 0; i < 13; ++i) from[i] = static_cast<unsigned char>(i + 1);
  std::memset(to, 0, sizeof to);
  EXPECT_EQ(DspCopyBytesChecked(from, to, 0), -6);
  EXPECT_EQ(to[0], 0);
  EXPECT_EQ(DspCopyBytesChecked(from, nullptr, 4), -8);
  EXPECT_EQ(DspCopyBytesChecked(nullptr, to, 4), -8);
  EXPECT_EQ(DspCopyBytesChecked(from, to, 13), 0);
  EXPECT_EQ(std::memcmp(from, to, 13), 0);

  // Rows of 16 complex values at a stride of 40 from an unaligned source.
  const int32_t rows = 5, length = 16, stride = 40;
  std::vector<float> source(2 * stride * rows + 1);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i) * 0.25f;
  const std::vector<float> original = source;
  alignas(16) static float work[2 * 16 * 5];
  DspFftGatherRows(source.data() + 1, work, stride, rows, length);
  EXPECT_EQ(work[2 * length + 3], source[1 + 2 * stride + 3]);
  for (float& f : source) f = -1.0f;
  for (int32_t r = 0; r < rows; ++r)
    std::memcpy(source.data() + 1 + 2 * r * stride + 2 * length, original.data() + 1 + 2 * r * stride + 2 * length,
                static_cast<size_t>(2 * (stride - length)) * 4);
  source[0] = original[0];
  DspFftScatterRows(source.data() + 1, work, stride, rows, length, 0);
  EXPECT_EQ(std::memcmp(source.data(), original.data(), (source.size() - 1) * 4), 0) << "every byte as it was";

  // The scatter's conversion from the split layout.
  std::vector<float> interleaved(2 * length);
  for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<float>(i);
  const std::vector<float> split = ToSplit(interleaved);
  std::vector<float> back(2 * length);
  DspFftScatterRows(back.data(), split.data(), length, 1, length, 1);
  EXPECT_EQ(back, interleaved);
}

// Bit reversal, then radix-4 passes (and a radix-2 one for odd orders) from
// span 4 up: a whole transform of 2^m points.
TEST_P(FFTBlockTest, PassesComposeIntoTheDFT) {
  for (int m = 4; m <= 7; ++m) {
    for (const bool inverse : {false, true}) {
      const int32_t n = 1 << m;
      const std::vector<float> x = dsptest::RandomFloats(2 * n, -1, 1, 40 + m);
      std::vector<float> data = x;
      std::vector<int32_t> table(n / 4 + 16);
      DspFftSwapTable(m, table.data());
      DspFftBitReverseBlock(data.data(), n, table.data());
      std::vector<float> s = ToSplit(data);
      int32_t span = 1;
      for (; span * 4 <= n; span *= 4) {
        const std::vector<float> t = Radix4Twiddles(span);
        (inverse ? DspFftRadix4PassInv : DspFftRadix4Pass)(s.data(), s.data(), span, n / (4 * span), t.data());
      }
      if (span < n) {
        const std::vector<float> t = Radix2Twiddles(span);
        (inverse ? DspFftRadix2PassInv : DspFftRadix2Pass)(s.data(), s.data(), span, n / (2 * span), t.data());
      }
      std::vector<float> out(2 * n);
      DspFftScatterRows(out.data(), s.data(), n, 1, n, 1);
      std::vector<Cx> input(n);
      for (int32_t i = 0; i < n; ++i) input[i] = Cx(x[2 * i], x[2 * i + 1]);
      const std::vector<Cx> want = Dft(input, inverse);
      for (int32_t k = 0; k < n; ++k) {
        ASSERT_NEAR(out[2 * k], want[k].real(), 2e-5 * n) << m << (inverse ? " inverse" : "") << " bin " << k;
        ASSERT_NEAR(out[2 * k + 1], want[k].imag(), 2e-5 * n) << m << " bin " << k;
      }
    }
  }
}

TEST_P(FFTBlockTest, CombineHalvesMergesTwoHalfTransforms) {
  const int32_t n = 64;
  for (const bool inverse : {false, true}) {
    const std::vector<float> x = dsptest::RandomFloats(2 * n, -1, 1, 77);
    std::vector<Cx> input(n), even(n / 2), odd(n / 2);
    for (int32_t i = 0; i < n; ++i) input[i] = Cx(x[2 * i], x[2 * i + 1]);
    for (int32_t i = 0; i < n / 2; ++i) {
      even[i] = input[2 * i];
      odd[i] = input[2 * i + 1];
    }
    const std::vector<Cx> e = Dft(even, inverse), o = Dft(odd, inverse);
    std::vector<float> halves(2 * n);
    for (int32_t k = 0; k < n / 2; ++k) {
      halves[2 * k] = static_cast<float>(e[k].real());
      halves[2 * k + 1] = static_cast<float>(e[k].imag());
      halves[n + 2 * k] = static_cast<float>(o[k].real());
      halves[n + 2 * k + 1] = static_cast<float>(o[k].imag());
    }
    std::vector<float> data = ToSplit(halves);
    std::vector<float> twiddles(2 * (n / 4));
    for (int32_t k = 0; k < n / 4; ++k) {
      twiddles[8 * (k / 4) + k % 4] = static_cast<float>(std::cos(2 * M_PI * k / n));
      twiddles[8 * (k / 4) + 4 + k % 4] = static_cast<float>(-std::sin(2 * M_PI * k / n));
    }
    (inverse ? DspFftCombineHalvesInv : DspFftCombineHalves)(data.data(), n, twiddles.data(), 1);
    const std::vector<Cx> want = Dft(input, inverse);
    for (int32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(data[2 * k], want[k].real(), 1e-4) << k;
      ASSERT_NEAR(data[2 * k + 1], want[k].imag(), 1e-4) << k;
    }
  }
}

TEST_P(FFTBlockTest, TransposingPassesRoundTripFourColumns) {
  const int32_t count = 8, stride = 12;
  // count rows of one split group each, row r at r * stride.
  std::vector<float> src(2 * stride * count, 0.0f);
  for (int32_t r = 0; r < count; ++r)
    for (int k = 0; k < 4; ++k) {
      src[2 * r * stride + k] = static_cast<float>(10 * r + k);
      src[2 * r * stride + 4 + k] = -static_cast<float>(10 * r + k);
    }
  // Twiddles j on every value: (a + jb) j = -b + ja; the conjugate turns the
  // other way.
  std::vector<float> twiddles(8 * count);
  for (int32_t g = 0; g < count; ++g)
    for (int k = 0; k < 4; ++k) {
      twiddles[8 * g + k] = 0.0f;
      twiddles[8 * g + 4 + k] = 1.0f;
    }
  std::vector<float> columns(2 * 4 * count, 99.0f);
  DspFftTwiddleTransposePass(src.data(), columns.data(), twiddles.data(), 1, stride, count);
  for (int k = 0; k < 4; ++k)
    for (int32_t r = 0; r < count; ++r) {
      const float a = static_cast<float>(10 * r + k);
      EXPECT_EQ(columns[2 * (k * count + r)], a) << k << " " << r;      // -b = a
      EXPECT_EQ(columns[2 * (k * count + r) + 1], a) << k << " " << r;  // a
    }
  DspFftTwiddleTransposePass(src.data(), columns.data(), twiddles.data(), 0, stride, count);
  EXPECT_EQ(columns[2 * (1 * count + 2)], -21.0f);
  EXPECT_EQ(columns[2 * (1 * count + 2) + 1], -21.0f);

  // Back: four interleaved rows of count values into count rows of four.
  std::vector<float> rows(2 * stride * count, 7.0f);
  DspFftTransposeBlock(rows.data(), columns.data(), stride, count, 0);
  for (int32_t r = 0; r < count; ++r)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(rows[2 * r * stride + 2 * k], columns[2 * (k * count + r)]);
      EXPECT_EQ(rows[2 * r * stride + 2 * k + 1], columns[2 * (k * count + r) + 1]);
    }
  EXPECT_EQ(rows[2 * 0 * stride + 8], 7.0f) << "only four values per row";
  const std::vector<float> splitColumns = [&] {
    std::vector<float> s;
    for (int k = 0; k < 4; ++k) {
      const std::vector<float> row(columns.begin() + 2 * k * count, columns.begin() + 2 * (k + 1) * count);
      const std::vector<float> t = ToSplit(row);
      s.insert(s.end(), t.begin(), t.end());
    }
    return s;
  }();
  std::vector<float> again(2 * stride * count, 7.0f);
  DspFftTransposeBlock(again.data(), splitColumns.data(), stride, count, 1);
  EXPECT_EQ(again, rows);
}

DSP_INSTANTIATE_LEVELS(FFTBlockTest);

}  // namespace
