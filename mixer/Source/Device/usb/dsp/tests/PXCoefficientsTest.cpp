// The DSP words against a generator of their own in numpy (single
// precision in float32 where the DSP narrows), over a grid of rates,
// frequencies, gains, Q, types, orders, thresholds and ratios; the pass
// filters against the bilinear all-pass and scipy's Butterworth prototype;
// and the named words the interface's design fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/Source/Device/usb/dsp/PXCoefficients.h"
#include "mixer/controls/tests/NumpyReference.h"

namespace {

using namespace Pennaplex::dsp;

constexpr double kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

// One generated case: the reference call, the model's words and which of
// them may differ from it in the last bit (those from cos, sin, tan, exp,
// ln, log10 and the power function).
struct Case {
  std::string fCall;
  std::vector<uint32_t> fWords;
  std::vector<bool> fLastBit;
};

std::string Py(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}
std::string Py(bool v) { return v ? "True" : "False"; }
std::string Py(uint32_t v) { return std::to_string(v); }

template <typename... Args>
std::string Call(const char* name, Args... args) {
  std::string s = std::string(name) + "(";
  bool first = true;
  ((s += (first ? "" : ",") + Py(args), first = false), ...);
  return s + ")";
}

template <size_t N>
void Push(std::vector<Case>& cases, std::string call, const std::array<Word, N>& words, std::vector<bool> lastBit) {
  cases.push_back(Case{std::move(call), std::vector<uint32_t>(words.begin(), words.end()), std::move(lastBit)});
}

// Runs the reference over every case and compares word by word.
void Compare(const std::vector<Case>& cases, const char* what) {
  std::ostringstream script;
  script << "exec(open('" << ZARN_USBDSP_REFERENCE << "').read())\n";
  size_t words = 0;
  for (const Case& c : cases) {
    script << "print(*" << c.fCall << ")\n";
    words += c.fWords.size();
  }
  std::vector<double> want;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), want)) << "/usr/bin/python3 with numpy must run the generator";
  ASSERT_EQ(want.size(), words) << what;
  size_t k = 0, lastBitOff = 0, failures = 0;
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.fWords.size(); ++i, ++k) {
      const double got = double(int32_t(c.fWords[i]));
      const double diff = std::fabs(got - want[k]);
      if (diff == 0) continue;
      if (diff <= 1 && c.fLastBit[i]) {
        ++lastBitOff;
        continue;
      }
      if (++failures <= 10)
        ADD_FAILURE() << what << ": " << c.fCall << " word " << i << " is " << int32_t(c.fWords[i]) << ", the generator's "
                      << want[k];
    }
  }
  EXPECT_EQ(failures, 0u) << what;
  // The last-bit allowance is for a library's rounding, not for a formula.
  EXPECT_LE(lastBitOff * 100, words) << what << ": " << lastBitOff << " words off by one";
}

TEST(PXCoefficients, PassFiltersMatchTheGenerator) {
  std::vector<Case> cases;
  for (double rate : kRates)
    for (double hz : {10.0, 20.0, 63.5, 250.0, 1000.0, 8000.0, 20000.0, 30000.0, 0.3 * rate})
      for (uint32_t order = 0; order <= 7; ++order)
        for (bool enabled : {true, false})
          Push(cases, Call("pass_words", hz, order, enabled, rate), PassFilterWords(hz, order, enabled, rate),
               {true, true, false, true, true, false, true, true, false});
  Compare(cases, "pass filters");
}

TEST(PXCoefficients, BandsAndShelvesMatchTheGenerator) {
  std::vector<Case> cases;
  for (double rate : kRates)
    for (double hz : {10.0, 20.0, 47.0, 440.0, 3150.0, 12000.0, 30000.0})
      for (double gain : {-30.0, -12.0, -2.5, 0.0, 7.25, 30.0})
        for (double q : {0.01, 0.7, 1.9, 3.01, 3.4})
          for (uint32_t type = 0; type <= 5; ++type)
            for (bool enabled : {true, false}) {
              if (!enabled && (type % 2 || gain < 0)) continue;
              Push(cases, Call("band_words", hz, gain, q, type, enabled, rate),
                   BandWords(hz, gain, q, type, enabled, rate), {false, false, true});
              for (bool low : {true, false}) {
                const bool four = type == 4;
                Push(cases, Call("shelf_words", low, hz, gain, q, type, enabled, rate),
                     ShelfWords(low, hz, gain, q, type, enabled, rate), {four, four, true, true, four});
              }
            }
  Compare(cases, "bands and shelves");
}

