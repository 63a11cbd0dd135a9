// The arc meter's trail, colour and direction for given deviations and
// spreads, checked also on the screenshot (the lit tick at -50 on the arc's
// left end, the centre tick at the top, the arrows turned by the world
// transform), and the note display's letter, sharp and octave.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/SubView.h"
#include "mixer/analysis/tuner/NoteDisplay.h"
#include "mixer/analysis/tuner/TunerResources.h"
#include "mixer/analysis/tuner/TuningAssist.h"
#include "mixer/controls/panes/IconPanes.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/pages/UIImageNames.h"

namespace {

using TuningAssist::Pane;

int Red(uint32_t c) { return (c >> 16) & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }

TEST(TuningAssistTest, TrailColourAndDirection) {
  struct Case {
    double cents;
    int32_t centre, start, direction;
    float red, green;
  };
  const Case cases[] = {
      {-50.0, 0, 0, TuningAssist::kFlat, 1, 0},
      {+50.0, 100, 60, TuningAssist::kSharp, 1, 0},
      {+2.9, 53, 33, TuningAssist::kInTune, 0, 1},
      {+3.0, 53, 33, TuningAssist::kSharp, 0, 1},
      {-3.0, 47, 27, TuningAssist::kFlat, 0, 1},
      {0.0, 50, 30, TuningAssist::kInTune, 0, 1},
      // Yellow at 4 + 23/3 cents, pure red from 4 + 46/3 on.
      {4.0 + 23.0 / 3.0, 62, 42, TuningAssist::kSharp, 1, 1},
      {-(4.0 + 46.0 / 3.0), 31, 11, TuningAssist::kFlat, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cents);
    Pane pane;
    pane.SetValue(c.cents, 1.0);
    EXPECT_EQ(pane.fValueState, 1);
    EXPECT_EQ(pane.fCentreTick, c.centre);
    EXPECT_EQ(pane.fTrailStart, c.start);
    EXPECT_EQ(pane.fDirection, c.direction);
    EXPECT_NEAR(pane.fRed, c.red, 1e-5);
    EXPECT_NEAR(pane.fGreen, c.green, 1e-5);
    EXPECT_EQ(pane.fBlue, 0.0f);
    for (int k = 0; k < TuningAssist::kTickCount; ++k) {
      const bool inTrail = k >= c.start && k < c.start + TuningAssist::kTrailLength;
      if (!inTrail) {
        EXPECT_EQ(pane.fTicks[k].intensity, 0.0) << k;
      }
    }
  }
  // c = -50: the peak at the left end of the trail 0..40.
  Pane pane;
  pane.SetValue(-50, 1);
  for (int k = 1; k <= 40; ++k) EXPECT_LT(pane.fTicks[k].intensity, pane.fTicks[0].intensity);
  EXPECT_GT(pane.fTicks[40].intensity, 0.0);
}

TEST(TuningAssistTest, SpreadShapesTheBellAndRepeatsKeepTheTicks) {
  Pane pane;
  pane.SetValue(0, 1);
  EXPECT_NEAR(pane.fTicks[50].intensity, 2 * std::atan(0.5), 1e-12);
  EXPECT_NEAR(pane.fTicks[50].intensity, 0.9273, 1e-4);
  // A wide spread lights the whole 41-tick trail, falling off towards
  // both ends (the bell is s * the share of its cent, not normalised).
  pane.SetValue(0, 16);
  for (int k = 30; k <= 70; ++k) EXPECT_GT(pane.fTicks[k].intensity, 0.35) << k;
  for (int k = 31; k <= 50; ++k) {
    EXPECT_GT(pane.fTicks[k].intensity, pane.fTicks[k - 1].intensity) << k;
    EXPECT_DOUBLE_EQ(pane.fTicks[k].intensity, pane.fTicks[100 - k].intensity) << k;
  }
  // A narrow one stays on a few ticks: beyond 5 cents below the threshold.
  pane.SetValue(0, 0.01);
  EXPECT_LT(pane.fTicks[45].intensity, TuningAssist::kMinAlpha);
  EXPECT_GT(pane.fTicks[50].intensity, 0.03);
  pane.SetValue(0, 16);
  EXPECT_EQ(pane.fTicks[29].intensity, 0.0);
  // Known value: 16 * (atan(20.5/16) - atan(19.5/16)).
  EXPECT_NEAR(pane.fTicks[30].intensity, 16 * (std::atan(20.5 / 16) - std::atan(19.5 / 16)), 1e-12);
  // The same values again: ticks as they were (even when changed by hand).
  pane.fTicks[50].intensity = 0.5;
  pane.SetValue(0, 16);
  EXPECT_EQ(pane.fTicks[50].intensity, 0.5);
  // Reset: nothing lit, the colour gone, the value state left to the caller.
  pane.Reset();
  EXPECT_EQ(pane.fCentreTick, -1);
  EXPECT_EQ(pane.fTrailStart, -1);
  EXPECT_EQ(pane.fAlpha, 0.0f);
  EXPECT_EQ(pane.fDirection, TuningAssist::kInTune);
  EXPECT_EQ(pane.fValueState, 1);
  for (const auto& t : pane.fTicks) EXPECT_EQ(t.intensity, 0.0);
  // Not finite: nothing changes.
  pane.SetValue(10, 1);
  const int32_t centre = pane.fCentreTick;
  pane.SetValue(NAN, 1);
  pane.SetValue(10, INFINITY);
  EXPECT_EQ(pane.fCentreTick, centre);
  EXPECT_EQ(pane.fLastCents, 10.0);
}

TEST(TuningAssistTest, GlowAlphasAndTickAngles) {
  Pane pane;
  const float expected[] = {0.167f, 0.236f, 0.146f, 0.090f, 0.056f, 0.034f, 0.021f, 0.013f, 0.008f, 0.005f, 0.003f};
  for (int j = 0; j < TuningAssist::kGlowCount; ++j) EXPECT_NEAR(pane.fGlowAlpha[j], expected[j], 6e-4) << j;
  EXPECT_NEAR(pane.fTicks[0].angle * 180 / M_PI, 140.0, 1e-9);
  EXPECT_NEAR(pane.fTicks[50].angle * 180 / M_PI, 90.0, 1e-9);
  EXPECT_NEAR(pane.fTicks[100].angle * 180 / M_PI, 40.0, 1e-9);
  EXPECT_EQ(pane.fValueState, 0);
}

class TuningAssistScreenTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    fBench = std::make_unique<ConsoleBench>(12, 490, 150, u"Tuner meter");
    auto& back = fBench->Add(std::make_unique<BlockPane>(Orvanta::Color{0, 0, 0, 1}), 0, 0);
    back.SetFrame(Orvanta::Rect{0, 0, 490, 150});
    fPane = &fBench->Add(std::make_unique<Pane>(), 0, 0);
    fBench->Show();
  }
  uint32_t At(const platform::ui::testing::WindowPixels& shot, int x, int y) {
    const Orvanta::Point o = fBench->Origin(*fPane);
    return shot.At(static_cast<int>(o.x) + x, static_cast<int>(o.y) + y);
  }
  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<ConsoleBench> fBench;
  Pane* fPane = nullptr;
};

