// The complex inverse passes at every level: the bit reversal folded into
// the first pass against reversal then passes, the split layout left by the
// last-pass flag 0, the cache-blocked stage order against the unblocked one,
// and the large path's row scaling (flag 2 against flag 8).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspFFTSpecReal.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/src/DspLevels.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using Fused = void (*)(const float*, float*, int32_t, const float*, const int32_t*, float*);
using Passes = void (*)(float*, int32_t, const float*, float*, int32_t);
using Reverse = void (*)(float*, int32_t, const int32_t*);

const Fused kFused[] = {dsp_level0::DspInvCplxFused, dsp_level1::DspInvCplxFused, dsp_level2::DspInvCplxFused,
                        dsp_level3::DspInvCplxFused, dsp_level4::DspInvCplxFused, dsp_level5::DspInvCplxFused};
const Passes kPasses[] = {dsp_level0::DspInvCplxPasses, dsp_level1::DspInvCplxPasses, dsp_level2::DspInvCplxPasses,
                          dsp_level3::DspInvCplxPasses, dsp_level4::DspInvCplxPasses, dsp_level5::DspInvCplxPasses};
const Reverse kReverse[] = {dsp_level0::DspFFTBitReverseInPlace, dsp_level1::DspFFTBitReverseInPlace,
                            dsp_level2::DspFFTBitReverseInPlace, dsp_level3::DspFFTBitReverseInPlace,
                            dsp_level4::DspFFTBitReverseInPlace, dsp_level5::DspFFTBitReverseInPlace};
// Complex orders up to which the level folds the bit reversal into the
// first pass (0: never).
const int32_t kFusedLimit[] = {0, 9, 14, 15, 16, 16};
const int32_t kCacheBlock[] = {0, 0, 0, 1024, 2048, 2048};

class FFTPassesTest : public dsptest::LevelTest {
 protected:
  // A record whose complex core has 2^k points (real order k + 1).
  DspFFTSpecReal* Record(int32_t k, int32_t flag) {
    DspFFTSpecReal* r = nullptr;
    EXPECT_EQ(DspFFTInitAllocReal(&r, k + 1, flag, 0), 0);
    fRecords.push_back(r);
    return r;
  }
  void TearDown() override {
    for (DspFFTSpecReal* r : fRecords) DspFFTFree(r);
    DspSetFFTCacheBlockingForTesting(true);
    LevelTest::TearDown();
  }
  std::vector<DspFFTSpecReal*> fRecords;
};

TEST_P(FFTPassesTest, FusedFirstPassEqualsReversalThenPasses) {
  if (kFusedLimit[Level()] == 0) GTEST_SKIP() << "the plain level has no fused pass";
  for (int32_t k = 5; k <= kFusedLimit[Level()]; ++k) {
    const int32_t points = 1 << k;
    DspFFTSpecReal* r = Record(k, 8);
    const std::vector<float> z = dsptest::RandomFloats(2 * static_cast<size_t>(points), -1, 1, 300 + k);
    std::vector<float> fused(z.size()), work(z.size());
    kFused[Level()](z.data(), fused.data(), points, r->twiddles, r->bitReverse, work.data());
    std::vector<float> inPlace = z;  // in place through the work area
    kFused[Level()](inPlace.data(), inPlace.data(), points, r->twiddles, r->bitReverse, work.data());
    std::vector<float> passes = z;
    kReverse[Level()](passes.data(), points, r->bitReverse);
    kPasses[Level()](passes.data(), points, r->twiddles, work.data(), 1);
    ASSERT_EQ(std::memcmp(fused.data(), passes.data(), z.size() * 4), 0) << "order " << k;
    ASSERT_EQ(std::memcmp(inPlace.data(), passes.data(), z.size() * 4), 0) << "order " << k;
  }
}

TEST_P(FFTPassesTest, ImpulsesAndTheSplitLayoutOfFlagZero) {
  for (const int32_t k : {3, 4, 5, 6, 9}) {
    const int32_t points = 1 << k;
    DspFFTSpecReal* r = Record(k, 8);
    // Z(1) = 1 (bit-reversed: at position rev(1) = M/2) gives e^(+2 pi i t / M).
    std::vector<float> data(2 * points, 0.0f), work(2 * points);
    data[2 * (points / 2)] = 1.0f;
    std::vector<float> split = data;
    kPasses[Level()](data.data(), points, r->twiddles, work.data(), 1);
    for (int32_t t = 0; t < points; ++t) {
      ASSERT_NEAR(data[2 * t], std::cos(2 * M_PI * t / points), 2e-6) << k << " " << t;
      ASSERT_NEAR(data[2 * t + 1], std::sin(2 * M_PI * t / points), 2e-6) << k << " " << t;
    }
    if (Level() == 0) continue;  // the plain level has no split layout
    kPasses[Level()](split.data(), points, r->twiddles, work.data(), 0);
    for (int32_t t = 0; t < points; ++t) {
      ASSERT_EQ(split[8 * (t / 4) + t % 4], data[2 * t]) << k << " " << t;
      ASSERT_EQ(split[8 * (t / 4) + 4 + t % 4], data[2 * t + 1]) << k << " " << t;
    }
  }
}