TEST(PXCoefficients, CompressorsMatchTheGenerator) {
  std::vector<Case> cases;
  for (double rate : kRates)
    for (double threshold : {-60.0, -24.0, -6.0, 0.0, 4.0})
      for (double knee : {0.0, 3.0, 12.0})
        for (double ratio : {1.0, 1.5, 4.0, 40.0})
          for (double makeup : {-3.0, 0.0, 12.0, 30.0})
            for (bool enabled : {true, false}) {
              const double attack = 0.1 + threshold * -0.5, release = 20 + 100 * knee;
              Push(cases, Call("comp_words", threshold, knee, ratio, makeup, attack, release, enabled, rate),
                   CompressorWords(threshold, knee, ratio, makeup, attack, release, enabled, rate),
                   {false, false, false, true, true, false, true, true});
            }
  Compare(cases, "compressors");
}

TEST(PXCoefficients, GainsPansTimesAndGeneratorsMatchTheGenerator) {
  std::vector<Case> cases;
  for (double rate : kRates) {
    cases.push_back(Case{Call("[smoothing", rate) + "]", {SmoothingWord(rate)}, {true}});
    for (double hz : {20.0, 1000.0, 0.49 * rate})
      cases.push_back(Case{Call("[sine_freq", hz, rate) + "]", {SineFrequencyWord(hz, rate)}, {false}});
    for (double a : {1.0, 10.0, 700.0, 20000.0})
      for (double b : {5.0, 300.0, 10000.0})
        for (double c : {50.0, 1000.0, 100000.0, 250000.0})
          Push(cases, Call("time_words", a, b, c, rate), TimeConstantWords(a, b, c, rate),
               {true, true, false, false});
  }
  for (double db : {-140.0, -60.0, -6.0, 0.0, 6.02, 12.0})
    cases.push_back(Case{Call("[level", db) + "]", {LevelWord(db)}, {true}});
  for (double width : {-1.0, -0.4, 0.0, 0.5, 1.0})
    for (int flags = 0; flags < 32; ++flags)
      for (double trim : {-12.0, 0.0, 18.0}) {
        const bool stereo = flags & 1, midSide = flags & 2, oddFirst = flags & 4, ie = flags & 8, io = flags & 16;
        Push(cases, Call("matrix_words", trim, -trim / 2, width, stereo, midSide, oddFirst, ie, io),
             InputMatrixWords(trim, -trim / 2, width, stereo, midSide, oddFirst, ie, io), {true, true, true, true});
      }
  for (double pan : {-1.0, -0.3, 0.0, 0.8, 1.0})
    for (int flags = 0; flags < 16; ++flags)
      for (double send : {0.0, 0.5, 1.0, 3.9}) {
        const bool busMuted = flags & 1, muted = flags & 2, solo = flags & 4, anySolo = flags & 8;
        const double bus = 0.7071;
        Push(cases, Call("mono_send", bus, busMuted, send, pan, muted, solo, anySolo),
             MonoSendWords(bus, busMuted, send, pan, muted, solo, anySolo), {true, true});
        for (bool balanceMode : {true, false})
          Push(cases, Call("stereo_send", bus, busMuted, send, pan, -pan / 2, balanceMode, muted, solo, anySolo),
               StereoSendWords(bus, busMuted, send, pan, -pan / 2, balanceMode, muted, solo, anySolo),
               {true, true, true, true});
      }
  Compare(cases, "gains, pans, times and generators");
}

TEST(PXCoefficients, TheFirstOrderSectionIsTheBilinearAllPass) {
  std::vector<Case> cases;
  for (double rate : kRates)
    for (double hz : {20.0, 100.0, 1000.0, 5000.0, 15000.0}) {
      const auto w = PassFilterWords(hz, 1, true, rate);
      cases.push_back(Case{Call("[bilinear_allpass", hz, rate) + "]", {w[0]}, {true}});
    }
  Compare(cases, "first-order sections");
}

TEST(PXCoefficients, TheSecondOrderAnglesAreTheButterworthPoles) {
  std::ostringstream script;
  script << "exec(open('" << ZARN_USBDSP_REFERENCE << "').read())\n";
  for (uint32_t order = 2; order <= 7; ++order) script << "print(*butterworth_sines(" << order << "))\n";
  std::vector<double> want;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), want)) << "/usr/bin/python3 with scipy must run buttap";
  size_t k = 0;
  for (uint32_t order = 2; order <= 7; ++order) {
    for (uint32_t section = 0; section < order / 2 && section < 3; ++section, ++k) {
      ASSERT_LT(k, want.size());
      // Single-precision π in the angle: the damping within 1e-7.
      EXPECT_NEAR(std::sin(PassSectionAngle(order, section)), want[k], 1e-7)
          << "order " << order << " section " << section;
    }
  }
  EXPECT_EQ(k, want.size());
  // The words carry that damping: t = 2(1 - k)/(1 + k) = 2 sin(θ) sin(w).
  const double rate = 48000, hz = 6000;
  const auto w = PassFilterWords(hz, 4, true, rate);
  const double s = std::sin(hz * 6.2831854820251465 / rate);
  const size_t orderFour = 2;  // after one damping each of orders 2 and 3
  for (int i = 0; i < 2; ++i) {
    const double kk = double(int32_t(w[3 * i])) / 2147483648.0;
    EXPECT_NEAR(2 * (1 - kk) / (1 + kk) / (2 * s), want[orderFour + i], 1e-6) << "section " << i;
  }
}

