// Real FFT set-up records, the forward transform into the packed layout and
// its inverse at every level. The spectra are checked against numpy.fft: the
// test writes its inputs to files, a small python script run by the test
// computes numpy's rfft in double precision and writes the references back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspFFTSpecReal.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

constexpr int32_t kMaxTestedOrder = 22;

std::vector<float> SignalFor(int32_t order) {
  return dsptest::RandomFloats(size_t{1} << order, -1.0f, 1.0f, 1000u + static_cast<uint32_t>(order));
}

// numpy's rfft of every tested order, in the packed layout, in double.
class NumpyReference {
 public:
  static const NumpyReference& Get() {
    static const NumpyReference reference;
    return reference;
  }
  bool Available() const { return fAvailable; }
  const std::vector<double>& Packed(int32_t order) const { return fPacked.at(order); }

 private:
  NumpyReference() {
    const std::string folder = ::testing::TempDir();
    for (int32_t order = 0; order <= kMaxTestedOrder; ++order) {
      const std::vector<float> x = SignalFor(order);
      std::FILE* f = std::fopen(InputPath(folder, order).c_str(), "wb");
      if (!f) return;
      std::fwrite(x.data(), 4, x.size(), f);
      std::fclose(f);
    }
    std::ostringstream script;
    script << "import numpy as np\n"
              "for order in range(" << kMaxTestedOrder + 1 << "):\n"
              "    x = np.fromfile('" << folder << "/fft_in_%d.bin' % order, dtype=np.float32).astype(np.float64)\n"
              "    n = len(x)\n"
              "    X = np.fft.rfft(x)\n"
              "    out = np.empty(n)\n"
              "    out[0] = X[0].real\n"
              "    if n >= 2:\n"
              "        out[n - 1] = X[n // 2].real\n"
              "    if n >= 4:\n"
              "        out[1:n - 1:2] = X[1:n // 2].real\n"
              "        out[2:n - 1:2] = X[1:n // 2].imag\n"
              "    out.tofile('" << folder << "/fft_out_%d.bin' % order)\n"
              "print('ok')\n";
    std::string output;
    if (!dsptest::RunPython(script.str(), output) || output.find("ok") == std::string::npos) return;
    for (int32_t order = 0; order <= kMaxTestedOrder; ++order) {
      std::vector<double> packed(size_t{1} << order);
      std::FILE* f = std::fopen((folder + "/fft_out_" + std::to_string(order) + ".bin").c_str(), "rb");
      if (!f) return;
      const size_t got = std::fread(packed.data(), 8, packed.size(), f);
      std::fclose(f);
      if (got != packed.size()) return;
      fPacked[order] = std::move(packed);
    }
    fAvailable = true;
  }
  static std::string InputPath(const std::string& folder, int32_t order) {
    return folder + "/fft_in_" + std::to_string(order) + ".bin";
  }
  bool fAvailable = false;
  std::map<int32_t, std::vector<double>> fPacked;
};

// Owns a record made at the current level.
class Record {
 public:
  Record(int32_t order, int32_t flag) { fStatus = DspFFTInitAllocReal(&fRecord, order, flag, 0); }
  ~Record() {
    if (fRecord) DspFFTFree(fRecord);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  DspStatus Status() const { return fStatus; }
  DspFFTSpecReal* Get() const { return fRecord; }

 private:
  DspFFTSpecReal* fRecord = nullptr;
  DspStatus fStatus;
};

// Root-mean-square difference relative to the reference's rms, and the
// largest difference relative to it as well.
struct Error {
  double rms = 0;
  double worst = 0;
};

template <class A, class B>
Error Compare(const A& got, const B& reference) {
  double diff2 = 0, ref2 = 0, worst = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double d = static_cast<double>(got[i]) - static_cast<double>(reference[i]);
    diff2 += d * d;
    ref2 += static_cast<double>(reference[i]) * reference[i];
    worst = std::max(worst, std::fabs(d));
  }
  const double rms = std::sqrt(ref2 / static_cast<double>(reference.size()));
  Error e;
  e.rms = rms > 0 ? std::sqrt(diff2 / static_cast<double>(reference.size())) / rms : std::sqrt(diff2);
  e.worst = rms > 0 ? worst / rms : worst;
  return e;
}

