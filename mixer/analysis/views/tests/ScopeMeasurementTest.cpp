// The oscilloscope's ruler readout: its parts for known distances, and
// rulers at the same place, which have no frequency and ask for no note.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixer/analysis/views/ScopeMeasurement.h"

namespace {

TEST(ScopeMeasurementTest, ReadoutsOfKnownDistances) {
  std::vector<double> asked;
  const NoteNamer namer = [&](double pitch) {
    asked.push_back(pitch);
    return std::string("N");
  };
  struct Case {
    double a, b, rate;
    const char* text;
  };
  for (const Case c : {
           // 22.05 Hz lies below 27.5 Hz: no note is asked for.
           Case{-1000, 1000, 44100, "delta= 45.35ms, 2000 samples, 22.0 Hz"},
           Case{0, 441, 44100, "delta= 10.00ms, 441 samples, 100.0 Hz, N"},
           Case{44100, 0, 44100, "delta= 1.00s, 44100 samples, 1.0 Hz, 60.00 bpm"},
           Case{0, 24, 48000, "delta= 500.00us, 24 samples, 2.00 kHz, N"},
           // A rate of 0 counts as 44100 Hz.
           Case{0, 441, 0, "delta= 10.00ms, 441 samples, 100.0 Hz, N"},
           // Same place: only the time and the count.
           Case{500, 500, 44100, "delta= 0.00s, 0 samples"},
       })
    EXPECT_EQ(ScopeMeasurementText(c.a, c.b, c.rate, namer), c.text) << c.a << " " << c.b;
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NEAR(asked[0], 12 * std::log2(100 / 27.5), 1e-4);
  EXPECT_NEAR(asked[1], 12 * std::log2(2000 / 27.5), 1e-4);
  EXPECT_EQ(ScopeMeasurementText(0, 441, 44100, nullptr), "delta= 10.00ms, 441 samples, 100.0 Hz");
}

TEST(ScopeMeasurementTest, PartsOnTheirOwn) {
  EXPECT_EQ(FormatScopeSampleCount(-2.7), "-2");
  EXPECT_EQ(FormatScopeSampleCount(std::nan("")), "");
  EXPECT_EQ(FormatScopeSeconds(0.0000025), "2.50us");
  EXPECT_EQ(FormatScopeSeconds(3e-9), "3.00ns");
  EXPECT_EQ(FormatScopeSeconds(-0.5), "-500.00ms");
  EXPECT_EQ(FormatScopeFrequency(0.001), "1.00 kHz");
  EXPECT_EQ(FormatScopeFrequency(0), "");
  EXPECT_EQ(FormatScopeFrequency(-1), "");
  EXPECT_EQ(FormatScopeBpm(0.01), "");  // 6000 bpm
  EXPECT_EQ(FormatScopeBpm(0), "");
  EXPECT_EQ(FormatScopeBpm(60), "1.00 bpm");
}

}  // namespace
