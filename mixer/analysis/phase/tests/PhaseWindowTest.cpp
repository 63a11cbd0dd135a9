// The phase window on a device's bench: first opening, the phase fields'
// texts, each coordinate mode's own ranges, coupled zooms, ticks, the square
// grow box, settings over a reopen, and a delayed channel on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/phase/PhaseWindow.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/analysis/window/tests/AnalysisWindowTestSupport.h"
#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/ButtonView.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class PhaseWindowTest : public AnalysisWindowTest<PhaseWindow> {
 protected:
  PhaseWindowTest() : AnalysisWindowTest(673, 480, u"Tavrikmk3 - PhaseAnalysis", 44100.0f) {}
  void Open(float w = 673, float h = 480) { OpenWindow(w, h); }
  GraphPane& Pane() { return fWindow->View().Pane(); }
};

TEST_F(PhaseWindowTest, FirstOpeningFieldsAndOwnRangesPerMode) {
  Open();
  EXPECT_FLOAT_EQ(Pane().fX.lo, -2 * kPi);
  EXPECT_FLOAT_EQ(Pane().fX.hi, 2 * kPi);
  EXPECT_FLOAT_EQ(fWindow->fHZoom->GetValue(), 0.5f);
  EXPECT_FLOAT_EQ(fWindow->fHZoom->GetDefault(), 0.5f);
  EXPECT_EQ(fWindow->View().GetFrameSize().width, 400);
  EXPECT_EQ(fWindow->View().PlotStyle(), 1);
  // The device offers analysis audio: the notice stays hidden.
  ASSERT_TRUE(fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6));
  EXPECT_FALSE(fWindow->fNotice->GetNode().IsVisible());
  // A centre of pi/2 reads "0.50pi".
  ASSERT_TRUE(fWindow->fHPosition->SetValueFromUser(kPi / 2, 0));
  EXPECT_EQ(fWindow->fHPosition->Text().ToUTF8(), "0.50pi");
  EXPECT_FLOAT_EQ((Pane().fX.lo + Pane().fX.hi) / 2, kPi / 2);
  // Rectangular ranges of their own.
  fWindow->SetHorizontalMode(1);
  ASSERT_TRUE(fWindow->fHMin->SetValueFromUser(-kPi, 0));
  EXPECT_FALSE(fWindow->fHMin->SetValueFromUser(Pane().fX.hi - 0.0005f, 0));
  const float rectMax = Pane().fX.hi;
  fWindow->SetCoordinateMode(1);
  EXPECT_EQ(Pane().fX.lo, -22050.0f);
  ASSERT_TRUE(fWindow->fVMax->SetValueFromUser(10000.0f, 0));
  EXPECT_EQ(fWindow->fVMax->Text().ToUTF8(), "+10000");
  fWindow->fHPosition->SetValue(1000.0f);
  EXPECT_EQ(fWindow->fHPosition->Text().ToUTF8(), "+1000");
  fWindow->SetCoordinateMode(0);
  EXPECT_FLOAT_EQ(Pane().fX.lo, -kPi);
  EXPECT_FLOAT_EQ(Pane().fX.hi, rectMax);
  fWindow->SetCoordinateMode(1);
  EXPECT_EQ(Pane().fY.hi, 10000.0f);
  // Shift zooms both axes.
  ASSERT_TRUE(fWindow->fHZoom->SetValueFromUser(2.0f, 0x200));
  EXPECT_NEAR(fWindow->View().YZoom(), 2.0f, 1e-4);
  EXPECT_FLOAT_EQ(fWindow->fVZoom->GetValue(), 2.0f);
}

TEST_F(PhaseWindowTest, MenusChooseTheModes) {
  Open();
  EXPECT_EQ(fWindow->fCoordinateMenu->fMenu.GetCheckedItem(), 1);  // Rectangular
  fWindow->MenuItemSelected(&fWindow->fCoordinateMenu->fMenu, 2, 1);
  EXPECT_TRUE(fWindow->View().IsPolar());
  EXPECT_EQ(fWindow->fCoordinateMenu->fMenu.GetCheckedItem(), 2);
  fWindow->MenuItemSelected(&fWindow->fFrequencyMenu->fMenu, 2, 1);
  EXPECT_TRUE(fWindow->View().IsLinear());
  fWindow->MenuItemSelected(&fWindow->fViewMenu->fMenu, 1, 0);
  EXPECT_EQ(fWindow->View().PlotStyle(), 0);
  fWindow->MenuItemSelected(&fWindow->fVerticalMenu->fMenu, 2, 1);
  EXPECT_TRUE(fWindow->fVMax->IsShown());
}

