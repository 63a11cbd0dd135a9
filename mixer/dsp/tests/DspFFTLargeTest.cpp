// The complex core of the large orders at the plain and SSE levels (the
// four-column step of every decomposition level and the merge of the
// 1024-point chunks), called directly: every complex order from 11 to 22,
// forward and inverse, against numpy.fft in double precision, scaled and
// unscaled, in place and out of place, at arrays 4 and 8 bytes off a 16-byte
// boundary; and the four-column step against the radix-2 column stages of
// the path without a work area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspFFTSpecReal.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/src/DspLevels.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

constexpr int32_t kFirstOrder = 11;
constexpr int32_t kLastOrder = 22;

using Complex = void (*)(const DspFFTSpecReal*, const float*, float*, int32_t, float*, bool);
const Complex kComplex[] = {dsp_level0::DspFFTComplex, dsp_level1::DspFFTComplex};

std::vector<float> InputFor(int32_t k) {
  return dsptest::RandomFloats(size_t{2} << k, -1.0f, 1.0f, 7000u + static_cast<uint32_t>(k));
}

// numpy's forward transform and unnormalised inverse (N ifft) of every
// order's input, as interleaved doubles, in files read back one order at a
// time.
class NumpyComplexReference {
 public:
  static const NumpyComplexReference& Get() {
    static const NumpyComplexReference reference;
    return reference;
  }
  const std::string& Problem() const { return fProblem; }
  std::vector<double> Read(int32_t k, bool inverse) const {
    std::vector<double> values(size_t{2} << k);
    std::FILE* f = std::fopen(Path(k, inverse ? "inv" : "fwd").c_str(), "rb");
    if (!f) return {};
    const size_t got = std::fread(values.data(), 8, values.size(), f);
    std::fclose(f);
    if (got != values.size()) return {};
    return values;
  }

 private:
  NumpyComplexReference() {
    for (int32_t k = kFirstOrder; k <= kLastOrder; ++k) {
      const std::vector<float> z = InputFor(k);
      std::FILE* f = std::fopen(Path(k, "in").c_str(), "wb");
      if (!f) {
        fProblem = "cannot write " + Path(k, "in");
        return;
      }
      std::fwrite(z.data(), 4, z.size(), f);
      std::fclose(f);
    }
    std::ostringstream script;
    script << "import numpy as np\n"
              "base = '" << ::testing::TempDir() << "/cfft_'\n"
              "for k in range(" << kFirstOrder << ", " << kLastOrder + 1 << "):\n"
              "    z = np.fromfile(base + 'in_%d.bin' % k, dtype=np.complex64).astype(np.complex128)\n"
              "    np.fft.fft(z).tofile(base + 'fwd_%d.bin' % k)\n"
              "    (np.fft.ifft(z) * len(z)).tofile(base + 'inv_%d.bin' % k)\n"
              "print('ok')\n";
    std::string output;
    if (!dsptest::RunPython(script.str(), output) || output.find("ok") == std::string::npos)
      fProblem = "python3 with numpy did not compute the references";
  }
  static std::string Path(int32_t k, const char* what) {
    return ::testing::TempDir() + "/cfft_" + what + "_" + std::to_string(k) + ".bin";
  }
  std::string fProblem;
};

// Root-mean-square difference relative to the reference's rms (times gain),
// and the largest difference relative to it.
struct Error {
  double rms = 0;
  double worst = 0;
};

Error Compare(const float* got, const std::vector<double>& reference, double gain) {
  double diff2 = 0, ref2 = 0, worst = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double want = reference[i] * gain;
    const double d = static_cast<double>(got[i]) - want;
    diff2 += d * d;
    ref2 += want * want;
    worst = std::max(worst, std::fabs(d));
  }
  const double rms = std::sqrt(ref2 / static_cast<double>(reference.size()));
  return Error{std::sqrt(diff2 / static_cast<double>(reference.size())) / rms, worst / rms};
}

// A float array at a chosen offset from a 16-byte boundary.
class Placed {
 public:
  Placed(size_t floats, size_t offsetBytes) : fStore(floats + 8) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(fStore.data());
    const size_t skip = ((16 - base % 16) % 16 + offsetBytes) / 4;
    fData = fStore.data() + skip;
  }
  float* Data() const { return fData; }

 private:
  std::vector<float> fStore;
  float* fData;
};

class FFTLargeTest : public dsptest::LevelTest {
 protected:
  void TearDown() override {
    for (DspFFTSpecReal* r : fRecords) DspFFTFree(r);
    LevelTest::TearDown();
  }
  // A record whose complex core has 2^k points (real order k + 1).
  DspFFTSpecReal* Record(int32_t k, int32_t flag) {
    DspFFTSpecReal* r = nullptr;
    EXPECT_EQ(DspFFTInitAllocReal(&r, k + 1, flag, 0), DspOk);
    fRecords.push_back(r);
    return r;
  }
  // The record's work area, 32-byte aligned as the drivers hand it on.
  float* Work(const DspFFTSpecReal* r) {
    fWork.assign(static_cast<size_t>(r->workSize) / 4 + 8, 0.0f);
    const uintptr_t base = reinterpret_cast<uintptr_t>(fWork.data());
    return fWork.data() + ((32 - base % 32) % 32) / 4;
  }
  void Transform(const DspFFTSpecReal* r, const float* src, float* dst, int32_t k, bool inverse) {
    kComplex[Level()](r, src, dst, k, Work(r), inverse);
  }
  std::vector<DspFFTSpecReal*> fRecords;
  std::vector<float> fWork;
};

