// The pitch detector and tuner kernel: coefficients against scipy, the
// tracker's lock rules on constructed edge trains, and whole tones through
// the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "mixer/analysis/PitchDetector.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/tests/AnalysisTestSupport.h"

namespace analysis {
namespace {

using analysis_test::RunReference;

TEST(PitchDetectorTest, CoefficientsMatchScipyDesigns) {
  for (const double fs : {44100.0, 48000.0, 96000.0}) {
    PitchDetector d;
    d.Init(fs);
    std::ostringstream script;
    script.precision(17);
    script << "fs = " << fs << "\n"
           << "from scipy.signal import bilinear\n"
           << "pi = np.pi\n"
           << "r = []\n"
           << "b, a = bilinear([1, 0], [1, 16 * pi], fs)\n"
           << "r += [b[0], a[1]]\n"
           << "w0 = 2 * pi * 128\n"
           << "K = w0 / np.tan(w0 / (2 * fs))\n"
           << "b, a = bilinear([w0 * w0], [1, 2 * w0, w0 * w0], K / 2)\n"
           << "r += [b[0], b[1], a[1], a[2]]\n"
           << "def cook(w, f, high):\n"
           << "    q = 1 / (2 * f)\n"
           << "    W = 2 * fs * np.tan(w / 2)\n"
           << "    num = [1, 0, 0] if high else [W * W]\n"
           << "    return bilinear(num, [1, W / q, W * W], fs)\n"
           << "w1 = 2 * pi * 14.8651 / fs\n"
           << "w2 = 2 * pi * 9133.11 / fs\n"
           << "for w, f, high in ((w1, np.float32(np.sqrt(0.5)), True), (w2, np.float32(np.sin(pi / 8)), False),"
              " (w1, np.float32(np.cos(pi / 8)), True), (w2, np.float32(np.cos(pi / 8)), False)):\n"
           << "    b, a = cook(w, float(f), high)\n"
           << "    r += [b[0], b[1], b[2], a[1], a[2]]\n"
           << "b, a = bilinear([14 * pi], [1, 14 * pi], fs)\n"
           << "r += [b[0], a[1]]\n"
           << "b, a = bilinear([1, 0], [1, 14 * pi], fs)\n"
           << "r += [b[0]]\n"
           << "w = 28 * pi\n"
           << "K = w / np.tan(w / (2 * fs))\n"
           << "b, a = bilinear([1, 0], [1, w], K / 2)\n"
           << "r += [b[0], a[1]]\n"
           << "b, a = bilinear([w], [1, w], K / 2)\n"
           << "r += [b[0]]\n"
           << "out(r)\n";
    std::vector<double> want;
    ASSERT_TRUE(RunReference(script.str(), {}, want)) << "python3 with numpy and scipy (in scripts/packages.txt) did not run";
    ASSERT_EQ(want.size(), 2u + 4 + 20 + 3 + 3);
    std::vector<double> ours = {d.hpGain, d.hpFeedback, d.fadeB0, d.fadeB1, d.fadeA1, d.fadeA2};
    for (int s = 0; s < 4; ++s) {
      for (double v : {d.bandPass.b0[s], d.bandPass.b1[s], d.bandPass.b2[s], d.bandPass.a1[s], d.bandPass.a2[s]})
        ours.push_back(v);
    }
    for (double v : {d.tiltLpGain, d.tiltFeedback, d.tiltHpGain, d.comparator.hpGain, d.comparator.feedback,
                     d.comparator.envGain})
      ours.push_back(v);
    ASSERT_EQ(ours.size(), want.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], want[i], 1e-12) << "coefficient " << i << " at " << fs;
    // The gate: b = 1 / (fs / 16 + 1), a time constant of 1/32 s.
    EXPECT_DOUBLE_EQ(d.gateB, 1.0 / (2 * fs * 0.03125 + 1));
    EXPECT_DOUBLE_EQ(d.gateHold, 1 - d.gateB);
    EXPECT_DOUBLE_EQ(d.comparator.threshold, (3 - std::sqrt(5.0)) / 2);
    EXPECT_DOUBLE_EQ(d.tracker.b0, 0.08966060458566984);
    EXPECT_NEAR(d.tracker.b0 * 2 / (1 + d.tracker.a1), 1.0, 1e-15) << "unit gain at zero frequency";
  }
}

// Feeds the tracker an edge train: one rising edge after each interval.
void Edges(const PitchDetector& d, PitchDetectorState& s, const std::vector<uint32_t>& intervals) {
  for (uint32_t interval : intervals) {
    std::vector<double> block(interval, 0.0);
    block[interval - 1] = 1.0;
    d.tracker.Process(block.data(), interval, s);
  }
}

TEST(PitchDetectorTest, TrackerLocksHalvesAMissedEdgeLosesAndSearchesAgain) {
  PitchDetector d;
  d.Init(44100);
  PitchDetectorState s;
  s.Init();
  Edges(d, s, {1});  // an edge on the first sample: interval 0, not counted
  Edges(d, s, {100, 100, 100, 100});
  EXPECT_EQ(s.mode, 0) << "four intervals are not enough";
  Edges(d, s, {100});
  EXPECT_EQ(s.mode, 1);
  EXPECT_DOUBLE_EQ(s.period, 100.0);
  Edges(d, s, {200});  // one missed edge
  EXPECT_EQ(s.mode, 1);
  EXPECT_NEAR(s.period, 100.0, 1e-9);
  Edges(d, s, {37});
  EXPECT_EQ(s.mode, 4);
  // Intervals that fit no mode: sums of 80 or 123 are far from 100.
  for (int i = 0; i < 15; ++i) Edges(d, s, {i % 2 ? 37u : 43u});
  EXPECT_EQ(s.mode, 4);
  EXPECT_NE(s.period, 0.0);
  Edges(d, s, {37});
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.period, 0.0);
}