class FFTTest : public dsptest::LevelTest {};

TEST_P(FFTTest, CreationChecksInOrder) {
  DspFFTSpecReal* record = nullptr;
  EXPECT_EQ(DspFFTInitAllocReal(nullptr, 31, 3, 0), DspErrNullPtr);
  EXPECT_EQ(DspFFTInitAllocReal(&record, 31, 3, 0), DspErrFftOrder);
  EXPECT_EQ(DspFFTInitAllocReal(&record, -1, 2, 0), DspErrFftOrder);
  EXPECT_EQ(DspFFTInitAllocReal(&record, 10, 3, 0), DspErrFftFlag);
  EXPECT_EQ(DspFFTInitAllocReal(&record, 10, 0, 0), DspErrFftFlag);
  // From order 28 the record no longer fits a signed 32-bit size.
  for (int32_t order : {28, 29, 30}) EXPECT_EQ(DspFFTInitAllocReal(&record, order, 2, 0), DspErrNoMemory) << order;
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(DspFFTFree(nullptr), DspErrNullPtr);
  int32_t bytes = 0;
  EXPECT_EQ(DspFFTGetBufSize(nullptr, &bytes), DspErrNullPtr);
}

TEST_P(FFTTest, SizesOfTheWorkedOrders) {
  struct Case {
    int32_t order;
    int32_t record, init, work;  // by level: plain, sse, wider levels
    int32_t record1, init1, work1;
    int32_t record2, init2, work2;
  };
  const int32_t header = static_cast<int32_t>(sizeof(DspFFTSpecReal));
  const Case cases[] = {
      {0, header, 0, 0, header, 0, 0, header, 0, 0},
      {3, header, 0, 0, header, 0, 0, header, 0, 0},
      {4, 320, 0, 0, 320, 0, 96, 320, 0, 96},
      {10, 8896, 0, 0, 8896, 0, 4128, 8896, 0, 4128},
      {14, 141792, 17536, 1056, 141792, 17536, 2080, 139456, 16448, 65568},
  };
  for (const Case& c : cases) {
    int32_t record = 0, init = 0, work = 0;
    ASSERT_EQ(DspFFTGetSizeReal(c.order, 2, 0, &record, &init, &work), DspOk);
    const int32_t want[3][3] = {{c.record, c.init, c.work}, {c.record1, c.init1, c.work1},
                                {c.record2, c.init2, c.work2}};
    const int32_t row = Level() >= 2 ? 2 : Level();
    EXPECT_EQ(record, want[row][0]) << c.order;
    EXPECT_EQ(init, want[row][1]) << c.order;
    EXPECT_EQ(work, want[row][2]) << c.order;
  }
  int32_t a, b, w;
  EXPECT_EQ(DspFFTGetSizeReal(31, 2, 0, &a, &b, &w), DspErrFftOrder);
  EXPECT_EQ(DspFFTGetSizeReal(5, 2, 0, nullptr, &b, &w), DspErrNullPtr);
  EXPECT_EQ(DspFFTGetSizeReal(5, 5, 0, &a, &b, &w), DspErrFftFlag);
}