// The cases of each order: direction, flag (8 unscaled, 2 the inverse scaled
// by 1/N, 1 the forward scaled), in place or not, offsets of source and
// destination from a 16-byte boundary. Flag 1 and 2 scale by the record's
// 1/N, N the real length 2^(k + 1).
struct Case {
  bool inverse;
  int32_t flag;
  bool inPlace;
  size_t srcOffset;
  size_t dstOffset;
};

const Case kCases[] = {
    {false, 8, false, 4, 8}, {false, 1, true, 8, 8}, {true, 2, true, 4, 4},
    {true, 8, false, 8, 4},  {true, 2, false, 0, 8},
};

TEST_P(FFTLargeTest, EveryLargeOrderAgainstNumpy) {
  const NumpyComplexReference& numpy = NumpyComplexReference::Get();
  ASSERT_EQ(numpy.Problem(), "");
  for (int32_t k = kFirstOrder; k <= kLastOrder; ++k) {
    const size_t floats = size_t{2} << k;
    const std::vector<float> z = InputFor(k);
    for (const bool inverse : {false, true}) {
      const std::vector<double> reference = numpy.Read(k, inverse);
      ASSERT_EQ(reference.size(), floats) << k;
      std::vector<float> first;
      for (const Case& c : kCases) {
        if (c.inverse != inverse) continue;
        // The two largest orders with one case each way, for time.
        if (k >= 21 && c.flag != (inverse ? 2 : 8)) continue;
        if (k >= 21 && !first.empty()) continue;
        const DspFFTSpecReal* r = Record(k, c.flag);
        Placed src(floats, c.srcOffset), dst(floats, c.dstOffset);
        float* in = c.inPlace ? dst.Data() : src.Data();
        std::copy(z.begin(), z.end(), in);
        Transform(r, in, dst.Data(), k, inverse);
        const bool scaled = (c.flag == 2 && inverse) || (c.flag == 1 && !inverse);
        // The record's scale is 1/N of the real transform, N = 2^(k + 1).
        const Error e = Compare(dst.Data(), reference, scaled ? std::ldexp(1.0, -k - 1) : 1.0);
        EXPECT_LT(e.rms, 4e-7) << "order " << k << (inverse ? " inverse" : " forward") << " flag " << c.flag;
        EXPECT_LT(e.worst, 3e-6) << "order " << k << (inverse ? " inverse" : " forward") << " flag " << c.flag;
        // Every case of a direction gives the same values, the scaled ones
        // exactly 1/N of the unscaled (each row scaled once, a power of two).
        std::vector<float> unscaled(dst.Data(), dst.Data() + floats);
        if (scaled)
          for (float& v : unscaled) v = std::ldexp(v, k + 1);
        if (first.empty()) {
          first = unscaled;
        } else {
          EXPECT_TRUE(first == unscaled) << "order " << k << (inverse ? " inverse" : " forward") << " flag "
                                         << c.flag << (c.inPlace ? " in place" : " out of place");
        }
      }
    }
  }
}

// The four-column step against the radix-2 column stages that run where the
// data lies when there is no work area, on the same input, both directions:
// the first four-step size, a size with rows of order 11 done by the
// blocked form, and the largest tested size.
TEST_P(FFTLargeTest, FourColumnStepEqualsTheRadix2ColumnStages) {
  for (const int32_t k : {13, 16, 19, 21}) {
    const size_t floats = size_t{2} << k;
    const std::vector<float> z = InputFor(k);
    const DspFFTSpecReal* r = Record(k, 2);
    for (const bool inverse : {false, true}) {
      std::vector<float> with(floats), without(floats);
      Transform(r, z.data(), with.data(), k, inverse);
      kComplex[Level()](r, z.data(), without.data(), k, nullptr, inverse);
      double error = 0, energy = 0;
      for (size_t i = 0; i < floats; ++i) {
        error += (static_cast<double>(with[i]) - without[i]) * (static_cast<double>(with[i]) - without[i]);
        energy += static_cast<double>(without[i]) * without[i];
      }
      EXPECT_LT(std::sqrt(error / energy), 1e-6) << "order " << k << (inverse ? " inverse" : " forward");
      EXPECT_GT(energy, 0.0);
    }
  }
}

// The column factors of each decomposition level: the first factors of a
// group are w_M^(c rev(j)) for the table's rows j, read at column groups 0
// and 1 of order 13 (T = 5: 32 rows of 256 points).
TEST_P(FFTLargeTest, ColumnFactorTableHoldsTheRowsTwiddles) {
  const int32_t k = 13, s = 5;
  const DspFFTSpecReal* r = Record(k, 8);
  const float* table = r->columnTwiddles[0];
  ASSERT_NE(table, nullptr);
  ASSERT_NE(r->columnFftTwiddles[0], nullptr);
  for (int32_t group : {0, 1, 63}) {
    for (int32_t j : {0, 1, 6, 31}) {
      int32_t rev = 0;
      for (int32_t b = 0; b < s; ++b) rev |= ((j >> b) & 1) << (s - 1 - b);
      const float* g = table + 8 * (static_cast<int64_t>(group) * (1 << s) + j);
      for (int32_t i = 0; i < 4; ++i) {
        const double angle = -2 * M_PI * (4.0 * group + i) * rev / std::ldexp(1.0, k);
        EXPECT_NEAR(g[i], std::cos(angle), 2e-7) << group << " " << j << " " << i;
        EXPECT_NEAR(g[4 + i], std::sin(angle), 2e-7) << group << " " << j << " " << i;
      }
    }
  }
}

// The four-column step is the plain and SSE levels' own.
INSTANTIATE_TEST_SUITE_P(Levels, FFTLargeTest, ::testing::Range(0, 2), ::dsptest::LevelName);

}  // namespace