TEST(PXCoefficients, NamedWords) {
  // Smoothing: a 10 ms pole at a sixteenth of 48 kHz.
  EXPECT_EQ(SmoothingWord(48000), Saturate((1 - std::exp(-1.0 / 30)) * 2147483648.0));
  EXPECT_EQ(Saturate(std::nan("")), 0x80000000u);
  EXPECT_EQ(Saturate(-3e9), 0x80000000u);
  EXPECT_EQ(Saturate(2147483647.5), 0x7FFFFFFFu);
  EXPECT_EQ(Saturate(-2.9), uint32_t(-2));
  EXPECT_EQ(RoundHalfAway(-2.5), uint32_t(-3));
  EXPECT_EQ(RoundHalfAway(2.5), 3u);

  auto c = CompressorWords(0, 0, 1, 0, 10, 100, true, 48000);
  EXPECT_EQ(c[0], 369098752u);
  EXPECT_EQ(c[2], 0u);
  EXPECT_EQ(c[5], 0u);
  EXPECT_EQ(c[6], 134217728u);
  EXPECT_EQ(c[7], 134217728u);
  c = CompressorWords(0, 0, 1, 0, 10, 100, false, 48000);
  EXPECT_EQ(c[5], 1u);
  EXPECT_EQ(c[6], 134217728u);
  EXPECT_EQ(c[7], 134217728u);
  // 30 dB of make-up with no static gain: 24 in the first stage, 6 after.
  c = CompressorWords(4, 2, 3, 30, 10, 100, true, 48000);
  EXPECT_EQ(c[6], Saturate(DbToGain(24) * 134217728.0));
  EXPECT_EQ(c[7], Saturate(DbToGain(6) * 134217728.0));

  // Order 3: a second-order, a first-order and an unused section.
  auto p = PassFilterWords(500, 3, true, 48000);
  EXPECT_EQ(int32_t(p[2]), 1);
  EXPECT_EQ(int32_t(p[5]), 0);
  EXPECT_EQ(p[6], 0u);
  EXPECT_EQ(int32_t(p[8]), -1);
  p = PassFilterWords(500, 3, false, 48000);
  EXPECT_EQ(int32_t(p[2]), -1);
  EXPECT_EQ(int32_t(p[5]), -1);
  EXPECT_EQ(int32_t(p[8]), -1);

  EXPECT_EQ(BandWords(1000, 30, 1, 0, true, 48000)[1], 20u << 26);
  EXPECT_EQ(BandWords(1000, 30, 1, 0, false, 48000)[1], 0u);

  // Band and shelf words clamp to 20 Hz - 20 kHz; pass filters do not.
  EXPECT_EQ(BandWords(10, 3, 1, 1, true, 96000), BandWords(20, 3, 1, 1, true, 96000));
  EXPECT_EQ(BandWords(30000, 3, 1, 1, true, 96000), BandWords(20000, 3, 1, 1, true, 96000));
  EXPECT_EQ(BandWords(30000, 3, 1, 1, true, 96000)[0], 20000u * 4096);
  for (uint32_t type : {0u, 4u}) {
    EXPECT_EQ(ShelfWords(true, 10, 3, 1, type, true, 96000)[3], ShelfWords(true, 20, 3, 1, type, true, 96000)[3]);
    EXPECT_EQ(ShelfWords(false, 30000, 3, 1, type, true, 96000)[3],
              ShelfWords(false, 20000, 3, 1, type, true, 96000)[3]);
  }
  EXPECT_NE(PassFilterWords(10, 2, true, 96000), PassFilterWords(20, 2, true, 96000));
  EXPECT_NE(PassFilterWords(30000, 2, true, 96000), PassFilterWords(20000, 2, true, 96000));

  // Pan hard left: the whole gain on the left.
  const auto m = MonoSendWords(1.0, false, 0.5, -1, false, false, false);
  EXPECT_EQ(m[0], 268435456u);
  EXPECT_EQ(m[1], 0u);
}

}  // namespace
