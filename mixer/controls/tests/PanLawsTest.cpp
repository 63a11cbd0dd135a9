// The equal-power pan and balance laws (exact ends, a table against numpy)
// and the tuner's pitch functions.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "mixer/controls/PanLaws.h"
#include "mixer/controls/PitchFunctions.h"
#include "mixer/controls/tests/NumpyReference.h"

namespace {

TEST(PanLaws, HardPansGiveExactZerosAndTheCentreMinus3dB) {
  const StereoGains left = EqualPowerPan(-1);
  EXPECT_EQ(left.fLeft, 1.0);
  EXPECT_EQ(left.fRight, 0.0);
  const StereoGains right = EqualPowerPan(1);
  EXPECT_EQ(right.fLeft, 0.0);
  EXPECT_EQ(right.fRight, 1.0);
  const StereoGains centre = EqualPowerPan(0);
  EXPECT_EQ(centre.fLeft, centre.fRight);
  EXPECT_NEAR(centre.fLeft, std::sqrt(0.5), 1e-7);
  // The single-precision quarter cycle shows in the last bits.
  EXPECT_EQ(centre.fLeft, std::cos(0.5 * 1.5707963705062866));
  EXPECT_NE(centre.fLeft, std::cos(0.5 * M_PI / 2));
}

TEST(PanLaws, BalanceToGainsSilencesOnZeroGainOrTheSecondFlagAlone) {
  struct Case {
    double gain;
    bool first, second;
    bool silent;
  };
  for (const Case& c : {Case{0.0, true, false, true}, Case{0.0, false, false, true},
                        Case{0.8, false, true, true}, Case{0.8, true, true, false},
                        Case{0.8, true, false, false}, Case{0.8, false, false, false}}) {
    const StereoGains g = BalanceToGains(c.gain, -1.0, c.first, c.second);
    if (c.silent) {
      EXPECT_EQ(g.fLeft, 0.0) << c.gain << c.first << c.second;
      EXPECT_EQ(g.fRight, 0.0) << c.gain << c.first << c.second;
    } else {
      EXPECT_EQ(g.fLeft, 0.8) << c.first << c.second;
      EXPECT_EQ(g.fRight, 0.0) << c.first << c.second;
    }
  }
}

TEST(PanLaws, BalanceModeAttenuatesOnlyTheFarSide) {
  const StereoMatrixGains centre = BalanceWidthToGains(0.5, 0.0, 0.3, true);
  EXPECT_EQ(centre.fLeftToLeft, 0.5);
  EXPECT_EQ(centre.fRightToRight, 0.5);
  EXPECT_EQ(centre.fLeftToRight, 0.0);
  EXPECT_EQ(centre.fRightToLeft, 0.0);
  const StereoMatrixGains hardRight = BalanceWidthToGains(0.5, 1.0, 0.3, true);
  EXPECT_EQ(hardRight.fLeftToLeft, 0.0);
  EXPECT_EQ(hardRight.fRightToRight, 0.5);
  const StereoMatrixGains hardLeft = BalanceWidthToGains(0.5, -1.0, 0.3, true);
  EXPECT_EQ(hardLeft.fLeftToLeft, 0.5);
  EXPECT_EQ(hardLeft.fRightToRight, 0.0);
}

TEST(PanLaws, WidthModeFromStereoThroughMonoToSwapped) {
  const StereoMatrixGains stereo = BalanceWidthToGains(1.0, 0.7, 1.0, false);
  EXPECT_EQ(stereo.fLeftToLeft, 1.0);
  EXPECT_EQ(stereo.fRightToRight, 1.0);
  EXPECT_EQ(stereo.fLeftToRight, 0.0);
  EXPECT_EQ(stereo.fRightToLeft, 0.0);
  const StereoMatrixGains mono = BalanceWidthToGains(1.0, 0.0, 0.0, false);
  EXPECT_NEAR(mono.fLeftToLeft, std::sqrt(0.5), 1e-7);
  EXPECT_EQ(mono.fLeftToLeft, mono.fLeftToRight);
  const StereoMatrixGains swapped = BalanceWidthToGains(2.0, 0.0, -1.0, false);
  EXPECT_EQ(swapped.fLeftToLeft, 0.0);
  EXPECT_EQ(swapped.fRightToRight, 0.0);
  EXPECT_EQ(swapped.fLeftToRight, 2.0);
  EXPECT_EQ(swapped.fRightToLeft, 2.0);
}

TEST(PanLaws, TableMatchesNumpy) {
  const std::vector<double> points = {-1, -0.9, -0.75, -0.5, -0.3, -0.1, 0, 0.05, 0.25, 0.5, 0.8, 0.95, 1};
  const double gain = 0.75;
  std::ostringstream script;
  script.precision(17);
  script << "q = float(np.float32(np.pi / 2))\n"
            "def C(t):\n"
            "    if t == 0: return 1.0\n"
            "    if t == 1: return 0.0\n"
            "    return float(np.cos(t * q))\n"
            "g = " << gain << "\n"
            "for p in [";
  for (double p : points) script << p << ",";
  script << "]:\n"
            "    bl = g * C(p) if p >= 0 else g\n"
            "    br = g if p >= 0 else g * C(-p)\n"
            "    row = [C(p / 2 + 0.5), C(0.5 - p / 2), g * C(p / 2 + 0.5), g * C(0.5 - p / 2),\n"
            "           bl, br, g * C(0.5 - p / 2), g * C(p / 2 + 0.5)]\n"
            "    print(' '.join(repr(v) for v in row))\n";
  std::vector<double> reference;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), reference)) << "python3 with numpy (in scripts/packages.txt) did not run";
  ASSERT_EQ(reference.size(), points.size() * 8);
  size_t i = 0;
  for (double p : points) {
    const StereoGains pan = EqualPowerPan(p);
    const StereoGains balance = BalanceToGains(gain, p, true, false);
    const StereoMatrixGains balanceMode = BalanceWidthToGains(gain, p, 0.0, true);
    const StereoMatrixGains widthMode = BalanceWidthToGains(gain, 0.0, p, false);
    const double got[8] = {pan.fLeft,           pan.fRight,           balance.fLeft,          balance.fRight,
                           balanceMode.fLeftToLeft, balanceMode.fRightToRight, widthMode.fLeftToLeft,
                           widthMode.fLeftToRight};
    for (double g : got) EXPECT_NEAR(g, reference[i++], 1e-15) << "at " << p;
    // Equal power: the squares add up to the gain squared.
    EXPECT_NEAR(pan.fLeft * pan.fLeft + pan.fRight * pan.fRight, 1.0, 1e-7) << p;
  }
}

