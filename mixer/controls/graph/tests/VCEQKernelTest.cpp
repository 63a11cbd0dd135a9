// The EQ response kernel: its display limit per rate, the identities (no
// band, 0 dB, order 0, a band above the limit), the Butterworth sections,
// and every band kind against an independent scipy model of the sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/controls/graph/VCEQKernel.h"
#include "mixer/controls/tests/NumpyReference.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Band {
  float hz = 1000;
  float gainDb = 0;
  float q = 1;
  int order = 2;
  int type = 5;
  bool on = false;
};

class Bands : public VCEQKernel::DataForUIBase {
 public:
  explicit Bands(float rate) : fRate(rate) {}
  int BandCount() override { return 7; }
  float Frequency(int b) override { return float(2 * kPi * fBands[b].hz / fRate); }
  float GainDb(int b) override { return fBands[b].gainDb; }
  float Q(int b) override { return fBands[b].q; }
  int Order(int b) override { return fBands[b].order; }
  int FilterType(int b) override { return fBands[b].type; }
  bool IsBandEnabled(int b) override { return fBands[b].on; }
  Band fBands[7];
  float fRate;
};

std::vector<float> LogFrequencies(int n, double lo, double hi) {
  std::vector<float> f(n);
  for (int i = 0; i < n; ++i) f[i] = float(lo * std::pow(hi / lo, double(i) / (n - 1)));
  return f;
}

std::vector<float> Response(VCEQKernel& kernel, Bands& bands, const std::vector<float>& f, uint32_t mask = 0x7F) {
  std::vector<float> out(f.size());
  kernel.ComputeResponse(bands, f.data(), out.data(), uint32_t(f.size()), mask);
  return out;
}

float At(VCEQKernel& kernel, Bands& bands, float hz, uint32_t mask = 0x7F) {
  float out = 0;
  kernel.ComputeResponse(bands, &hz, &out, 1, mask);
  return out;
}

TEST(VCEQKernel, DisplayLimitKeepsTheLeadingDigitOfHalfTheRate) {
  const struct {
    float rate, limit;
  } cases[] = {{32000, 10000}, {44100, 20000}, {48000, 20000}, {88200, 40000},
               {96000, 40000}, {176400, 80000}, {192000, 90000}};
  for (const auto& c : cases) EXPECT_EQ(VCEQKernel(c.rate).DisplayLimit(), c.limit) << c.rate;
}

TEST(VCEQKernel, NoBandsAndZeroDecibelBandsAreFlat) {
  VCEQKernel kernel(44100);
  Bands bands(44100);
  const auto f = LogFrequencies(64, 10, 22000);
  for (float v : Response(kernel, bands, f)) EXPECT_EQ(v, 0.0f);  // every band off
  for (Band& b : bands.fBands) b = Band{2000, 12, 1, 2, 5, true};
  for (float v : Response(kernel, bands, f, 0)) EXPECT_EQ(v, 0.0f);  // mask 0

  // A shelf or peak at exactly 0 dB is the identity whatever its Q.
  for (int type : {1, 2, 5, 6, 7, 8})
    for (float q : {0.01f, 1.0f, 3.0f, 3.01f}) {
      Bands flat(44100);
      flat.fBands[2] = Band{1000, 0, q, 2, type, true};
      for (float v : Response(kernel, flat, f)) ASSERT_EQ(v, 0.0f) << type << " q " << q;
    }
}

TEST(VCEQKernel, FiltersOfOrderZeroOrLessContributeNothing) {
  VCEQKernel kernel(44100);
  for (int order : {0, -1}) {
    Bands bands(44100);
    bands.fBands[0] = Band{1000, 0, 1, order, 4, true};
    bands.fBands[6] = Band{1000, 0, 1, order, 3, true};
    for (float v : Response(kernel, bands, LogFrequencies(32, 10, 20000))) EXPECT_EQ(v, 0.0f);
  }
}

TEST(VCEQKernel, BandsAboveTheDisplayLimitAreNotDrawn) {
  VCEQKernel kernel(44100);
  Bands bands(44100);
  bands.fBands[3] = Band{20000, 12, 1, 2, 5, true};
  EXPECT_NEAR(At(kernel, bands, 20000), 12.0f, 0.01f);
  // The limit is 20000 Hz x 1.00001 = 20000.2 Hz, in single precision.
  bands.fBands[3].hz = 20000.3f;
  EXPECT_EQ(At(kernel, bands, 20000), 0.0f);
}

