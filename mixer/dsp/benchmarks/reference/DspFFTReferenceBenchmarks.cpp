// The real FFT at every processor level beside an established single-
// precision library's real transforms (planned with its measuring planner,
// on the same buffers), per order: the anchor of the transforms' speed.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspTesting.h"

namespace {

std::vector<float> Signal(size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(engine);
  return v;
}

// Real orders: the vector levels' whole small and middle range, and the
// large orders of the plain and SSE levels' four-step path up to 20.
constexpr int kOrders[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};

void Orders(benchmark::internal::Benchmark* b) {
  b->ArgName("order");
  for (int order : kOrders) b->Arg(order);
}

void LevelOrders(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "order"});
  for (int level = 0; level < 6; ++level)
    for (int order : kOrders) b->Args({level, order});
}

void BM_ReferenceForward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
  const std::vector<float> x = Signal(n, 1);
  std::copy(x.begin(), x.end(), in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ReferenceForward)->Apply(Orders);

void BM_ReferenceInverse(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  float* out = fftwf_alloc_real(n);
  fftwf_complex* in = fftwf_alloc_complex(n / 2 + 1);
  // The complex-to-real plan destroys its input: restore it every time, as
  // the measured transform of ours reads an untouched spectrum.
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
  const std::vector<float> x = Signal(n + 2, 2);
  std::vector<float> spectrum(x);
  for (auto _ : state) {
    std::copy(spectrum.begin(), spectrum.end(), reinterpret_cast<float*>(in));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ReferenceInverse)->Apply(Orders);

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
    if (fPrevious >= 0) DspForceVariantIndex(fPrevious);
  }
  bool Ok() const { return fOk; }

 private:
  bool fOk;
  int32_t fPrevious = -1;
};

void RunOurs(benchmark::State& state, bool inverse) {
  Level level(state);
  if (!level.Ok()) return;
  const int32_t order = static_cast<int32_t>(state.range(1));
  DspFFTSpecReal* record = nullptr;
  if (DspFFTInitAllocReal(&record, order, 8, 0) != DspOk) {
    state.SkipWithError("no record");
    return;
  }
  int32_t bytes = 0;
  DspFFTGetBufSize(record, &bytes);
  std::vector<unsigned char> work(static_cast<size_t>(bytes) + 1);
  const std::vector<float> x = Signal(size_t{1} << order, 3);
  float* y = DspMallocFloat(1 << order);
  for (auto _ : state) {
    if (inverse) {
      DspFFTInversePackedToReal(x.data(), y, record, work.data());
    } else {
      DspFFTForwardRealToPacked(x.data(), y, record, work.data());
    }
    benchmark::DoNotOptimize(y);
  }
  DspFree(y);
  DspFFTFree(record);
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void BM_OursForward(benchmark::State& state) { RunOurs(state, false); }
void BM_OursInverse(benchmark::State& state) { RunOurs(state, true); }
BENCHMARK(BM_OursForward)->Apply(LevelOrders);
BENCHMARK(BM_OursInverse)->Apply(LevelOrders);

}  // namespace
