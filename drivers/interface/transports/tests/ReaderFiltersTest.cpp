// The reader's loop and phase filters and its input FIR against scipy and
// numpy on the same coefficients and samples.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/tests/TransportTestSupport.h"

namespace {

constexpr int kLength = 3000;

std::string SosScript(const FilterCoefficients* sections, int count, int32_t gain) {
  std::ostringstream s;
  s << "import numpy as np, scipy.signal as sg\n"
    << "secs = [";
  for (int i = 0; i < count; ++i) s << "(" << sections[i].d << "," << sections[i].e << "," << sections[i].h << "),";
  s << "]\n"
    << "sos = np.array([[1, b1 / 2**30, 1, 1, a1 / 2**30, a2 / 2**30] for a2, a1, b1 in secs])\n"
    << "g = " << gain << " / 2**30\n"
    << "print(max(max(abs(np.roots([1, r[4], r[5]]))) for r in sos))\n"
    << "x = np.zeros(" << kLength << "); x[0] = 1e8\n"
    << "for v in sg.sosfilt(sos, x * g): print(repr(v))\n"
    << "for v in sg.sosfilt(sos, np.full(" << kLength << ", 1e6) * g): print(repr(v))\n";
  return s.str();
}

TEST(ReaderFilters, LoopAndPhaseFiltersMatchScipy) {
  const struct {
    const char* name;
    const FilterCoefficients* sections;
    int count;
    int32_t gain;
  } filters[] = {{"loop", SMPTEReader::kLoopFilter, 2, SMPTEReader::kLoopGain},
                 {"phase", SMPTEReader::kPhaseFilter, 3, SMPTEReader::kPhaseGain}};
  for (const auto& f : filters) {
    SCOPED_TRACE(f.name);
    std::vector<double> reference;
    ASSERT_TRUE(transport_test::RunPython(SosScript(f.sections, f.count, f.gain), reference));
    ASSERT_EQ(reference.size(), 1u + 2 * kLength);
    // Stable: every pole inside the unit circle.
    EXPECT_LT(reference[0], 1.0);
    FilterCascade cascade;
    cascade.Construct(f.count, f.sections, f.gain);
    double worst = 0;
    for (int n = 0; n < kLength; ++n) {
      const double got = cascade.Process(n == 0 ? 100'000'000 : 0);
      worst = std::max(worst, std::fabs(got - reference[1 + n]));
    }
    cascade.Reset();
    for (int n = 0; n < kLength; ++n) {
      const double got = cascade.Process(1'000'000);
      worst = std::max(worst, std::fabs(got - reference[1 + kLength + n]));
    }
    // The output is truncated to whole units; the state keeps 24 fraction bits.
    EXPECT_LE(worst, 2.0);
    // Both filters pass a constant at unit gain (within 0.1 % after 3000
    // samples).
    EXPECT_NEAR(reference.back(), 1e6, 1000);
  }
}

TEST(ReaderFilters, InputFirEqualsNumpyConvolve) {
  std::mt19937 random(18);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<int16_t> samples(2000);
  for (int16_t& s : samples) s = static_cast<int16_t>(sample(random));
  SMPTEReader reader;
  ASSERT_TRUE(reader.SetCapacity(static_cast<uint32_t>(samples.size())));
  // The first 19 filter inputs are the zeroed kept samples.
  for (size_t i = 0; i < samples.size(); ++i) reader.PushSample(0, samples[i]);
  reader.ProcessSamples(nullptr, transport_test::SampleStep(48000));
  std::ostringstream script;
  script << "import numpy as np\ns = np.array([0] * 19 + [";
  for (int16_t s : samples) script << s << ",";
  script << "], dtype=np.int64)\ntaps = np.array([";
  for (int32_t c : SMPTEReader::kFir) script << c << ",";
  script << "], dtype=np.int64)\nfor v in np.convolve(s, taps[::-1], 'valid'): print(v)\n";
  std::vector<double> reference;
  ASSERT_TRUE(transport_test::RunPython(script.str(), reference));
  ASSERT_EQ(reference.size(), samples.size());
  ASSERT_EQ(reader.FillCount(), samples.size() + 19);
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(reader.Filtered()[i], static_cast<int32_t>(reference[i])) << i;
}

}  // namespace