TEST(PitchFunctions, NoteLetters) {
  struct Case {
    int32_t semitone, letter;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{5, 3}, Case{6, 3},
                        Case{7, 4}, Case{8, 4}, Case{9, 5}, Case{10, 5}, Case{11, 6}, Case{12, 0}, Case{13, 0},
                        Case{23, 6}, Case{-1, 7}, Case{-12, 0}, Case{-13, 7}})
    EXPECT_EQ(NoteLetterIndex(c.semitone), c.letter) << c.semitone;
}

TEST(PitchFunctions, SplitCentsRoundsHalvesAwayAndFloorsOctaves) {
  struct Case {
    double cents;
    int32_t note, octave;
    double deviation;
  };
  for (const Case& c : {Case{-30, 0, 0, -30}, Case{-70, 11, -1, 30}, Case{0, 0, 0, 0}, Case{50, 1, 0, -50},
                        Case{-50, 11, -1, 50}, Case{5700, 9, 4, 0}, Case{5749, 9, 4, 49}, Case{5751, 10, 4, -49},
                        Case{1150, 0, 1, -50}, Case{-1250, 11, -2, 50}, Case{-1200, 0, -1, 0}}) {
    const NotePitch pitch = SplitCents(c.cents);
    EXPECT_EQ(pitch.fNote, c.note) << c.cents;
    EXPECT_EQ(pitch.fOctave, c.octave) << c.cents;
    EXPECT_NEAR(pitch.fDeviation, c.deviation, 1e-9) << c.cents;
  }
}

TEST(PitchFunctions, CentsOfAFrequency) {
  EXPECT_NEAR(CentsAboveC0(440, 440), 5700, 1e-9);  // A4
  EXPECT_NEAR(CentsAboveC0(880, 440), 6900, 1e-9);
  EXPECT_NEAR(CentsAboveC0(442, 442), 5700, 1e-9);
  const NotePitch c4 = SplitCents(CentsAboveC0(261.6255653005986, 440));
  EXPECT_EQ(c4.fNote, 0);
  EXPECT_EQ(c4.fOctave, 4);
  EXPECT_NEAR(c4.fDeviation, 0, 1e-6);
}

}  // namespace