TEST_P(FFTTest, HeaderFieldsByFlag) {
  struct Case {
    int32_t order, flag, forward, inverse;
    float scale;
  };
  const Case cases[] = {
      {14, 1, 1, 0, 1.0f / 16384}, {14, 2, 0, 1, 1.0f / 16384}, {14, 4, 1, 1, 1.0f / 128},
      {15, 4, 1, 1, static_cast<float>(1.0 / std::sqrt(32768.0))}, {14, 8, 0, 0, 0.0f}, {2, 2, 0, 1, 0.25f},
  };
  for (const Case& c : cases) {
    Record r(c.order, c.flag);
    ASSERT_EQ(r.Status(), DspOk);
    const DspFFTSpecReal* h = r.Get();
    EXPECT_EQ(h->kind, kDspFFTKindLive);
    EXPECT_EQ(h->order, c.order);
    EXPECT_EQ(h->scaleForward, c.forward);
    EXPECT_EQ(h->scaleInverse, c.inverse);
    EXPECT_EQ(dsptest::Bits(h->scale), dsptest::Bits(c.scale)) << c.order << " flag " << c.flag;
    EXPECT_EQ(h->ownsMemory, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 32, 0u);
  }
  Record small(3, 2);
  EXPECT_EQ(small.Get()->workSize, 0);
  EXPECT_EQ(small.Get()->bitReverse, nullptr);
  EXPECT_EQ(small.Get()->twiddles, nullptr);
  Record big(14, 2);
  const int32_t expected = Level() == 0 ? 1024 : Level() == 1 ? 2048 : 65536;
  EXPECT_EQ(big.Get()->workSize, expected);
  int32_t bytes = 0;
  EXPECT_EQ(DspFFTGetBufSize(big.Get(), &bytes), DspOk);
  EXPECT_EQ(bytes, expected + 32);
  Record ten(10, 2);
  EXPECT_EQ(DspFFTGetBufSize(ten.Get(), &bytes), DspOk);
  EXPECT_EQ(bytes, Level() == 0 ? 0 : 4096 + 32);
}

TEST_P(FFTTest, BareRecordInCallerMemory) {
  int32_t recordBytes = 0, initBytes = 0, workBytes = 0;
  ASSERT_EQ(DspFFTGetSizeReal(12, 2, 0, &recordBytes, &initBytes, &workBytes), DspOk);
  void* memory = DspMalloc(recordBytes);
  void* init = DspMalloc(initBytes);
  DspFFTSpecReal* record = nullptr;
  EXPECT_EQ(DspFFTInitReal(&record, 12, 2, 0, memory, nullptr), DspErrNullPtr);  // order > 10 needs scratch
  EXPECT_EQ(DspFFTInitReal(&record, 12, 7, 0, memory, init), DspErrFftFlag);
  EXPECT_EQ(static_cast<DspFFTSpecReal*>(memory)->kind, 0);
  ASSERT_EQ(DspFFTInitReal(&record, 12, 2, 0, memory, init), DspOk);
  EXPECT_EQ(record->ownsMemory, 0);
  // A bare record transforms like an allocated one.
  const std::vector<float> x = SignalFor(12);
  std::vector<float> bare(x.size()), owned(x.size());
  ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), bare.data(), record, nullptr), DspOk);
  Record r(12, 2);
  ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), owned.data(), r.Get(), nullptr), DspOk);
  EXPECT_EQ(bare, owned);
  // Freed once: its kind is cleared and the memory stays the caller's.
  EXPECT_EQ(DspFFTFree(record), DspOk);
  EXPECT_EQ(record->kind, 0);
  EXPECT_EQ(DspFFTFree(record), DspErrWrongRecord);
  EXPECT_EQ(DspFFTForwardRealToPacked(nullptr, nullptr, record, nullptr), DspErrWrongRecord);
  EXPECT_EQ(DspFFTInversePackedToReal(nullptr, nullptr, record, nullptr), DspErrWrongRecord);
  EXPECT_EQ(DspFFTGetBufSize(record, &workBytes), DspErrWrongRecord);
  DspFree(init);
  DspFree(memory);
}

