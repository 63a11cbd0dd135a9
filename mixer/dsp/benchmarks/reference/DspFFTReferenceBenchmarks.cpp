// The real FFT at every processor level beside an established single-
// precision library's real transforms (planned with its measuring planner,
// on the same buffers), per order: the anchor of the transforms' speed.
//
// Two anchors: the library as installed, which picks its 8-lane AVX kernels
// on a processor that has them, and the same library held to its 4-lane
// SSE2 kernels, the instruction width of our highest level. The library has
// no run-time switch for that (its no-SIMD flag drops the SSE2 kernels too),
// so this program supplies the library's own AVX probe, which its planner
// calls through the dynamic linker when it registers its kernels: while the
// probe answers no, the planner knows only the SSE2 and scalar kernels. The
// SSE2 plans are measured first with that planner, kept as wisdom, the
// planner is discarded, and after the installed plans are measured the
// wisdom re-creates exactly those SSE2 plans (planned from wisdom only), so
// both kinds of plan live side by side (orders 8 to 16; the library's
// no-SIMD flag would give its scalar kernels). ZARN_FFTW_PRINT_PLANS=1
// prints every plan; an SSE2 plan that uses an AVX kernel, or that comes
// back from wisdom other than it was measured, fails its benchmark.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspTesting.h"

namespace {

bool gHideAvx = false;

}  // namespace

// The library's AVX probe (it resolves to this definition, the program's
// symbols coming first): the library's own answer unless it is hidden.
extern "C" int fftwf_have_simd_avx(void) {
  if (gHideAvx) return 0;
  using Probe = int (*)();
  static const Probe library = reinterpret_cast<Probe>(dlsym(RTLD_NEXT, "fftwf_have_simd_avx"));
  return library ? library() : 0;
}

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
constexpr int kMaxOrder = 22;

void Orders(benchmark::internal::Benchmark* b) {
  b->ArgName("order");
  for (int order : kOrders) b->Arg(order);
}

void LevelOrders(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "order"});
  for (int level = 0; level < 6; ++level)
    for (int order : kOrders) b->Args({level, order});
}

// One order's buffers and plans: forward real to complex and inverse
// complex to real, out of place, as installed (0) and on SSE2 kernels (1).
struct ReferenceOrder {
  float* real = nullptr;
  fftwf_complex* spectrum = nullptr;
  fftwf_plan forward[2] = {nullptr, nullptr};
  fftwf_plan inverse[2] = {nullptr, nullptr};
  std::string error;
};

// The orders with the SSE2 anchor: the vector levels' small and middle range.
constexpr int kSse2First = 8;
constexpr int kSse2Last = 16;

void Sse2Orders(benchmark::internal::Benchmark* b) {
  b->ArgName("order");
  for (int order = kSse2First; order <= kSse2Last; ++order) b->Arg(order);
}

