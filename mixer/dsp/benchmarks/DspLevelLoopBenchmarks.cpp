// The vector kernels at 1024, 8192 and 65536 elements at every level, beside
// plain loops of the same accuracy that the compiler vectorises itself at -O3
// for that level's instruction set (levels 0 and 1 beside the x86-64
// baseline). A dispatched kernel should be no slower than its level's loop.
// Loop 3 is the full-width anchor: the same loops (and the library's eight-
// lane logarithm) compiled for AVX2 and FMA, wider than any level may use,
// kept beside the same-width figure; it reports an error on a processor
// without AVX2.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspTesting.h"

namespace {

std::vector<float> Random(size_t n, float low, float high, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> d(low, high);
  std::vector<float> v(n);
  for (float& x : v) x = d(engine);
  return v;
}

// The C library's four-lane single-precision logarithm (its vector math
// library, which a vectorising compiler calls for std::log under
// -ffast-math), about as accurate as the kernel.
extern "C" __m128 _ZGVbN4v_logf(__m128);

void LibraryLog(const float* a, float* d, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(d + i, _ZGVbN4v_logf(_mm_loadu_ps(a + i)));
  for (; i < n; ++i) d[i] = std::log(a[i]);
}

extern "C" __m256 _ZGVdN8v_logf(__m256);

__attribute__((target("avx2,fma"))) void LibraryLogAvx2(const float* a, float* d, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(d + i, _ZGVdN8v_logf(_mm256_loadu_ps(a + i)));
  for (; i < n; ++i) d[i] = std::log(a[i]);
}

// One set of reference loops per instruction set.
#define DSP_REFERENCE_LOOPS(suffix, isa)                                                                  \
  __attribute__((target(isa))) void Mul##suffix(const float* a, const float* b, float* d, int n) {        \
    for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];                                                      \
  }                                                                                                       \
  __attribute__((target(isa))) void Power##suffix(const float* c, float* d, int n) {                      \
    for (int i = 0; i < n; ++i) d[i] = c[2 * i] * c[2 * i] + c[2 * i + 1] * c[2 * i + 1];                \
  }                                                                                                       \
  __attribute__((target(isa))) void Log##suffix(const float* a, float* d, int n) {                        \
    for (int i = 0; i < n; ++i) d[i] = std::log(a[i]);                                                    \
  }                                                                                                       \
  __attribute__((target(isa))) void MeanDeviation##suffix(const float* a, int n, float* mean, float* sd) { \
    double s = 0, q = 0;                                                                                  \
    for (int i = 0; i < n; ++i) {                                                                         \
      s += a[i];                                                                                          \
      q += static_cast<double>(a[i]) * a[i];                                                              \
    }                                                                                                     \
    *mean = static_cast<float>(s / n);                                                                    \
    *sd = static_cast<float>(std::sqrt((n * q - s * s) / (static_cast<double>(n) * (n - 1))));           \
  }                                                                                                       \
  /* Four sums and four sums of squares per parity, which the compiler vectorises. */                  \
  __attribute__((target(isa))) void EightSumsDeviation##suffix(const float* a, int n, float* mean,        \
                                                               float* sd) {                              \
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0}, q[8] = {0, 0, 0, 0, 0, 0, 0, 0};                              \
    int i = 0;                                                                                            \
    for (; i + 8 <= n; i += 8)                                                                            \
      for (int j = 0; j < 8; ++j) {                                                                       \
        const double x = a[i + j];                                                                        \
        s[j] += x;                                                                                        \
        q[j] += x * x;                                                                                    \
      }                                                                                                   \
    for (; i < n; ++i) {                                                                                  \
      s[0] += a[i];                                                                                       \
      q[0] += static_cast<double>(a[i]) * a[i];                                                           \
    }                                                                                                     \
    const double st = ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));                  \
    const double qt = ((q[0] + q[4]) + (q[2] + q[6])) + ((q[1] + q[5]) + (q[3] + q[7]));                  \
    *mean = static_cast<float>(st / n);                                                                   \
    *sd = static_cast<float>(std::sqrt((n * qt - st * st) / (static_cast<double>(n) * (n - 1))));        \
  }                                                                                                       \
  __attribute__((target(isa))) int MaxIndex##suffix(const float* a, int n, float* max) {                  \
    int index = 0;                                                                                        \
    float best = a[0];                                                                                    \
    for (int i = 1; i < n; ++i)                                                                           \
      if (a[i] > best) {                                                                                  \
        best = a[i];                                                                                      \
        index = i;                                                                                        \
      }                                                                                                   \
    *max = best;                                                                                          \
    return index;                                                                                         \
  }                                                                                                       \
  __attribute__((target(isa))) float Sum##suffix(const float* a, int n) {                                 \
    double s = 0;                                                                                         \
    for (int i = 0; i < n; ++i) s += a[i];                                                                \
    return static_cast<float>(s / n);                                                                     \
  }                                                                                                       \
  /* Eight double sums, which the compiler vectorises: the fastest plain loop of that accuracy. */        \
  __attribute__((target(isa))) float EightSums##suffix(const float* a, int n) {                           \
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};                                                               \
    int i = 0;                                                                                            \
    for (; i + 8 <= n; i += 8)                                                                            \
      for (int j = 0; j < 8; ++j) s[j] += a[i + j];                                                       \
    for (; i < n; ++i) s[0] += a[i];                                                                      \
    return static_cast<float>((((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]))) / n);   \
  }