// Every table lies inside the record block and starts on a 32-byte boundary.
TEST_P(FFTTest, TablesFitTheRecordBlock) {
  for (int32_t order = 4; order <= 24; ++order) {
    int32_t recordBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ(DspFFTGetSizeReal(order, 2, 0, &recordBytes, &initBytes, &workBytes), DspOk);
    Record r(order, 2);
    ASSERT_EQ(r.Status(), DspOk) << order;
    const DspFFTSpecReal* h = r.Get();
    const char* end = reinterpret_cast<const char*>(h->splitInverse + (size_t{1} << order) / 2);
    EXPECT_LE(end, reinterpret_cast<const char*>(h) + recordBytes) << order;
    EXPECT_EQ(reinterpret_cast<const void*>(h->bitReverse), reinterpret_cast<const void*>(h + 1));
    for (const float* table : {h->twiddles, h->splitForward, h->splitInverse}) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 32, 0u) << order;
      EXPECT_GT(reinterpret_cast<const char*>(table), reinterpret_cast<const char*>(h->bitReverse));
    }
    EXPECT_EQ(h->workSize + 32, workBytes > 0 ? workBytes : 32) << order;
  }
}

TEST_P(FFTTest, HintChangesNothing) {
  const std::vector<float> x = SignalFor(11);
  std::vector<float> a(x.size()), b(x.size());
  DspFFTSpecReal* r0 = nullptr;
  DspFFTSpecReal* r1 = nullptr;
  ASSERT_EQ(DspFFTInitAllocReal(&r0, 11, 2, 0), DspOk);
  ASSERT_EQ(DspFFTInitAllocReal(&r1, 11, 2, 12345), DspOk);
  EXPECT_EQ(r1->hint, 12345);
  ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), a.data(), r0, nullptr), DspOk);
  ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), b.data(), r1, nullptr), DspOk);
  EXPECT_EQ(a, b);
  DspFFTFree(r0);
  DspFFTFree(r1);
}

TEST_P(FFTTest, TransformChecksComeBeforeAnyWrite) {
  Record r(5, 2);
  std::vector<float> x(32, 1.0f), y(32, 7.0f);
  EXPECT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), nullptr, nullptr), DspErrNullPtr);
  EXPECT_EQ(DspFFTForwardRealToPacked(nullptr, y.data(), r.Get(), nullptr), DspErrNullPtr);
  EXPECT_EQ(DspFFTForwardRealToPacked(x.data(), nullptr, r.Get(), nullptr), DspErrNullPtr);
  EXPECT_EQ(DspFFTInversePackedToReal(x.data(), y.data(), nullptr, nullptr), DspErrNullPtr);
  EXPECT_EQ(DspFFTInversePackedToReal(nullptr, y.data(), r.Get(), nullptr), DspErrNullPtr);
  EXPECT_EQ(DspFFTInversePackedToReal(x.data(), nullptr, r.Get(), nullptr), DspErrNullPtr);
  for (float v : y) EXPECT_EQ(v, 7.0f);
  // A record that is not live is refused before the arrays are looked at.
  DspFFTSpecReal dead = *r.Get();
  dead.kind = 0;
  EXPECT_EQ(DspFFTForwardRealToPacked(nullptr, nullptr, &dead, nullptr), DspErrWrongRecord);
  EXPECT_EQ(DspFFTInversePackedToReal(nullptr, nullptr, &dead, nullptr), DspErrWrongRecord);
}

// Every order up to 22 against numpy, every level: the orders cover each
// level's fused, separate and large-order paths, the blocked form of the
// plain and SSE levels (orders 12, 13, 22) and the first decompositions.
TEST_P(FFTTest, ForwardMatchesNumpyAtEveryOrder) {
  const NumpyReference& reference = NumpyReference::Get();
  ASSERT_TRUE(reference.Available()) << "python3 with numpy (in scripts/packages.txt) did not run";
  for (int32_t order = 0; order <= kMaxTestedOrder; ++order) {
    const std::vector<float> x = SignalFor(order);
    Record r(order, 8);
    ASSERT_EQ(r.Status(), DspOk) << order;
    std::vector<float> packed(x.size());
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), packed.data(), r.Get(), nullptr), DspOk) << order;
    const Error e = Compare(packed, reference.Packed(order));
    EXPECT_LT(e.rms, 4e-7) << "order " << order;
    EXPECT_LT(e.worst, 3e-6) << "order " << order;
  }
}