TEST_F(PhaseWindowTest, AxisTicks) {
  Open();
  fWindow->SetHorizontalMode(1);
  ASSERT_TRUE(fWindow->fHMin->SetValueFromUser(-kPi, 0));
  ASSERT_TRUE(fWindow->fHMax->SetValueFromUser(kPi, 0));
  const auto& x = fWindow->XTicks();
  ASSERT_EQ(x.size(), 9u);
  EXPECT_EQ(x.front().label, "-1.00");
  EXPECT_EQ(x[1].label, "-0.75");
  EXPECT_EQ(x.back().label, "1.00");
  EXPECT_NEAR(x.front().value, -kPi, 1e-5);
  fWindow->SetFrequencyMode(1);
  fWindow->SetCoordinateMode(1);
  const auto& polar = fWindow->XTicks();
  ASSERT_EQ(polar.size(), 9u);
  EXPECT_EQ(polar.front().label, "-20000");
  EXPECT_EQ(polar[1].value - polar[0].value, 5000.0);
  // Logarithmic frequency: the decade values, every second below ten slots.
  fWindow->SetFrequencyMode(0);
  fWindow->SetWindowSize(500, 307);
  std::vector<PhaseWindow::Tick> few;
  fWindow->ComputeLogTicks(few, 5, false);
  ASSERT_EQ(few.size(), 5u);
  EXPECT_EQ(few[0].label, "-10000");
  EXPECT_EQ(few[2].label, "0");
  // No ticks for a range without span.
  std::vector<PhaseWindow::Tick> none;
  Pane().fX.lo = Pane().fX.hi = 3.0f;
  fWindow->ComputeLinearTicks(none, 10, false, 1.0);
  EXPECT_TRUE(none.empty());
}