TEST(VCEQKernel, ButterworthSections) {
  VCEQKernel kernel(48000);
  Bands bands(48000);
  // Order 1: 6 dB per octave far below the corner, -3 dB at it.
  bands.fBands[0] = Band{4000, 0, 1, 1, 4, true};
  EXPECT_NEAR(At(kernel, bands, 100) - At(kernel, bands, 50), 6.02f, 0.05f);
  EXPECT_NEAR(At(kernel, bands, 4000), -3.01f, 0.01f);
  // Order 3 and 4: -3 dB at the corner (the sections of the table).
  for (int order : {2, 3, 4, 5, 6}) {
    bands.fBands[0].order = order;
    EXPECT_NEAR(At(kernel, bands, 4000), -3.01f, 0.01f) << order;
    EXPECT_NEAR(At(kernel, bands, 100) - At(kernel, bands, 50), 6.02f * order, 0.05f * order) << order;
  }
  DirectForm2TransposeSOS<float> s;
  s.SetHighLowPass(false, 0.5f, 3, 0);
  float a1 = -2 * std::cos(0.5f) / (1 + std::sin(0.5f) * 0.5f);
  EXPECT_NEAR(s.a1, a1, 1e-6f);
  EXPECT_TRUE(s.IsStable());
}

TEST(VCEQKernel, PeakOfControlQ301HasTheNominalQ16) {
  // o = 2^(3.01 - 3.01) = 1: the nominal Q is clamped to 16. With law 7
  // (a constant 0.994) the effective Q at 1 kHz is 0.994 x 16 + 0.
  const float w0 = float(2 * kPi * 1000 / 44100);
  EXPECT_NEAR(PeakQ(7, w0, 2.0f, 16.0f), 0.99403502f * 16.0f, 1e-4f);
  VCEQKernel kernel(44100);
  Bands bands(44100);
  bands.fBands[3] = Band{1000, 12, 3.01f, 2, 7, true};
  double b0, b1, b2, a1, a2;
  VCEQKernel::DesignSection(bands, 3, 0, 2, &b0, &b1, &b2, &a1, &a2);
  // The bandwidth is w0 / (0.994 x 16): the lattice's k2 tells it back.
  const double bandwidth = w0 / (0.99403502 * 16);
  const double f = std::sqrt(1 / std::pow(10.0, 12 / 20.0)) * std::tan(bandwidth / 2);
  EXPECT_NEAR(a2, (1 - f) / (1 + f), 1e-6);
}

TEST(VCEQKernel, DeepCutsKeepAPositiveQAndAFiniteCurve) {
  // The first bandwidth law's polynomial turns negative for cuts deeper
  // than about -23 dB; the effective Q is floored instead.
  const float w0 = float(2 * kPi * 1000 / 44100);
  for (float db : {-24.0f, -30.0f, -48.0f, -96.0f}) {
    const float g = std::pow(10.0f, db / 20);
    EXPECT_GT(PeakQ(5, w0, g, 1.0f), 0.0f) << db;
  }
  VCEQKernel kernel(44100);
  Bands bands(44100);
  bands.fBands[2] = Band{1000, -40, 1, 2, 5, true};
  const auto f = LogFrequencies(256, 10, 20000);
  float lowest = 0;
  for (float v : Response(kernel, bands, f)) {
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_LE(v, 0.01f);  // a cut never boosts
    lowest = std::min(lowest, v);
  }
  EXPECT_LT(lowest, -30.0f);
}

TEST(VCEQKernel, SectionsProcessSamplesAsTheirResponseSays) {
  // A peaking lattice and its biquad form agree on a sinusoid at w0.
  AllPassLatticeSOS<float> lattice;
  lattice.SetPeak(0.3f, 4.0f, 0.2f);
  EXPECT_TRUE(lattice.IsStable());
  float state[2] = {0, 0};
  double peakOut = 0;
  for (int n = 0; n < 20000; ++n) {
    const float y = lattice.Process(std::sin(0.3f * n), state);
    if (n > 15000) peakOut = std::max(peakOut, std::fabs(double(y)));
  }
  EXPECT_NEAR(peakOut, 4.0, 0.02);
  DirectForm2TransposeSOS<float> unstable;
  unstable.a1 = 0, unstable.a2 = 1.0f;
  EXPECT_FALSE(unstable.IsStable());
}

// --- the scipy anchor

struct Case {
  int type;
  float hz, gainDb, q;
  int order;
};

std::string FloatList(const std::vector<float>& v) {
  std::ostringstream out;
  out.precision(9);
  out << "[";
  for (float x : v) out << x << ",";
  out << "]";
  return out.str();
}