// The inverse of numpy's spectrum (rounded to floats) gives back the input,
// scaled by 1/N with flag 2.
TEST_P(FFTTest, InverseOfNumpySpectrumAtEveryOrder) {
  const NumpyReference& reference = NumpyReference::Get();
  ASSERT_TRUE(reference.Available()) << "python3 with numpy (in scripts/packages.txt) did not run";
  for (int32_t order = 0; order <= kMaxTestedOrder; ++order) {
    const std::vector<float> x = SignalFor(order);
    const std::vector<double>& spectrum = reference.Packed(order);
    std::vector<float> in(spectrum.begin(), spectrum.end()), out(x.size());
    Record r(order, 2);
    ASSERT_EQ(DspFFTInversePackedToReal(in.data(), out.data(), r.Get(), nullptr), DspOk) << order;
    const Error e = Compare(out, x);
    EXPECT_LT(e.rms, 4e-7) << "order " << order;
    EXPECT_LT(e.worst, 3e-6) << "order " << order;
  }
}

TEST_P(FFTTest, RoundTripWithEveryFlag) {
  for (int32_t order : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 16, 17, 18, 19}) {
    const std::vector<float> x = SignalFor(order);
    const double n = std::ldexp(1.0, order);
    // Product of the two scalings for flags 1, 2, 4, 8.
    const std::pair<int32_t, double> flags[] = {{1, 1.0}, {2, 1.0}, {4, 1.0}, {8, n}};
    for (const auto& [flag, gain] : flags) {
      Record r(order, flag);
      std::vector<float> spectrum(x.size()), back(x.size());
      ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), spectrum.data(), r.Get(), nullptr), DspOk);
      ASSERT_EQ(DspFFTInversePackedToReal(spectrum.data(), back.data(), r.Get(), nullptr), DspOk);
      std::vector<double> want(x.begin(), x.end());
      for (double& v : want) v *= gain;
      const Error e = Compare(back, want);
      EXPECT_LT(e.rms, 5e-7) << "order " << order << " flag " << flag;
    }
  }
}

TEST_P(FFTTest, PackedLayoutOfKnownSignals) {
  {
    Record r(2, 2);
    const float x[4] = {1, 2, 3, 4};
    float y[4];
    ASSERT_EQ(DspFFTForwardRealToPacked(x, y, r.Get(), nullptr), DspOk);
    EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{10, -2, 2, -2}));
  }
  {
    Record r0(0, 1), r1(1, 8);
    const float x[2] = {3, 5};
    float y[2];
    ASSERT_EQ(DspFFTForwardRealToPacked(x, y, r0.Get(), nullptr), DspOk);
    EXPECT_EQ(y[0], 3.0f);
    ASSERT_EQ(DspFFTForwardRealToPacked(x, y, r1.Get(), nullptr), DspOk);
    EXPECT_EQ(y[0], 8.0f);
    EXPECT_EQ(y[1], -2.0f);
  }
  for (int32_t order : {3, 4, 6, 11, 14, 17, 19}) {
    const int32_t n = 1 << order;
    Record r(order, 2), scaled(order, 1);
    std::vector<float> x(n, 0.0f), y(n);
    // A unit impulse: every bin 1.
    x[0] = 1;
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), r.Get(), nullptr), DspOk);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[n - 1], 1.0f);
    for (int32_t k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(y[2 * k - 1], 1.0, 1e-6) << order << " bin " << k;
      EXPECT_NEAR(y[2 * k], 0.0, 1e-6) << order << " bin " << k;
    }
    // A constant: N c at DC (flag 2), c with flag 1.
    std::fill(x.begin(), x.end(), 0.5f);
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), r.Get(), nullptr), DspOk);
    EXPECT_NEAR(y[0], 0.5 * n, 1e-6 * n);
    for (int32_t i = 1; i < n; ++i) ASSERT_NEAR(y[i], 0.0, 1e-5 * n) << order << " " << i;
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), scaled.Get(), nullptr), DspOk);
    EXPECT_NEAR(y[0], 0.5, 1e-6);
    // Alternating +1, -1: N at the Nyquist place.
    for (int32_t i = 0; i < n; ++i) x[i] = (i & 1) ? -1.0f : 1.0f;
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), r.Get(), nullptr), DspOk);
    EXPECT_NEAR(y[n - 1], n, 1e-6 * n);
    EXPECT_NEAR(y[0], 0.0, 1e-6 * n);
    // cos and sin of bin m: N/2 at Re X(m), -N/2 at Im X(m).
    const int32_t m = n / 8 + 1;
    for (int32_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::cos(2 * M_PI * i * m / n));
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), r.Get(), nullptr), DspOk);
    EXPECT_NEAR(y[2 * m - 1], n / 2.0, 1e-5 * n);
    EXPECT_NEAR(y[2 * m], 0.0, 1e-5 * n);
    for (int32_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(2 * M_PI * i * m / n));
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), r.Get(), nullptr), DspOk);
    EXPECT_NEAR(y[2 * m], -n / 2.0, 1e-5 * n);
    EXPECT_NEAR(y[2 * m - 1], 0.0, 1e-5 * n);
  }
}