TEST(PitchDetectorTest, TwoUnequalEdgesPerPeriodLockOnPairs) {
  PitchDetector d;
  d.Init(48000);
  PitchDetectorState s;
  s.Init();
  Edges(d, s, {1, 70, 30, 70, 30, 70});
  EXPECT_EQ(s.mode, 2);
  EXPECT_DOUBLE_EQ(s.period, 100.0);
  Edges(d, s, {30});
  EXPECT_EQ(s.mode, 2);
  EXPECT_NEAR(s.period, 100.0, 1e-9);
  PitchDetectorState t;
  t.Init();
  Edges(d, t, {1, 20, 50, 30, 20, 50});
  EXPECT_EQ(t.mode, 3);
  EXPECT_DOUBLE_EQ(t.period, 100.0);
}

TEST(PitchDetectorTest, SamplesWithoutAnEdgeClearTheTrackerAtAnyRate) {
  for (const double fs : {44100.0, 192000.0}) {
    PitchDetector d;
    d.Init(fs);
    PitchDetectorState s;
    s.Init();
    Edges(d, s, {1, 100, 100, 100, 100, 100});
    ASSERT_EQ(s.mode, 1);
    std::vector<double> quiet(22049, 0.0);
    d.tracker.Process(quiet.data(), 22049, s);
    EXPECT_EQ(s.mode, 1) << "22049 samples without an edge";
    d.tracker.Process(quiet.data(), 1, s);
    EXPECT_EQ(s.mode, 0);
    EXPECT_FALSE(s.hasData);
    EXPECT_EQ(s.period, 0.0);
    EXPECT_EQ(s.sampleCounter, 0u);
  }
}

TEST(PitchDetectorTest, SpreadStaysWithinOneToSixteen) {
  EXPECT_EQ(PitchSpread(0.0, 100.0), 1.0);
  EXPECT_EQ(PitchSpread(1e-6, 100.0), 1.0);
  EXPECT_EQ(PitchSpread(1e12, 100.0), 16.0);
  EXPECT_NEAR(PitchSpread(1.0, 100.0), std::log(17.312340490667561), 1e-12);
  EXPECT_EQ(PitchSpread(1.0, 0.0), 16.0);
}

// A tone through a 64-frame-chunk stereo kernel; answers the cents of the
// period read at the end against the tone's frequency.
struct ToneResult {
  bool locked;
  int32_t mode;
  double cents;          // of the last reading
  double averageCents;   // of the readings over the last half second
  uint32_t edgesBeforeLock;
};

ToneResult RunTone(float fs, double frequency, double seconds, double secondHarmonic = 0.0, bool sawtooth = false) {
  StereoKernel kernel(fs);
  const uint32_t total = static_cast<uint32_t>(seconds * fs);
  std::vector<float> left(total), right(total, 0.0f);
  for (uint32_t i = 0; i < total; ++i) {
    const double phase = frequency * i / fs;
    double v;
    if (sawtooth) {
      v = 2.0 * (phase - std::floor(phase)) - 1.0;
    } else {
      v = std::sin(2 * M_PI * phase) + secondHarmonic * std::sin(4 * M_PI * phase + 0.7);
    }
    left[i] = static_cast<float>(0.4 * v);
  }
  const float* channels[2] = {left.data(), right.data()};
  ToneResult r{false, 0, 0, 0, 0};
  double periodSum = 0;
  uint32_t readings = 0;
  uint32_t lastEdge = 0;
  uint32_t edges = 0;
  bool locked = false;
  // Chunks of 8 frames: never two edges in one chunk up to 4 kHz.
  for (uint32_t offset = 0; offset + 8 <= total; offset += 8) {
    kernel.Process(channels, 8, offset, nullptr);
    if (kernel.state.lastEdge != lastEdge) {
      lastEdge = kernel.state.lastEdge;
      ++edges;
    }
    if (!locked && kernel.state.mode >= 1 && kernel.state.mode <= 3) {
      locked = true;
      r.edgesBeforeLock = edges;
    }
    if (offset >= total - static_cast<uint32_t>(fs / 2)) {
      periodSum += kernel.GetPeriod();
      ++readings;
    }
  }
  r.averageCents = 1200.0 * std::log2((fs / (periodSum / readings)) / frequency);
  r.locked = kernel.HasPitch();
  r.mode = kernel.state.mode;
  r.cents = 1200.0 * std::log2((fs / kernel.GetPeriod()) / frequency);
  return r;
}