std::string PlanText(fftwf_plan plan) {
  char* text = fftwf_sprint_plan(plan);
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

void MakePlans(ReferenceOrder& o, int order, int kind, unsigned flags) {
  const int n = 1 << order;
  o.forward[kind] = fftwf_plan_dft_r2c_1d(n, o.real, o.spectrum, flags);
  o.inverse[kind] = fftwf_plan_dft_c2r_1d(n, o.spectrum, o.real, flags);
}

void PrintPlans(const ReferenceOrder& o, int order, int kind) {
  if (!std::getenv("ZARN_FFTW_PRINT_PLANS")) return;
  std::fprintf(stderr, "order %d %s forward:\n%s\ninverse:\n%s\n", order, kind ? "sse2" : "installed",
               o.forward[kind] ? PlanText(o.forward[kind]).c_str() : "none",
               o.inverse[kind] ? PlanText(o.inverse[kind]).c_str() : "none");
}

// Every order's record; the first call makes both kinds of plan for the
// SSE2 orders, the installed plans of the others are made on first use.
std::vector<ReferenceOrder>& ReferencePlans() {
  static std::vector<ReferenceOrder> orders = [] {
    std::vector<ReferenceOrder> all(kMaxOrder + 1);
    for (int order : kOrders) {
      all[order].real = fftwf_alloc_real(size_t{1} << order);
      all[order].spectrum = fftwf_alloc_complex((size_t{1} << order) / 2 + 1);
    }
    // The SSE2 plans with a planner that knows no AVX kernel.
    gHideAvx = true;
    std::vector<std::string> sse2Text(kMaxOrder + 1);
    for (int order = kSse2First; order <= kSse2Last; ++order) {
      MakePlans(all[order], order, 1, FFTW_MEASURE);
      sse2Text[order] = PlanText(all[order].forward[1]) + PlanText(all[order].inverse[1]);
    }
    char* wisdom = fftwf_export_wisdom_to_string();
    const std::string sse2Wisdom = wisdom ? wisdom : "";
    std::free(wisdom);
    for (int order = kSse2First; order <= kSse2Last; ++order) {
      fftwf_destroy_plan(all[order].forward[1]);
      fftwf_destroy_plan(all[order].inverse[1]);
    }
    fftwf_cleanup();  // the next plan configures a new planner
    gHideAvx = false;
    for (int order = kSse2First; order <= kSse2Last; ++order) MakePlans(all[order], order, 0, FFTW_MEASURE);
    // The SSE2 plans again, from their wisdom alone; that wisdom is then
    // forgotten, so that it answers no later plan. The wisdom's first line
    // carries a signature of the planner's set of kernels, and a planner
    // with another set ignores the whole text (and reports success); its
    // entries name their kernels, all of which this planner has too, so the
    // text goes in under this planner's signature. The comparison of the
    // printed plans below shows that the same plans came back.
    char* installed = fftwf_export_wisdom_to_string();
    const std::string installedWisdom = installed ? installed : "";
    std::free(installed);
    const size_t sse2Header = sse2Wisdom.find('\n');
    const size_t installedHeader = installedWisdom.find('\n');
    bool imported = false;
    if (sse2Header != std::string::npos && installedHeader != std::string::npos) {
      const std::string text = installedWisdom.substr(0, installedHeader) + sse2Wisdom.substr(sse2Header);
      fftwf_forget_wisdom();
      imported = fftwf_import_wisdom_from_string(text.c_str()) != 0;
    }
    for (int order = kSse2First; order <= kSse2Last; ++order) {
      ReferenceOrder& o = all[order];
      MakePlans(o, order, 1, FFTW_MEASURE | FFTW_WISDOM_ONLY);
      if (!imported || !o.forward[1] || !o.inverse[1]) {
        o.error = "SSE2 plan not re-created from wisdom";
      } else {
        const std::string text = PlanText(o.forward[1]) + PlanText(o.inverse[1]);
        if (text != sse2Text[order]) o.error = "SSE2 plan re-created differently";
        if (text.find("avx") != std::string::npos) o.error = "SSE2 plan uses an AVX kernel";
      }
      PrintPlans(o, order, 0);
      PrintPlans(o, order, 1);
    }
    fftwf_forget_wisdom();
    return all;
  }();
  return orders;
}

void RunReference(benchmark::State& state, bool inverse, int kind) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  ReferenceOrder& o = ReferencePlans()[order];
  if (kind == 0 && !o.forward[0]) {
    MakePlans(o, order, 0, FFTW_MEASURE);
    PrintPlans(o, order, 0);
  }
  if (!o.forward[kind] || !o.inverse[kind]) o.error = "no plan";
  if (!o.error.empty()) {
    state.SkipWithError(o.error.c_str());
    return;
  }
  if (!inverse) {
    const std::vector<float> x = Signal(n, 1);
    std::copy(x.begin(), x.end(), o.real);
    for (auto _ : state) {
      fftwf_execute(o.forward[kind]);
      benchmark::DoNotOptimize(o.spectrum);
    }
  } else {
    // The complex-to-real plan destroys its input: restore it every time, as
    // the measured transform of ours reads an untouched spectrum.
    const std::vector<float> spectrum = Signal(n + 2, 2);
    float* in = reinterpret_cast<float*>(o.spectrum);
    for (auto _ : state) {
      std::copy(spectrum.begin(), spectrum.end(), in);
      fftwf_execute(o.inverse[kind]);
      benchmark::DoNotOptimize(o.real);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_ReferenceForward(benchmark::State& state) { RunReference(state, false, 0); }
void BM_ReferenceInverse(benchmark::State& state) { RunReference(state, true, 0); }
void BM_ReferenceSse2Forward(benchmark::State& state) { RunReference(state, false, 1); }
void BM_ReferenceSse2Inverse(benchmark::State& state) { RunReference(state, true, 1); }
BENCHMARK(BM_ReferenceForward)->Apply(Orders);
BENCHMARK(BM_ReferenceInverse)->Apply(Orders);
BENCHMARK(BM_ReferenceSse2Forward)->Apply(Sse2Orders);
BENCHMARK(BM_ReferenceSse2Inverse)->Apply(Sse2Orders);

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