DSP_REFERENCE_LOOPS(Sse2, "sse2")
DSP_REFERENCE_LOOPS(Sse3, "sse3")
DSP_REFERENCE_LOOPS(Ssse3, "ssse3")
DSP_REFERENCE_LOOPS(Sse4, "sse4.2")
DSP_REFERENCE_LOOPS(Avx2, "avx2,fma")

struct Loops {
  void (*mul)(const float*, const float*, float*, int);
  void (*power)(const float*, float*, int);
  void (*log)(const float*, float*, int);
  void (*meanDeviation)(const float*, int, float*, float*);
  void (*eightSumsDeviation)(const float*, int, float*, float*);
  int (*maxIndex)(const float*, int, float*);
  float (*sum)(const float*, int);
  float (*eightSums)(const float*, int);
};

#define DSP_LOOPS(suffix)                                                                              \
  Loops {                                                                                              \
    Mul##suffix, Power##suffix, Log##suffix, MeanDeviation##suffix, EightSumsDeviation##suffix,        \
        MaxIndex##suffix, Sum##suffix, EightSums##suffix                                               \
  }
const Loops kLoops[6] = {DSP_LOOPS(Sse2), DSP_LOOPS(Sse2), DSP_LOOPS(Sse2),
                         DSP_LOOPS(Sse3), DSP_LOOPS(Ssse3), DSP_LOOPS(Sse4)};
const Loops kFullWidth = DSP_LOOPS(Avx2);

// Loop 3 needs AVX2 and FMA.
bool FullWidthMissing(benchmark::State& state) {
  if (state.range(2) != 3 || (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) return false;
  state.SkipWithError("the full-width anchor needs AVX2 and FMA");
  return true;
}

// The loops of a row: the level's, or the full-width set for loop 3.
const Loops& RowLoops(benchmark::State& state) {
  return state.range(2) == 3 ? kFullWidth : kLoops[state.range(0)];
}

class Level {
 public:
  explicit Level(benchmark::State& state) : fOk(state.range(0) <= DspMachineLevel()) {
    if (!fOk) {
      state.SkipWithError("level not supported by this processor");
      return;
    }
    fPrevious = DspForceVariantIndex(static_cast<int32_t>(state.range(0)));
  }
  ~Level() {
    if (fOk) DspForceVariantIndex(fPrevious);
  }
  bool Ok() const { return fOk; }

 private:
  bool fOk;
  int32_t fPrevious = 0;
};

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "n", "loop"});
  b->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1024, 8192, 65536}, {0, 1, 3}});
}

// The sums beside a one-sum loop (1) and eight sums side by side (2); the
// logarithm beside the scalar loop (1) and the library's vector routine (2);
// loop 3 is the full-width form of loop 2.
void ThreeWayArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "n", "loop"});
  b->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1024, 8192, 65536}, {0, 1, 2, 3}});
}