TEST_F(PhaseWindowTest, SquareGrowBoxAndMinimum) {
  Open();
  struct Case {
    float x, y;
    int modifiers;
    float w, h;
  } cases[] = {{800, 500, 0, 800, 607}, {600, 900, 0, 1093, 900}, {100, 100, 0, 500, 307}, {900, 450, 0x200, 900, 450}};
  for (const Case& c : cases) {
    const float w = fOwner.fWidth ? fOwner.fWidth : 673, h = fOwner.fHeight ? fOwner.fHeight : 480;
    fWindow->MouseDown(Orvanta::Point{w - 3, h - 3}, 0, false);
    fWindow->MouseDragged(Orvanta::Point{c.x - 3, c.y - 3}, c.modifiers);
    fWindow->MouseUp(0);
    EXPECT_EQ(fOwner.fWidth, c.w) << c.x << " " << c.y;
    EXPECT_EQ(fOwner.fHeight, c.h) << c.x << " " << c.y;
  }
  EXPECT_TRUE(fWindow->KeyDown(UString(u" "), 0, ' '));
  EXPECT_TRUE(fWindow->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(fOwner.fClosed, fWindow.get());
}

TEST_F(PhaseWindowTest, SettingsSurviveAReopenAndBadOnesFallBack) {
  Open();
  fWindow->SetCoordinateMode(1);
  fWindow->SetFrequencyMode(1);
  fWindow->SetViewMode(0);
  fWindow->SetColourMode(0);
  ASSERT_TRUE(fWindow->fFloorField->SetValueFromUser(-60.0f, 0));
  ASSERT_TRUE(fWindow->fMaxDeltaField->SetValueFromUser(0.5f, 0));
  ASSERT_TRUE(fWindow->fBrightnessField->SetValueFromUser(0.3f, 0));
  ASSERT_TRUE(fWindow->fVMin->SetValueFromUser(-5000.0f, 0));
  fWindow.reset();
  Open();
  PhaseView& v = fWindow->View();
  EXPECT_TRUE(v.IsPolar());
  EXPECT_TRUE(v.IsLinear());
  EXPECT_EQ(v.PlotStyle(), 0);
  EXPECT_EQ(v.fColorMode, 0);
  EXPECT_EQ(v.fFilterFloor, -60.0f);
  EXPECT_EQ(v.fFilterMaxDelta, 0.5f);
  EXPECT_FLOAT_EQ(v.fBrightness, 0.3f);
  EXPECT_EQ(Pane().fY.lo, -5000.0f);
  fWindow.reset();
  {
    Orvanta::Preference prefs(fBench->GetDevice().GetUID());
    prefs.SetFloat(UString(u"PhaseXMinPolar"), 9000.0f);
    prefs.SetFloat(UString(u"PhaseXMaxPolar"), 100.0f);  // inverted
    prefs.SetFloat(UString(u"PhaseFilterFloor"), NAN);
    prefs.SetFloat(UString(u"PhaseFilterMaxDelta"), 7.0f);
    prefs.SetSInt32(UString(u"PhaseViewMode"), 9);
  }
  Open();
  EXPECT_EQ(Pane().fX.lo, -22050.0f);
  EXPECT_EQ(Pane().fX.hi, 22050.0f);
  EXPECT_EQ(fWindow->View().fFilterFloor, -80.0f);
  EXPECT_EQ(fWindow->View().fFilterMaxDelta, 1.0f);
  EXPECT_EQ(fWindow->fViewMode, 1);
}

// Right = left delayed by 10 samples: the drawn bins lie at their phases on
// screen; pausing keeps the picture while the correlation meter moves.
TEST_F(PhaseWindowTest, DelayedChannelOnScreen) {
  Open();
  fWindow->SetColourMode(0);
  fBench->Show();
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  std::vector<float> source(16384 + 10), left(16384), right(16384);
  for (float& s : source) s = noise(random);
  for (int i = 0; i < 16384; ++i) left[i] = source[i + 10], right[i] = source[i];
  fController->ProcessSamples(left.data(), right.data(), 16384);
  auto shot = fBench->Capture("phase-window");
  ASSERT_GT(shot.Width(), 0);
  PhaseView& v = fWindow->View();
  const GraphData& data = v.PhaseData();
  const Orvanta::Point o = fBench->Origin(v);
  int checked = 0;
  for (int k = 400; k < 8000; k += 397) {
    if (data.extra[k] < -55.0f) continue;  // bright enough to read on screen
    const double expected = std::remainder(2 * M_PI * k * 22050.0 / 8192 * 10 / 44100, 2 * M_PI);
    // The delay's own phase; the window's edges move a bin by a few
    // hundredths (the exact numpy comparison of the same samples is the
    // phase view's test).
    EXPECT_NEAR(data.x[k], expected, 0.05) << k;
    const int px = static_cast<int>(o.x + std::floor(v.Pane().PixelX(data.x[k])));
    const int py = static_cast<int>(o.y + data.y[k]);
    const uint32_t c = shot.At(px, py);
    EXPECT_GT((c >> 16) & 0xFF, 60u) << "bin " << k;
    ++checked;
  }
  EXPECT_GT(checked, 10);
  // Paused: the picture stays, the correlation moves.
  fWindow->fPauseButton->TryState(3, 0);
  ASSERT_TRUE(v.fFrozen);
  const float kept = data.x[1234];
  fWindow->fCorrelation->fCorrelation = 9.0f;
  fController->ProcessSamples(right.data(), right.data(), 16384);
  EXPECT_EQ(data.x[1234], kept);
  EXPECT_NEAR(fWindow->fCorrelation->fCorrelation, 1.0f, 0.001f);
}

// Before the first analysis window the plot holds only its axes and grid
// (greys on black); the first window of two unrelated channels brings the
// bins in the colour map's colours.
TEST_F(PhaseWindowTest, BeforeTheFirstWindowOnlyAxesAndGrid) {
  Open();
  fBench->Show();
  PhaseView& v = fWindow->View();
  auto coloured = [](int, int, uint32_t c) { return IsColouredPixel(c); };
  auto grey = [](int, int, uint32_t c) { return !IsColouredPixel(c) && PixelRed(c) > 30; };
  auto empty = fBench->Capture("phase-before-first-window");
  ASSERT_GT(empty.Width(), 0);
  EXPECT_EQ(CountPixelsIn(*fBench, v.Pane(), empty, coloured), 0);
  EXPECT_GT(CountPixelsIn(*fBench, v.Pane(), empty, grey), 400);  // the grid lines
  std::mt19937 random(9);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  std::vector<float> left(16384), right(16384);
  for (int i = 0; i < 16384; ++i) left[i] = noise(random), right[i] = noise(random);
  fController->ProcessSamples(left.data(), right.data(), 16384);
  auto first = fBench->Capture("phase-first-window");
  EXPECT_GT(CountPixelsIn(*fBench, v.Pane(), first, coloured), 200);
}

// A device rate of 0 counts as 44.1 kHz: the polar frequency axis spans
// +-22,050 Hz.
class PhaseWindowAtNoRateTest : public AnalysisWindowTest<PhaseWindow> {
 protected:
  PhaseWindowAtNoRateTest() : AnalysisWindowTest(673, 480, u"Tavrikmk3 - PhaseAnalysis") {}
};

TEST_F(PhaseWindowAtNoRateTest, ARateOfZeroCountsAsFortyFourPointOneKilohertz) {
  SetRate(0.0f);
  OpenWindow(673, 480);
  EXPECT_EQ(fWindow->SampleRate(), 44100.0f);
  EXPECT_EQ(fWindow->fVMax->GetMaximum(), 22050.0f);
  fWindow->SetCoordinateMode(1);
  EXPECT_EQ(fWindow->fHMin->GetMinimum(), -22050.0f);
  EXPECT_EQ(fWindow->fHMax->GetMaximum(), 22050.0f);
  EXPECT_EQ(fWindow->View().Pane().fX.hi, 22050.0f);
  // A change to 48 kHz and back to 0 while open.
  SetRate(48000.0f);
  fBench->GetDevice().GetDeviceValue(kSampleRate)->NotifyAll();
  EXPECT_EQ(fWindow->fHMax->GetMaximum(), 24000.0f);
  SetRate(0.0f);
  fBench->GetDevice().GetDeviceValue(kSampleRate)->NotifyAll();
  EXPECT_EQ(fWindow->SampleRate(), 44100.0f);
  EXPECT_EQ(fWindow->fHMax->GetMaximum(), 22050.0f);
  EXPECT_FALSE(fWindow->XTicks().empty());
}

}  // namespace