TEST_P(FFTPassesTest, BlockedStagesEqualTheUnblockedOrder) {
  if (kCacheBlock[Level()] == 0) GTEST_SKIP() << "no cache blocking at this level";
  // One step above the block: 4096 points at levels 4 and 5, 2048 at 3.
  const int32_t k = kCacheBlock[Level()] == 2048 ? 12 : 11;
  const int32_t n = 2 << k;
  DspFFTSpecReal* r = Record(k, 2);
  const std::vector<float> x = dsptest::RandomFloats(static_cast<size_t>(n), -1, 1, 9);
  std::vector<float> blocked(n), unblocked(n), forwardBlocked(n), forwardUnblocked(n);
  DspFFTInversePackedToReal(x.data(), blocked.data(), r, nullptr);
  DspFFTForwardRealToPacked(x.data(), forwardBlocked.data(), r, nullptr);
  DspSetFFTCacheBlockingForTesting(false);
  DspFFTInversePackedToReal(x.data(), unblocked.data(), r, nullptr);
  DspFFTForwardRealToPacked(x.data(), forwardUnblocked.data(), r, nullptr);
  EXPECT_EQ(std::memcmp(blocked.data(), unblocked.data(), 4 * static_cast<size_t>(n)), 0);
  EXPECT_EQ(std::memcmp(forwardBlocked.data(), forwardUnblocked.data(), 4 * static_cast<size_t>(n)), 0);
}

TEST_P(FFTPassesTest, LargePathScalesEveryRowExactlyOnce) {
  // The large path's threshold of each level (complex order), a tiled size
  // and a size whose rows are decomposed again at the low levels.
  const int32_t thresholds[] = {11, 11, 16, 17, 18, 18};
  for (const int32_t k : {thresholds[Level()], thresholds[Level()] + 1, 13}) {
    const int32_t n = 2 << k;
    DspFFTSpecReal* scaled = Record(k, 2);
    DspFFTSpecReal* plain = Record(k, 8);
    const std::vector<float> x = dsptest::RandomFloats(static_cast<size_t>(n), -1, 1, 21 + k);
    std::vector<float> a(n), b(n);
    ASSERT_EQ(DspFFTInversePackedToReal(x.data(), a.data(), scaled, nullptr), 0);
    ASSERT_EQ(DspFFTInversePackedToReal(x.data(), b.data(), plain, nullptr), 0);
    int differing = 0;
    for (int32_t i = 0; i < n; ++i) differing += a[i] * static_cast<float>(n) != b[i];
    EXPECT_EQ(differing, 0) << "order " << k + 1;
  }
}

using Complex = void (*)(const DspFFTSpecReal*, const float*, float*, int32_t, float*, bool);
const Complex kComplex[] = {dsp_level0::DspFFTComplex, dsp_level1::DspFFTComplex, dsp_level2::DspFFTComplex,
                            dsp_level3::DspFFTComplex, dsp_level4::DspFFTComplex, dsp_level5::DspFFTComplex};

TEST_P(FFTPassesTest, LargePathWithoutAWorkAreaGivesTheSameTransform) {
  const int32_t thresholds[] = {11, 11, 16, 17, 18, 18};
  // The threshold and the first size with the tiled bit reversal; at the
  // plain and SSE levels the threshold (the blocked form) and the first size
  // with a column step (four columns at a time with a work area).
  const int32_t next = Level() < 2 ? 13 : thresholds[Level()] + 1;
  for (const int32_t k : {thresholds[Level()], next}) {
    const int32_t points = 1 << k;
    DspFFTSpecReal* r = Record(k, 8);
    const std::vector<float> z = dsptest::RandomFloats(2 * static_cast<size_t>(points), -1, 1, 5);
    std::vector<float> work(static_cast<size_t>(r->workSize) / 4 + 8), with(z.size()), without(z.size());
    float* area = work.data() + (8 - (reinterpret_cast<uintptr_t>(work.data()) % 32) / 4) % 8;
    kComplex[Level()](r, z.data(), with.data(), k, area, true);
    kComplex[Level()](r, z.data(), without.data(), k, nullptr, true);
    double error = 0, energy = 0;
    for (size_t i = 0; i < z.size(); ++i) {
      error += (static_cast<double>(with[i]) - without[i]) * (static_cast<double>(with[i]) - without[i]);
      energy += static_cast<double>(with[i]) * with[i];
    }
    EXPECT_LT(std::sqrt(error / energy), 1e-6) << k;
  }
}

DSP_INSTANTIATE_LEVELS(FFTPassesTest);

}  // namespace