// state.range(2): 0 the dispatched kernel, 1 the level's reference loop, 3
// that loop at full width.
void BM_Multiply(benchmark::State& state) {
  Level level(state);
  if (!level.Ok() || FullWidthMissing(state)) return;
  const int n = static_cast<int>(state.range(1));
  const auto a = Random(n, -1, 1, 1), b = Random(n, -1, 1, 2);
  std::vector<float> d(n);
  const Loops& loops = RowLoops(state);
  for (auto _ : state) {
    if (state.range(2)) {
      loops.mul(a.data(), b.data(), d.data(), n);
    } else {
      DspMul(a.data(), b.data(), d.data(), n);
    }
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Multiply)->Apply(Args);

void BM_PowerSpectrum(benchmark::State& state) {
  Level level(state);
  if (!level.Ok() || FullWidthMissing(state)) return;
  const int n = static_cast<int>(state.range(1));
  const auto c = Random(2 * static_cast<size_t>(n), -1, 1, 3);
  std::vector<float> d(n);
  const Loops& loops = RowLoops(state);
  for (auto _ : state) {
    if (state.range(2)) {
      loops.power(c.data(), d.data(), n);
    } else {
      DspPowerSpectrum(reinterpret_cast<const DspComplex*>(c.data()), d.data(), n);
    }
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PowerSpectrum)->Apply(Args);

void BM_NaturalLog(benchmark::State& state) {
  Level level(state);
  if (!level.Ok() || FullWidthMissing(state)) return;
  const int n = static_cast<int>(state.range(1));
  const auto a = Random(n, 1e-6f, 100, 4);
  std::vector<float> d(n);
  const Loops& loops = RowLoops(state);
  for (auto _ : state) {
    if (state.range(2) == 1) {
      loops.log(a.data(), d.data(), n);
    } else if (state.range(2) == 2) {
      LibraryLog(a.data(), d.data(), n);
    } else if (state.range(2) == 3) {
      LibraryLogAvx2(a.data(), d.data(), n);
    } else {
      DspLn(a.data(), d.data(), n);
    }
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NaturalLog)->Apply(ThreeWayArgs);

void BM_MeanWithDeviation(benchmark::State& state) {
  Level level(state);
  if (!level.Ok() || FullWidthMissing(state)) return;
  const int n = static_cast<int>(state.range(1));
  const auto a = Random(n, -1, 1, 5);
  const Loops& loops = RowLoops(state);
  float mean = 0, sd = 0;
  for (auto _ : state) {
    if (state.range(2) == 1) {
      loops.meanDeviation(a.data(), n, &mean, &sd);
    } else if (state.range(2) >= 2) {
      loops.eightSumsDeviation(a.data(), n, &mean, &sd);
    } else {
      DspMeanStdDev(a.data(), n, &mean, &sd, 0);
    }
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(sd);
  }
}
BENCHMARK(BM_MeanWithDeviation)->Apply(ThreeWayArgs);

void BM_MaxWithIndex(benchmark::State& state) {
  Level level(state);
  if (!level.Ok() || FullWidthMissing(state)) return;
  const int n = static_cast<int>(state.range(1));
  const auto a = Random(n, -1, 1, 6);
  const Loops& loops = RowLoops(state);
  float max = 0;
  int32_t index = 0;
  for (auto _ : state) {
    if (state.range(2)) {
      index = loops.maxIndex(a.data(), n, &max);
    } else {
      DspMaxIndex(a.data(), n, &max, &index);
    }
    benchmark::DoNotOptimize(max);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_MaxWithIndex)->Apply(Args);

// The accurate-hint mean against a double-precision sum (loop 1) and eight
// of them side by side (loop 2).
void BM_AccurateMean(benchmark::State& state) {
  Level level(state);
  if (!level.Ok() || FullWidthMissing(state)) return;
  const int n = static_cast<int>(state.range(1));
  const auto a = Random(n, -1, 1, 7);
  const Loops& loops = RowLoops(state);
  float mean = 0;
  for (auto _ : state) {
    if (state.range(2) == 1) {
      mean = loops.sum(a.data(), n);
    } else if (state.range(2) >= 2) {
      mean = loops.eightSums(a.data(), n);
    } else {
      DspMean(a.data(), n, &mean, 0);
    }
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_AccurateMean)->Apply(ThreeWayArgs);

}  // namespace