void CompareWithScipy(float rate, const std::vector<Case>& cases, bool butter = false) {
  const auto f = LogFrequencies(584, 10, std::min(22050.0, rate * 0.5 * 0.98));
  std::ostringstream script;
  script << "exec(open('" << ZARN_EQ_REFERENCE << "').read())\n";
  script << "freqs = " << FloatList(f) << "\n";
  script << "for c in " << "[";
  for (const Case& c : cases) script << "(" << c.type << "," << c.hz << "," << c.gainDb << "," << c.q << "," << c.order << "),";
  script << "]:\n";
  if (butter)
    script << "    print(' '.join('%.6f' % v for v in butter_response(c[0], c[4], c[1], " << rate << ", freqs)))\n";
  else
    script << "    print(' '.join('%.6f' % v for v in response(c[0], c[1], c[2], c[3], c[4], " << rate << ", freqs)))\n";
  std::vector<double> want;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), want)) << "python3-scipy must run the reference";
  ASSERT_EQ(want.size(), cases.size() * f.size());
  VCEQKernel kernel(rate);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Bands bands(rate);
    const int band = c.type == 4 ? 0 : c.type == 3 ? 6 : 3;
    bands.fBands[band] = Band{c.hz, c.gainDb, c.q, c.order, c.type, true};
    const auto got = Response(kernel, bands, f);
    int compared = 0;
    for (size_t k = 0; k < f.size(); ++k) {
      const double w = want[i * f.size() + k];
      if (w <= -60) continue;
      ++compared;
      ASSERT_NEAR(got[k], w, 0.01) << "rate " << rate << " type " << c.type << " " << c.hz << " Hz " << c.gainDb
                                   << " dB q " << c.q << " order " << c.order << " at " << f[k] << " Hz";
    }
    EXPECT_GT(compared, 100);
  }
}

std::vector<Case> ShelfAndPeakCases() {
  std::vector<Case> cases;
  for (int type : {1, 2})
    for (float q : {0.01f, 1.5f, 3.0f})  // slope -0.25, 0.12, 0.5
      for (float g : {-15.0f, 9.0f}) cases.push_back(Case{type, type == 1 ? 200.0f : 6000.0f, g, q, 2});
  for (int type : {5, 6, 7, 8})
    for (float g : {-20.0f, -6.0f, 6.0f, 20.0f})
      for (float q : {0.01f, 1.0f, 3.0f}) cases.push_back(Case{type, 1500.0f, g, q, 2});
  return cases;
}

std::vector<Case> PassCases() {
  std::vector<Case> cases;
  for (int type : {3, 4})
    for (int order = 1; order <= 6; ++order) cases.push_back(Case{type, type == 4 ? 120.0f : 9000.0f, 0, 1, order});
  return cases;
}

class VCEQKernelScipy : public ::testing::TestWithParam<float> {};

TEST_P(VCEQKernelScipy, ShelvesAndPeaksMatchTheReferenceSections) { CompareWithScipy(GetParam(), ShelfAndPeakCases(), false); }

TEST_P(VCEQKernelScipy, PassBandsMatchTheReferenceAndScipysButterworth) {
  CompareWithScipy(GetParam(), PassCases(), false);
  // The reference's sections are scipy's own Butterworth design.
  std::ostringstream script;
  script << "exec(open('" << ZARN_EQ_REFERENCE << "').read())\n";
  script << "freqs = np.geomspace(10, " << GetParam() * 0.49 << ", 584)\n";
  for (const Case& c : PassCases())
    script << "print(butter_matches_model(" << c.type << "," << c.order << "," << c.hz << "," << GetParam()
           << ", freqs, -60))\n";
  std::vector<double> differences;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), differences));
  ASSERT_EQ(differences.size(), PassCases().size());
  for (double d : differences) EXPECT_LT(d, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, VCEQKernelScipy, ::testing::Values(44100.0f, 96000.0f, 192000.0f));

TEST(VCEQKernel, PeakingBandHasItsGainAtItsFrequency) {
  VCEQKernel kernel(96000);
  for (int type : {5, 6, 7, 8})
    for (float g : {-20.0f, -6.0f, 6.0f, 20.0f})
      for (float q : {0.01f, 1.0f, 3.0f}) {
        Bands bands(96000);
        bands.fBands[3] = Band{1500, g, q, 2, type, true};
        EXPECT_NEAR(At(kernel, bands, 1500), g, 0.01f) << type << " " << g << " " << q;
      }
}

}  // namespace
