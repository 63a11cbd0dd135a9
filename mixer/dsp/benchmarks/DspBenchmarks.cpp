// Speed of the operations at every processor level against plain loops
// compiled with -O3, at the spectrum engine's block sizes.
#include <benchmark/benchmark.h>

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

// Forces the level for the benchmark's duration.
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

void SetBytes(benchmark::State& state, int64_t n, int arrays) {
  state.SetBytesProcessed(state.iterations() * n * 4 * arrays);
}

void LevelArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "n"});
  b->ArgsProduct({{0, 1, 2, 3, 4, 5}, {8192, 16384}});
}

void SizeArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n"});
  b->Args({8192});
  b->Args({16384});
}

// --- DspAdd --------------------------------------------------------------
void BM_DspAdd(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 1), b = Random(n, -1, 1, 2);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspAdd(a.data(), b.data(), d.data(), n);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_DspAdd)->Apply(LevelArgs);

void BM_LoopAdd(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 1), b = Random(n, -1, 1, 2);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = a[i] + b[i];
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_LoopAdd)->Apply(SizeArgs);

// --- DspMulCInPlace ------------------------------------------------------
void BM_DspMulCInPlace(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto v = Random(n, -1, 1, 3);
  for (auto _ : state) {
    DspMulCInPlace(1.0000001f, v.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_DspMulCInPlace)->Apply(LevelArgs);

void BM_LoopMulCInPlace(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto v = Random(n, -1, 1, 3);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) v[i] *= 1.0000001f;
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_LoopMulCInPlace)->Apply(SizeArgs);

// --- DspCopy -------------------------------------------------------------
void BM_DspCopy(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 4);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspCopy(a.data(), d.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_DspCopy)->Apply(LevelArgs);

void BM_LoopCopy(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 4);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = a[i];
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_LoopCopy)->Apply(SizeArgs);

// --- DspMaxEveryInPlace ------------------------------------------------------
void BM_DspMaxEveryInPlace(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 5), held = Random(n, -1, 1, 6);
  for (auto _ : state) {
    DspMaxEveryInPlace(a.data(), held.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_DspMaxEveryInPlace)->Apply(LevelArgs);

void BM_LoopMaxEveryInPlace(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 5), held = Random(n, -1, 1, 6);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      if (a[i] > held[i]) held[i] = a[i];
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_LoopMaxEveryInPlace)->Apply(SizeArgs);

// --- Reductions ----------------------------------------------------------
void BM_DspDotProduct(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 7), b = Random(n, -1, 1, 8);
  float r = 0;
  for (auto _ : state) {
    DspDotProduct(a.data(), b.data(), n, &r);
    benchmark::DoNotOptimize(r);
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_DspDotProduct)->Apply(LevelArgs);

void BM_LoopDotProduct(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 7), b = Random(n, -1, 1, 8);
  for (auto _ : state) {
    float r = 0;
    for (int32_t i = 0; i < n; ++i) r += a[i] * b[i];
    benchmark::DoNotOptimize(r);
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_LoopDotProduct)->Apply(SizeArgs);

void BM_DspMeanFast(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 9);
  float r = 0;
  for (auto _ : state) {
    DspMean(a.data(), n, &r, 1);
    benchmark::DoNotOptimize(r);
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_DspMeanFast)->Apply(LevelArgs);

void BM_LoopMean(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 9);
  for (auto _ : state) {
    double s = 0;
    for (int32_t i = 0; i < n; ++i) s += a[i];
    benchmark::DoNotOptimize(static_cast<float>(s / n));
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_LoopMean)->Apply(SizeArgs);

void BM_DspMeanStdDev(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 10);
  float m = 0, s = 0;
  for (auto _ : state) {
    DspMeanStdDev(a.data(), n, &m, &s, 1);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(s);
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_DspMeanStdDev)->Apply(LevelArgs);

void BM_DspMax(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 11);
  float r = 0;
  for (auto _ : state) {
    DspMax(a.data(), n, &r);
    benchmark::DoNotOptimize(r);
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_DspMax)->Apply(LevelArgs);

void BM_LoopMax(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 11);
  for (auto _ : state) {
    float m = a[0];
    for (int32_t i = 1; i < n; ++i) {
      if (a[i] > m) m = a[i];
    }
    benchmark::DoNotOptimize(m);
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_LoopMax)->Apply(SizeArgs);