TEST(PitchDetectorTest, SinesFrom30HzTo4kHzLockWithinACent) {
  for (const float fs : {44100.0f, 48000.0f}) {
    for (const double f : {30.0, 41.2, 55.0, 82.41, 110.0, 196.0, 261.63, 440.0, 880.0, 1318.5, 2093.0, 4000.0}) {
      const ToneResult r = RunTone(fs, f, 1.5);
      EXPECT_TRUE(r.locked) << f << " Hz at " << fs;
      EXPECT_EQ(r.mode, 1) << f << " Hz at " << fs;
      // Edges fall on whole samples: a single reading is within a cent
      // while the period spans enough samples, the readings' average always.
      if (fs / f >= 40) { EXPECT_LE(std::fabs(r.cents), 1.0) << f << " Hz at " << fs; }
      EXPECT_LE(std::fabs(r.averageCents), 1.0) << f << " Hz at " << fs;
      // The first interval runs from the start of the signal, and the
      // band-pass needs a few periods to settle at low frequencies.
      EXPECT_LE(r.edgesBeforeLock, 10u) << f << " Hz at " << fs;
    }
  }
}

TEST(PitchDetectorTest, HarmonicRichTonesLockOnTheFundamental) {
  const ToneResult saw = RunTone(44100, 110.0, 1.5, 0.0, true);
  EXPECT_TRUE(saw.locked);
  EXPECT_LE(std::fabs(saw.averageCents), 1.0);
  // A strong second harmonic puts two unequal rising edges in each period.
  const ToneResult harmonic = RunTone(48000, 196.0, 1.5, 4.0);
  EXPECT_TRUE(harmonic.locked);
  EXPECT_EQ(harmonic.mode, 2);
  EXPECT_LE(std::fabs(harmonic.averageCents), 1.0);
}

TEST(PitchDetectorTest, GateClosesAbout1Over32SecondAfterTheToneAndClearsTheTracker) {
  for (const double fs : {44100.0, 96000.0}) {
    PitchDetector d;
    d.Init(fs);
    PitchDetectorState s;
    s.Init();
    const uint32_t tone = static_cast<uint32_t>(fs / 2);
    std::vector<float> x(tone + static_cast<uint32_t>(fs / 10), 0.0f);
    for (uint32_t i = 0; i < tone; ++i) x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 220.0 * i / fs));
    // The gate holds from the last sample whose high-passed level was above
    // 2^-10 (the one that set the hold envelope); the high-pass rings on a
    // little after the tone.
    uint32_t closedAt = 0, lastLoud = 0;
    for (uint32_t i = 0; i < x.size(); ++i) {
      d.Process(&x[i], 1, s);
      if (s.holdEnvelope == d.gateHold) lastLoud = i;
      if (i == tone - 1) {
        ASSERT_TRUE(s.active);
        ASSERT_EQ(s.mode, 1);
      }
      if (i >= tone && !s.active) {
        closedAt = i;
        break;
      }
    }
    ASSERT_GE(lastLoud, tone - 1);
    const double after = (closedAt - lastLoud) / fs;
    EXPECT_NEAR(after, 1.0 / 32, 0.001) << fs;
    EXPECT_FALSE(s.hasData);
    EXPECT_EQ(s.period, 0.0);
  }
}

TEST(PitchDetectorTest, SilenceAndAnEmptyChunkKeepEverythingAtZero) {
  PitchDetector d;
  d.Init(44100);
  PitchDetectorState s;
  s.Init();
  const std::vector<float> quiet(4096, 0.0009f);  // just below 2^-10 after the high-pass
  d.Process(quiet.data(), 4096, s);
  EXPECT_FALSE(s.hasData);
  EXPECT_EQ(s.period, 0.0);
  double* block = d.Process(quiet.data(), 32, s);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0.0);
  s.hpState = 0.25;  // a marker the empty chunk must keep
  const uint32_t counter = s.sampleCounter;
  const bool processed = s.processed;
  d.Process(quiet.data(), 0, s);
  EXPECT_EQ(s.hpState, 0.25);
  EXPECT_EQ(s.sampleCounter, counter);
  EXPECT_EQ(s.processed, processed);
}

class TunerKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tone.resize(44100);
    for (uint32_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 441.0 * i / 44100));
    silence.assign(tone.size(), 0.0f);
  }
  void Run(StereoKernel& kernel, const float* left, const float* right, uint32_t chunk,
           const uint8_t* flags = nullptr) {
    const float* channels[2] = {left, right};
    for (uint32_t offset = 0; offset + chunk <= tone.size(); offset += chunk)
      kernel.Process(channels, chunk, offset, flags);
  }
  std::vector<float> tone, silence;
};

TEST_F(TunerKernelTest, ChannelChoiceAndTheSumOfBoth) {
  struct Case {
    bool useLeft, useRight;
    bool toneLeft, toneRight;
    bool pitch;
  };
  for (const Case c : {Case{true, true, true, false, true}, Case{true, false, false, true, false},
                       Case{false, true, false, true, true}, Case{false, false, true, true, false}}) {
    StereoKernel kernel(44100);
    kernel.useLeft = c.useLeft;
    kernel.useRight = c.useRight;
    Run(kernel, c.toneLeft ? tone.data() : silence.data(), c.toneRight ? tone.data() : silence.data(), 64);
    EXPECT_EQ(kernel.HasPitch(), c.pitch) << c.useLeft << c.useRight;
    if (c.pitch) { EXPECT_NEAR(44100 / kernel.GetPeriod(), 441.0, 0.5); }
    EXPECT_TRUE(kernel.IsRunning());
  }
  // The sum of two opposite channels is silence.
  std::vector<float> negated(tone.size());
  for (size_t i = 0; i < tone.size(); ++i) negated[i] = -tone[i];
  StereoKernel kernel(44100);
  Run(kernel, tone.data(), negated.data(), 64);
  EXPECT_FALSE(kernel.HasPitch());
}

TEST_F(TunerKernelTest, LargeChunksAndMissingAudioAreNotAnalysed) {
  StereoKernel kernel(44100);
  EXPECT_FALSE(kernel.IsRunning());
  Run(kernel, tone.data(), tone.data(), 1024);
  EXPECT_FALSE(kernel.IsRunning()) << "a chunk of 1024 frames is ignored";
  EXPECT_FALSE(kernel.state.hasData);
  Run(kernel, tone.data(), tone.data(), 64);
  ASSERT_TRUE(kernel.HasPitch());
  EXPECT_FALSE(kernel.IsLost());
  EXPECT_FALSE(kernel.IsSearching());
  EXPECT_DOUBLE_EQ(kernel.GetSpread(), 1.0) << "a steady tone has almost no jitter";
  const uint8_t noAudio[3] = {0, 1, 1};
  const float* channels[2] = {tone.data(), tone.data()};
  kernel.Process(channels, 64, 0, noAudio);
  EXPECT_FALSE(kernel.IsRunning());
  EXPECT_FALSE(kernel.HasPitch()) << "reset";
  kernel.Process(channels, 64, 0, noAudio);
  EXPECT_FALSE(kernel.IsRunning());
  const uint8_t leftOnly[3] = {0, 1, 0};
  kernel.Process(channels, 64, 0, leftOnly);
  EXPECT_TRUE(kernel.IsRunning());
}

TEST_F(TunerKernelTest, ReratingResetsAndKeepsTheWorkBuffer) {
  StereoKernel kernel(44100);
  EXPECT_EQ(kernel.workBuffer.count, 1024u);
  Run(kernel, tone.data(), tone.data(), 64);
  ASSERT_TRUE(kernel.HasPitch());
  kernel.Stop();
  EXPECT_EQ(kernel.workBuffer.data, nullptr);
  kernel.SetSampleRate(48000);
  kernel.Restart();
  kernel.Start();
  EXPECT_EQ(kernel.workBuffer.count, 1024u);
  EXPECT_FALSE(kernel.HasPitch());
  EXPECT_FALSE(kernel.IsRunning());
  PitchDetector reference;
  reference.Init(48000);
  EXPECT_EQ(kernel.detector.bandPass.b0[1], reference.bandPass.b0[1]);
  FloatBuffer huge;
  huge.Allocate(1u << 30);
  EXPECT_EQ(huge.data, nullptr);
  EXPECT_EQ(huge.count, 0u);
  EXPECT_EQ(huge.bytes, 0u);
}

}  // namespace
}  // namespace analysis