TEST_P(FFTTest, SmallInverseKernels) {
  {
    Record r(0, 2);
    const float x = 3;
    float y = 0;
    ASSERT_EQ(DspFFTInversePackedToReal(&x, &y, r.Get(), nullptr), DspOk);
    EXPECT_EQ(y, 3.0f);
  }
  {
    Record r(1, 2);
    const float x[2] = {3, 1};
    float y[2];
    ASSERT_EQ(DspFFTInversePackedToReal(x, y, r.Get(), nullptr), DspOk);
    EXPECT_EQ(y[0], 2.0f);
    EXPECT_EQ(y[1], 1.0f);
  }
  {
    Record r(3, 2);
    float x[8] = {8, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(DspFFTInversePackedToReal(x, x, r.Get(), nullptr), DspOk);  // in place
    for (float v : x) EXPECT_EQ(v, 1.0f);
  }
  // Only the Nyquist term: the alternating sequence (unscaled); only X0: ones.
  for (int32_t order : {2, 3, 4, 8, 12}) {
    const int32_t n = 1 << order;
    Record r(order, 8);
    std::vector<float> x(n, 0.0f), y(n);
    x[n - 1] = 1;
    ASSERT_EQ(DspFFTInversePackedToReal(x.data(), y.data(), r.Get(), nullptr), DspOk);
    for (int32_t t = 0; t < n; ++t) EXPECT_NEAR(y[t], (t & 1) ? -1.0 : 1.0, 1e-5) << order << " " << t;
    std::fill(x.begin(), x.end(), 0.0f);
    x[0] = 1;
    ASSERT_EQ(DspFFTInversePackedToReal(x.data(), y.data(), r.Get(), nullptr), DspOk);
    for (int32_t t = 0; t < n; ++t) EXPECT_NEAR(y[t], 1.0, 1e-5) << order << " " << t;
  }
}

// In place, out of place, unaligned arrays, a caller's (unaligned) work
// buffer and none: all the same values, on every path.
TEST_P(FFTTest, PlacementAndWorkBufferDoNotChangeResults) {
  for (int32_t order = 3; order <= 20; ++order) {
    const int32_t n = 1 << order;
    const std::vector<float> x = SignalFor(order);
    Record r(order, 4);
    std::vector<float> reference(n);
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), reference.data(), r.Get(), nullptr), DspOk);
    std::vector<float> inPlace(x);
    ASSERT_EQ(DspFFTForwardRealToPacked(inPlace.data(), inPlace.data(), r.Get(), nullptr), DspOk);
    EXPECT_EQ(inPlace, reference) << order;
    std::vector<float> shifted(n + 3);
    std::copy(x.begin(), x.end(), shifted.begin() + 1);
    std::vector<float> shiftedOut(n + 3);
    int32_t bytes = 0;
    ASSERT_EQ(DspFFTGetBufSize(r.Get(), &bytes), DspOk);
    std::vector<unsigned char> work(static_cast<size_t>(bytes) + 8);
    ASSERT_EQ(DspFFTForwardRealToPacked(shifted.data() + 1, shiftedOut.data() + 2, r.Get(), work.data() + 4), DspOk);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), shiftedOut.begin() + 2)) << order;
    // Out of place without a work buffer the passes run in dst itself, here
    // off a 16-byte boundary (the passes take another load path there).
    std::vector<float> unalignedOut(n + 3);
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), unalignedOut.data() + 1, r.Get(), nullptr), DspOk);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), unalignedOut.begin() + 1)) << order;
    // The inverse likewise.
    std::vector<float> back(n);
    ASSERT_EQ(DspFFTInversePackedToReal(reference.data(), back.data(), r.Get(), nullptr), DspOk);
    std::vector<float> backInPlace(reference);
    ASSERT_EQ(DspFFTInversePackedToReal(backInPlace.data(), backInPlace.data(), r.Get(), work.data() + 4), DspOk);
    EXPECT_EQ(backInPlace, back) << order;
  }
}