TEST_F(TuningAssistScreenTest, LitTicksAndArrowsLieWhereTheDialPutsThem) {
  // Tick k's middle: (245 + 273.57 cos a, 293 - 273.57 sin a), a = 140 - k degrees.
  fPane->SetValue(-50, 1);
  auto shot = fBench->Capture("tuner-meter-flat");
  ASSERT_GT(shot.Width(), 0);
  const uint32_t left = At(shot, 35, 117);
  EXPECT_GT(Red(left), 180) << std::hex << left;
  EXPECT_LT(Green(left), 40);
  // The top tick is unlit: the base grey.
  const uint32_t top = At(shot, 245, 20);
  EXPECT_NEAR(Red(top), 0x20, 4);
  EXPECT_NEAR(Green(top), 0x20, 4);
  // The left arrow lit red, the right one grey.
  EXPECT_GT(Red(At(shot, 175, 88)), 180);
  EXPECT_NEAR(Red(At(shot, 322, 88)), 0x20, 4);
  // Between the ticks and the arrows: background.
  EXPECT_LT(Red(At(shot, 245, 120)), 10);

  fPane->SetValue(0, 1);
  shot = fBench->Capture("tuner-meter-centre");
  const uint32_t centre = At(shot, 245, 20);
  EXPECT_GT(Green(centre), 180) << std::hex << centre;
  EXPECT_LT(Red(centre), 40);
  EXPECT_NEAR(Red(At(shot, 35, 117)), 0x20, 4);
  // In tune: both arrows and the marker at the top centre green.
  EXPECT_GT(Green(At(shot, 175, 88)), 180);
  EXPECT_GT(Green(At(shot, 322, 88)), 180);
  EXPECT_GT(Green(At(shot, 245, 25)), 180);

  // +3.0: only the right arrow, which points left after its half turn.
  fPane->SetValue(3.0, 1);
  shot = fBench->Capture("tuner-meter-sharp");
  EXPECT_GT(Green(At(shot, 322, 88)), 180);
  EXPECT_NEAR(Green(At(shot, 175, 88)), 0x20, 4);
  // The right arrow's tip at 335 - 30 = 305 (pointing left), not at 365.
  EXPECT_GT(Green(At(shot, 309, 88)), 100);
  EXPECT_LT(Green(At(shot, 362, 88)), 10);
  EXPECT_LT(Blue(At(shot, 322, 88)), 10);
  // The same values again still redraw.
  const uint32_t draws = fPane->fDrawCount;
  fPane->SetValue(3.0, 1);
  shot = fBench->Capture("tuner-meter-again");
  EXPECT_GT(fPane->fDrawCount, draws);
}

