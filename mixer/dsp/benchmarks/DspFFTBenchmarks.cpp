// Speed of the forward and inverse real FFT at every processor level, at the
// spectrum engine's 16384 points and at the cross-correlation's transform
// sizes, with and without a caller's work buffer; and of the cross-
// correlation through both methods.
#include <benchmark/benchmark.h>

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

// Forces the level and builds the record at it for the benchmark's duration.
class LevelRecord {
 public:
  LevelRecord(benchmark::State& state, int32_t order) : fOk(state.range(0) <= DspMachineLevel()) {
    if (!fOk) {
      state.SkipWithError("level not supported by this processor");
      return;
    }
    fPrevious = DspForceVariantIndex(static_cast<int32_t>(state.range(0)));
    fOk = DspFFTInitAllocReal(&fRecord, order, 2, 0) == DspOk;
    if (!fOk) state.SkipWithError("no record");
  }
  ~LevelRecord() {
    if (fRecord) DspFFTFree(fRecord);
    if (LevelForced()) DspForceVariantIndex(fPrevious);
  }
  bool Ok() const { return fOk; }
  DspFFTSpecReal* Record() const { return fRecord; }

 private:
  bool LevelForced() const { return fPrevious >= 0; }
  bool fOk;
  int32_t fPrevious = -1;
  DspFFTSpecReal* fRecord = nullptr;
};

void FFTArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "order", "work"});
  b->ArgsProduct({{0, 1, 2, 3, 4, 5}, {10, 11, 14, 18}, {0, 1}});
}

std::vector<unsigned char> WorkFor(benchmark::State& state, const DspFFTSpecReal* record) {
  int32_t bytes = 0;
  DspFFTGetBufSize(record, &bytes);
  return std::vector<unsigned char>(state.range(2) ? static_cast<size_t>(bytes) + 1 : 0);
}

void BM_DspFFTForwardRealToPacked(benchmark::State& state) {
  const int32_t order = static_cast<int32_t>(state.range(1));
  LevelRecord level(state, order);
  if (!level.Ok()) return;
  const std::vector<float> x = Signal(size_t{1} << order, 1);
  std::vector<float> y(x.size());
  std::vector<unsigned char> work = WorkFor(state, level.Record());
  for (auto _ : state) {
    DspFFTForwardRealToPacked(x.data(), y.data(), level.Record(), work.empty() ? nullptr : work.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_DspFFTForwardRealToPacked)->Apply(FFTArgs);

void BM_DspFFTInversePackedToReal(benchmark::State& state) {
  const int32_t order = static_cast<int32_t>(state.range(1));
  LevelRecord level(state, order);
  if (!level.Ok()) return;
  const std::vector<float> x = Signal(size_t{1} << order, 2);
  std::vector<float> y(x.size());
  std::vector<unsigned char> work = WorkFor(state, level.Record());
  for (auto _ : state) {
    DspFFTInversePackedToReal(x.data(), y.data(), level.Record(), work.empty() ? nullptr : work.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_DspFFTInversePackedToReal)->Apply(FFTArgs);

void BM_DspFFTInitAllocReal(benchmark::State& state) {
  if (state.range(0) > DspMachineLevel()) {
    state.SkipWithError("level not supported by this processor");
    return;
  }
  const int32_t previous = DspForceVariantIndex(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    DspFFTSpecReal* record = nullptr;
    DspFFTInitAllocReal(&record, 14, 2, 0);
    DspFFTFree(record);
  }
  DspForceVariantIndex(previous);
}
BENCHMARK(BM_DspFFTInitAllocReal)->ArgName("level")->DenseRange(0, 5);

// The analysis tools' use: 8192 lags of two 8192-sample blocks (FFT method),
// and a short one (direct method).
void BM_DspCrossCorr(benchmark::State& state) {
  if (state.range(0) > DspMachineLevel()) {
    state.SkipWithError("level not supported by this processor");
    return;
  }
  const int32_t previous = DspForceVariantIndex(static_cast<int32_t>(state.range(0)));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const std::vector<float> a = Signal(n, 3), b = Signal(n, 4);
  std::vector<float> dst(n);
  for (auto _ : state) {
    DspCrossCorr(a.data(), n, b.data(), n, dst.data(), n, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  DspForceVariantIndex(previous);
}
BENCHMARK(BM_DspCrossCorr)->ArgNames({"level", "n"})->ArgsProduct({{0, 1, 2, 3, 4, 5}, {256, 8192}});

}  // namespace