void BM_DspMaxIndex(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1, 1, 12);
  float r = 0;
  int32_t k = 0;
  for (auto _ : state) {
    DspMaxIndex(a.data(), n, &r, &k);
    benchmark::DoNotOptimize(k);
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_DspMaxIndex)->Apply(LevelArgs);

void BM_LoopMaxIndex(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1, 1, 12);
  for (auto _ : state) {
    float m = a[0];
    int32_t k = 0;
    for (int32_t i = 1; i < n; ++i) {
      if (m < a[i]) {
        m = a[i];
        k = i;
      }
    }
    benchmark::DoNotOptimize(k);
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_LoopMaxIndex)->Apply(SizeArgs);

// --- Spectra -------------------------------------------------------------
void BM_DspPowerSpectrum(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto c = Random(2 * n, -1, 1, 13);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspPowerSpectrum(reinterpret_cast<const DspComplex*>(c.data()), d.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_DspPowerSpectrum)->Apply(LevelArgs);

void BM_LoopPowerSpectrum(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto c = Random(2 * n, -1, 1, 13);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = c[2 * i] * c[2 * i] + c[2 * i + 1] * c[2 * i + 1];
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_LoopPowerSpectrum)->Apply(SizeArgs);

void BM_DspLn(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, 1e-6f, 100, 14);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspLn(a.data(), d.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_DspLn)->Apply(LevelArgs);

void BM_LoopLogf(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, 1e-6f, 100, 14);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = logf(a[i]);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_LoopLogf)->Apply(SizeArgs);

void BM_DspPolarToCart(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto m = Random(n, 0, 1, 15), p = Random(n, -3.14f, 3.14f, 16);
  std::vector<float> re(n), im(n);
  for (auto _ : state) {
    DspPolarToCart(m.data(), p.data(), re.data(), im.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 4);
}
BENCHMARK(BM_DspPolarToCart)->Apply(LevelArgs);

void BM_LoopPolarToCart(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto m = Random(n, 0, 1, 15), p = Random(n, -3.14f, 3.14f, 16);
  std::vector<float> re(n), im(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      re[i] = m[i] * cosf(p[i]);
      im[i] = m[i] * sinf(p[i]);
    }
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 4);
}
BENCHMARK(BM_LoopPolarToCart)->Apply(SizeArgs);

// --- Rounding, powers, angles ----------------------------------------------
void BM_DspRound(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, -1000, 1000, 17);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspRound(a.data(), d.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_DspRound)->Apply(LevelArgs);

void BM_LoopRoundf(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, -1000, 1000, 17);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = roundf(a[i]);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_LoopRoundf)->Apply(SizeArgs);

void BM_DspPowConst(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto a = Random(n, 0.1f, 1.0f, 18);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspPowConst(a.data(), 3.3f, d.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_DspPowConst)->Apply(LevelArgs);

void BM_LoopPowf(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto a = Random(n, 0.1f, 1.0f, 18);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = powf(a[i], 3.3f);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 2);
}
BENCHMARK(BM_LoopPowf)->Apply(SizeArgs);

void BM_DspPhase(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  auto y = Random(n, -1, 1, 19), x = Random(n, -1, 1, 20);
  std::vector<float> d(n);
  for (auto _ : state) {
    DspPhase(y.data(), x.data(), d.data(), n);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_DspPhase)->Apply(LevelArgs);

void BM_LoopAtan2f(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto y = Random(n, -1, 1, 19), x = Random(n, -1, 1, 20);
  std::vector<float> d(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) d[i] = atan2f(y[i], x[i]);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 3);
}
BENCHMARK(BM_LoopAtan2f)->Apply(SizeArgs);

void BM_DspWinKaiserInPlace(benchmark::State& state) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t n = static_cast<int32_t>(state.range(1));
  std::vector<float> v(n, 1.0f);
  for (auto _ : state) {
    DspWinKaiserInPlace(v.data(), n, 0.001f);
    benchmark::ClobberMemory();
  }
  SetBytes(state, n, 1);
}
BENCHMARK(BM_DspWinKaiserInPlace)->Apply(LevelArgs);

}  // namespace