class NoteDisplayTest : public Orvanta::testing::ManualClockTest {
 protected:
  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(NoteDisplayTest, LetterSharpAndOctave) {
  SegmentDisplay::Pane pane;
  auto visible = [](IconPane& p) { return p.GetNode().IsVisible(); };
  EXPECT_FALSE(pane.showing);
  EXPECT_FALSE(visible(*pane.fLetter));
  EXPECT_TRUE(visible(*pane.fUnlitLetter));
  EXPECT_EQ(pane.fUnlitLetter->fIndex, SegmentDisplay::kUnlitLetter);
  EXPECT_EQ(pane.fUnlitSharp->fIndex, SegmentDisplay::kUnlitSharp);
  EXPECT_EQ(pane.fUnlitOctave->fIndex, SegmentDisplay::kUnlitDigit);
  pane.SetNote(9, 4);
  EXPECT_TRUE(pane.showing);
  EXPECT_EQ(pane.fLetter->fIndex, 5);
  EXPECT_FALSE(visible(*pane.fSharp));
  EXPECT_EQ(pane.fOctave->fIndex, 4);
  EXPECT_TRUE(visible(*pane.fOctave));
  pane.SetNote(10, 4);
  EXPECT_EQ(pane.fLetter->fIndex, 5);
  EXPECT_TRUE(visible(*pane.fSharp));
  EXPECT_EQ(pane.fSharp->fIndex, SegmentDisplay::kLitSharp);
  // Octaves outside 0..8 keep the digit shown.
  pane.SetNote(0, 9);
  EXPECT_EQ(pane.fOctave->fIndex, 4);
  EXPECT_EQ(pane.fLetter->fIndex, 0);
  pane.SetNote(11, -1);
  EXPECT_EQ(pane.fOctave->fIndex, 4);
  EXPECT_EQ(pane.fLetter->fIndex, 6);
  const int32_t sharps[] = {1, 3, 6, 8, 10};
  for (int32_t n = 0; n < 12; ++n) {
    pane.SetNote(n, 2);
    EXPECT_EQ(visible(*pane.fSharp), std::find(std::begin(sharps), std::end(sharps), n) != std::end(sharps)) << n;
  }
  pane.ShowSearching();
  EXPECT_EQ(pane.fLetter->fIndex, SegmentDisplay::kSearchingSymbol);
  EXPECT_FALSE(visible(*pane.fOctave));
  pane.HideLit();
  EXPECT_FALSE(pane.showing);
  EXPECT_FALSE(visible(*pane.fLetter));
}

// The tuner's pictures cut into the cells the views draw them at: no cell
// is scaled on its way to the screen.
TEST_F(NoteDisplayTest, TunerPicturesCutIntoTheCellsTheViewsUse) {
  struct Case {
    int32_t set;
    float width, height;
    int32_t count;
  };
  for (const Case c : {Case{0, 490, 150, 1}, Case{1, 490, 150, 1}, Case{3, 58, 80, 9}, Case{4, 21, 42, 4},
                       Case{5, 25, 33, 10}, Case{6, 67, 5, 2}}) {
    std::shared_ptr<CGIconSet> set = GetTunerIconSet(c.set);
    ASSERT_NE(set, nullptr) << c.set;
    EXPECT_EQ(set->fCellWidth, c.width) << c.set;
    EXPECT_EQ(set->fCellHeight, c.height) << c.set;
    EXPECT_EQ(set->fCount, c.count) << c.set;
  }
  EXPECT_EQ(GetTunerIconSet(2), nullptr);
  // The note display's panes are exactly one cell each.
  SegmentDisplay::Pane pane;
  const std::pair<IconPane*, int32_t> panes[] = {{pane.fLetter.get(), 3}, {pane.fSharp.get(), 4}, {pane.fOctave.get(), 5}};
  for (const auto& [icon, set] : panes) {
    EXPECT_EQ(icon->GetFrameSize().width, GetTunerIconSet(set)->fCellWidth) << set;
    EXPECT_EQ(icon->GetFrameSize().height, GetTunerIconSet(set)->fCellHeight) << set;
  }
  // Six 21 x 21 check-box states in one row.
  Orvanta::PngImage* box = GetUIImage(23);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetWidth(), 6 * 21);
  EXPECT_EQ(box->GetHeight(), 21);
}

}  // namespace