// The deepest decompositions that fit a test: rows decomposed once more at
// the plain and SSE levels (order 24) and at the SSE2 level (order 25).
// Chosen bins against a direct DFT in long double, and the round trip.
TEST_P(FFTTest, DeepDecompositionsAtTheLargestTestedOrders) {
  // Levels 3 to 5 decompose their rows again only from orders 26 and 27.
  if (Level() > 2) GTEST_SKIP() << "no second decomposition level below order 26";
  const std::vector<int32_t> orders = {Level() == 2 ? 25 : 24};
  for (int32_t order : orders) {
    const int64_t n = int64_t{1} << order;
    const std::vector<float> x = dsptest::RandomFloats(static_cast<size_t>(n), -1, 1, 77u);
    Record r(order, 2);
    ASSERT_EQ(r.Status(), DspOk) << order;
    std::vector<float> spectrum(static_cast<size_t>(n));
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), spectrum.data(), r.Get(), nullptr), DspOk);
    const double rms = std::sqrt(n / 3.0);  // of the bins of uniform noise in [-1, 1)
    for (int64_t bin : {int64_t{3}, n / 4 + 5, n / 2 - 1, int64_t{12345}}) {
      long double re = 0, im = 0;
      dsptest::DftBin(x, bin, re, im);
      EXPECT_NEAR(spectrum[2 * bin - 1], static_cast<double>(re), 3e-6 * rms) << order << " bin " << bin;
      EXPECT_NEAR(spectrum[2 * bin], static_cast<double>(im), 3e-6 * rms) << order << " bin " << bin;
    }
    std::vector<float> back(static_cast<size_t>(n));
    ASSERT_EQ(DspFFTInversePackedToReal(spectrum.data(), back.data(), r.Get(), nullptr), DspOk);
    EXPECT_LT(Compare(back, x).rms, 5e-7) << order;
  }
}

// A level's record read by the transforms of that level: results of the
// levels agree to within single-precision rounding.
TEST(FFTLevels, LevelsAgreeOnTheSameInput) {
  const std::vector<float> x = SignalFor(15);
  std::vector<std::vector<float>> spectra;
  for (int32_t level = 0; level <= DspMachineLevel(); ++level) {
    const int32_t previous = DspForceVariantIndex(level);
    Record r(15, 2);
    std::vector<float> y(x.size());
    EXPECT_EQ(DspFFTForwardRealToPacked(x.data(), y.data(), r.Get(), nullptr), DspOk);
    spectra.push_back(std::move(y));
    DspForceVariantIndex(previous);
  }
  for (size_t level = 1; level < spectra.size(); ++level) {
    EXPECT_LT(Compare(spectra[level], spectra[0]).rms, 1e-6) << level;
  }
}

DSP_INSTANTIATE_LEVELS(FFTTest);

}  // namespace
