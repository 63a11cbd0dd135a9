// The spectral analysis window on a device's bench: layout and grow box,
// the EQ overlay by view mode and active channel, the range fields, the
// axis labels, settings over a reopen, and a known sine against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/spectral/SpectralWindow.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/analysis/window/tests/AnalysisWindowTestSupport.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/ButtonView.h"

namespace {

class SpectralWindowTest : public AnalysisWindowTest<SpectralWindow> {
 protected:
  SpectralWindowTest() : AnalysisWindowTest(848, 505, u"Tavrikmk3 - FFTAnalysis", 48000.0f) {}
  void Open(float w = 848, float h = 505) { OpenWindow(w, h); }
  GraphPane& Pane(int i = 0) { return fWindow->Graph(i).Pane(); }
};

TEST_F(SpectralWindowTest, LayoutAndGrowBox) {
  Open();
  fWindow->SetViewMode(SpectralWindow::kSplitH);
  const Orvanta::Rect g1 = fWindow->Graph(0).GetFrame(), g2 = fWindow->Graph(1).GetFrame();
  EXPECT_EQ(g1.x, 80);
  EXPECT_EQ(g1.width, 282);
  EXPECT_EQ(g2.x, 373);
  EXPECT_EQ(g2.width, 282);
  EXPECT_EQ(g1.y, 40);
  EXPECT_EQ(g1.height, 425);
  EXPECT_EQ(g2.height, 425);
  EXPECT_TRUE(fWindow->Graph(1).IsShown());
  // The device offers analysis audio: the notice stays hidden.
  ASSERT_TRUE(fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6));
  EXPECT_FALSE(fWindow->fNotice->GetNode().IsVisible());
  fWindow->SetViewMode(SpectralWindow::kLeft);
  EXPECT_FALSE(fWindow->Graph(1).IsShown());
  // The grow box: 300 x 200 gives the minimum, Shift keeps the graph area square.
  fWindow->MouseDown(Orvanta::Point{845, 502}, 0, false);
  fWindow->MouseDragged(Orvanta::Point{297, 197}, 0);
  fWindow->MouseUp(0);
  EXPECT_EQ(fOwner.fWidth, 500);
  EXPECT_EQ(fOwner.fHeight, 307);
  fWindow->MouseDown(Orvanta::Point{497, 304}, 0, false);
  fWindow->MouseDragged(Orvanta::Point{897, 397}, 0x200);
  fWindow->MouseUp(0);
  EXPECT_EQ(fOwner.fWidth, 900);
  EXPECT_EQ(fOwner.fHeight, 707);
  EXPECT_TRUE(fWindow->KeyDown(UString(u" "), 0, ' '));
  EXPECT_TRUE(fWindow->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(fOwner.fClosed, fWindow.get());
}

// With an active mono input 5: Left shows channel 4's EQ, Right channel
// 5's, split screen both; Max and Shared none (the box disabled); Subtract
// never, with its own level ranges and floor.
TEST_F(SpectralWindowTest, EqOverlayByViewMode) {
  Value* active = fBench->GetDevice().GetDeviceValue(kActiveIOID);
  ASSERT_NE(active, nullptr);
  active->SetFromHardware(5.0f);
  int channel = -1;
  bool output = true;
  ASSERT_TRUE(fBench->GetDevice().GetActiveIO(&channel, &output));
  ASSERT_EQ(channel, 5);
  ASSERT_FALSE(output);
  Open();
  struct Case {
    int mode;
    bool eq;
    uint32_t c1, c2;
  } cases[] = {
      {SpectralWindow::kLeft, true, 4, 5},    {SpectralWindow::kRight, true, 5, 5},
      {SpectralWindow::kSplitH, true, 4, 5},  {SpectralWindow::kSplitV, true, 4, 5},
      {SpectralWindow::kMax, false, 0, 0},    {SpectralWindow::kShared, false, 0, 0},
      {SpectralWindow::kSubtract, false, 0, 0},
  };
  for (const Case& c : cases) {
    fWindow->SetViewMode(c.mode);
    EXPECT_EQ(fWindow->Graph(0).IsEQShown(), c.eq) << c.mode;
    EXPECT_EQ(fWindow->EqCheckBoxEnabled(), c.eq) << c.mode;
    if (c.eq) {
      EXPECT_EQ(fWindow->Graph(0).Channel(), c.c1) << c.mode;
      EXPECT_EQ(fWindow->Graph(1).Channel(), c.c2) << c.mode;
    }
  }
  // Subtract: its own ranges and floor.
  EXPECT_EQ(fWindow->Graph(0).GetAnalysisSource(), 8);
  EXPECT_EQ(Pane().fY.lo, -64 + 24.0f);
  EXPECT_EQ(Pane().fY.hi, 64 + 24.0f);
  EXPECT_EQ(fWindow->Graph(0).SpectrumDisplay().GetSpectrogramFloor(), -24.0f);
  EXPECT_TRUE(fWindow->fVMax->SetValueFromUser(120.0f, 0));
  EXPECT_EQ(fWindow->fYMaxSubtract, 120.0f);
  EXPECT_EQ(fWindow->fYMax, 0.0f);
  fWindow->SetViewMode(SpectralWindow::kLeft);
  EXPECT_EQ(Pane().fY.hi, 24.0f);
  EXPECT_EQ(fWindow->fVMax->GetMaximum(), 0.0f);
  // A stereo pair shows its EQ in Max.
  ASSERT_NE(fBench->GetDevice().GetInputValue(5, kInput, kInputIsStereoPair), nullptr);
  fBench->GetDevice().GetInputValue(5, kInput, kInputIsStereoPair)->SetFromHardware(1.0f);
  fWindow->SetViewMode(SpectralWindow::kMax);
  EXPECT_TRUE(fWindow->IsStereo());
  EXPECT_TRUE(fWindow->Graph(0).IsEQShown());
  EXPECT_EQ(fWindow->Graph(0).Channel(), 4u);
}

TEST_F(SpectralWindowTest, MenusChooseTheModes) {
  Open();
  EXPECT_EQ(fWindow->fViewMenu->fMenu.GetCheckedItem(), 6);  // Max, the sixth
  fWindow->MenuItemSelected(&fWindow->fViewMenu->fMenu, 7, 6);
  EXPECT_EQ(fWindow->fViewMode, SpectralWindow::kSubtract);
  EXPECT_EQ(fWindow->fViewMenu->fMenu.GetCheckedItem(), 7);
  fWindow->MenuItemSelected(&fWindow->fScaleMenu->fMenu, 2, 1);
  EXPECT_TRUE(fWindow->Graph(0).IsLinearFrequency());
  EXPECT_TRUE(fWindow->Graph(1).IsLinearFrequency());
  fWindow->MenuItemSelected(&fWindow->fColorMenu->fMenu, 1, 0);
  EXPECT_EQ(fWindow->fColorMode, 0);
}

TEST_F(SpectralWindowTest, RangeFields) {
  Open();
  fWindow->SetHorizontalMode(0);
  fWindow->SetVerticalMode(0);
  const float centre = (Pane().fX.lo + Pane().fX.hi) / 2;
  ASSERT_TRUE(fWindow->fHZoom->SetValueFromUser(2.0f, 0));
  EXPECT_NEAR(Pane().fX.hi - Pane().fX.lo, 11995.0f, 0.01f);
  EXPECT_NEAR((Pane().fX.lo + Pane().fX.hi) / 2, centre, 0.01f);
  ASSERT_TRUE(fWindow->fVZoom->SetValueFromUser(1.0f, 0));
  EXPECT_FLOAT_EQ(Pane().fY.hi - Pane().fY.lo, 64.0f);
  ASSERT_TRUE(fWindow->fVZoom->SetValueFromUser(4.0f, 0));
  EXPECT_FLOAT_EQ(Pane().fY.hi - Pane().fY.lo, 16.0f);
  EXPECT_FALSE(fWindow->fHMin->SetValueFromUser(Pane().fX.hi, 0));
  fWindow->fHPosition->SetValue(1000.0f);
  EXPECT_EQ(fWindow->fHPosition->Text().ToUTF8(), "+1000");
  // Both graphs follow.
  EXPECT_EQ(Pane(1).fX.lo, Pane().fX.lo);
}

TEST_F(SpectralWindowTest, AxisLabels) {
  Open();
  std::vector<SpectralWindow::Tick> ticks;
  GraphPane& pane = Pane();
  VCEQGraphView& g = fWindow->Graph(0);
  g.SpectrumDisplay().SetYMinimum(-64);
  g.SpectrumDisplay().SetYMaximum(0);
  fWindow->SpectralLevelTicks(g, 0, ticks, 15);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front().text, "-60");
  EXPECT_EQ(ticks.back().text, "0");
  EXPECT_EQ(ticks[1].value - ticks[0].value, 6.0);
  ticks.clear();
  fWindow->SetFrequencyScale(1);
  g.SpectrumDisplay().SetMinFrequency(0);
  g.SpectrumDisplay().SetMaxFrequency(22050);
  fWindow->SpectralLinearTicks(g, 0, ticks, 15, 0);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[1].value - ticks[0].value, 2500.0);
  EXPECT_EQ(ticks.back().text, "20000");
  // Gain: internal -40 .. 24; by 6 dB at n = 8, by 12 at n = 4..7.
  pane.fY.Set(-40, 24, false);
  for (uint32_t n : {8u, 4u, 7u}) {
    ticks.clear();
    fWindow->SpectralLinearTicks(g, 0, ticks, n, 2);
    ASSERT_FALSE(ticks.empty()) << n;
    EXPECT_EQ(ticks.front().text, n == 8 ? "-24.0" : "-24") << n;
    EXPECT_EQ(ticks.back().text, n == 8 ? "24.0" : "24") << n;
    EXPECT_EQ(ticks[1].value - ticks[0].value, n == 8 ? 6.0 : 12.0) << n;
  }
  // Fewer than 6 logarithmic labels: 0, 100 and 10000.
  ticks.clear();
  fWindow->SetFrequencyScale(0);
  fWindow->SpectralLogFrequencyTicks(g, 0, ticks, 5);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[1].text, "100");
  EXPECT_EQ(ticks[2].text, "10000");
}

TEST_F(SpectralWindowTest, SettingsSurviveAReopen) {
  Open();
  fWindow->SetViewMode(SpectralWindow::kSplitV);
  fWindow->SetColorMode(0);
  fWindow->SetFrequencyScale(1);
  fWindow->SetHorizontalMode(1);
  ASSERT_TRUE(fWindow->fHMin->SetValueFromUser(100.0f, 0));
  ASSERT_TRUE(fWindow->fVMin->SetValueFromUser(-90.0f, 0));
  ASSERT_TRUE(fWindow->fFloorField->SetValueFromUser(-100.0f, 0));
  ASSERT_TRUE(fWindow->fAlphaField->SetValueFromUser(0.5f, 0));
  fWindow->fShowSpectrogramBox->TryState(3, 0);
  fWindow.reset();
  Open();
  EXPECT_EQ(fWindow->fViewMode, SpectralWindow::kSplitV);
  EXPECT_EQ(fWindow->fColorMode, 0);
  EXPECT_TRUE(fWindow->Graph(0).IsLinearFrequency());
  EXPECT_EQ(Pane().fX.lo, 100.0f);
  EXPECT_EQ(Pane().fY.lo, -90 + 24.0f);
  EXPECT_EQ(fWindow->Graph(0).SpectrumDisplay().GetSpectrogramFloor(), -100.0f);
  EXPECT_EQ(fWindow->Graph(0).SpectrumDisplay().GetSpectrogramAlpha(), 0.5f);
  EXPECT_TRUE(fWindow->Graph(0).GetAnalysisMode() & 2);
  // Damaged stored values fall back.
  fWindow.reset();
  {
    Orvanta::Preference prefs(fBench->GetDevice().GetUID());
    prefs.SetFloat(UString(u"SpectralXMinRect"), 30000.0f);
    prefs.SetFloat(UString(u"SpectralXMaxRect"), NAN);
    prefs.SetFloat(UString(u"SpectralWindowFloor"), 50.0f);
  }
  Open();
  EXPECT_EQ(Pane().fX.lo, 10.0f);
  EXPECT_EQ(Pane().fX.hi, 24000.0f);
  EXPECT_EQ(fWindow->Graph(0).SpectrumDisplay().GetSpectrogramFloor(), -1.0f);
}

// A 1 kHz sine at -6 dBFS on the left: the curve's highest point is the
// display point of 1 kHz at numpy's level; the spectrogram's brightest
// column and the screenshot's peak are there too. Pausing stops both while
// the analysis goes on.
TEST_F(SpectralWindowTest, KnownSineAgainstNumpy) {
  Open();
  fWindow->SetViewMode(SpectralWindow::kLeft);
  fWindow->fShowSpectrogramBox->TryState(3, 0);
  fController->SetRunning(true);
  fBench->Show();
  std::vector<float> l(16384), r(16384, 0.0f);
  for (int i = 0; i < 16384; ++i) l[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0));
  fController->ProcessSamples(l.data(), r.data(), 16384);
  ASSERT_EQ(fController->fLastWindows, 1);
  VCEQSpectrumDisplay& d = fWindow->Graph(0).SpectrumDisplay();
  uint32_t peak = 0;
  for (uint32_t i = 1; i < d.PointCount(); ++i)
    if (d.Line1().y[i] > d.Line1().y[peak]) peak = i;
  EXPECT_NEAR(d.Line1().x[peak], 999.03f, 0.01f);
  std::vector<double> reference;
  ASSERT_TRUE(controls_test::RunNumpy(R"(N=16384
n=np.arange(N)
s=(0.5*np.sin(2*np.pi*1000.0*n/48000.0)).astype(np.float32).astype(np.float64)
w=np.kaiser(N,0.001*(N-1)/2); w=w/np.sqrt(np.sum(w*w))
X=np.fft.rfft(s*w)[:8192]
print(10*np.log10(np.abs(X[341])**2)-34)
)",
                                      reference));
  ASSERT_EQ(reference.size(), 1u);
  EXPECT_NEAR(d.Line1().y[peak] - 24, reference[0], 0.05);

  auto shot = fBench->Capture("spectral-window");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point o = fBench->Origin(fWindow->Graph(0));
  const int expected = static_cast<int>(o.x + Pane().PixelX(d.Line1().x[peak]));
  int topX = -1;
  for (int y = static_cast<int>(o.y); y < static_cast<int>(o.y) + 200 && topX < 0; ++y)
    for (int x = static_cast<int>(o.x); x < static_cast<int>(o.x) + 575; ++x) {
      const uint32_t c = shot.At(x, y);
      // The curve of the combined spectrum is white.
      if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200) {
        topX = x;
        break;
      }
    }
  EXPECT_NEAR(topX, expected, 1);
  const uint8_t* row = d.Bitmap()->Pixels();
  auto heat = [&](int x) { return 4 * row[4 * x + 2] - row[4 * x + 1] - 4 * row[4 * x]; };
  int hottest = 0;
  for (int x = 1; x < d.Bitmap()->Width(); ++x)
    if (heat(x) > heat(hottest)) hottest = x;
  EXPECT_NEAR(hottest, expected - o.x, 1);

  // A sine exactly on bin 341 (999.02 Hz) reads -6.16 dB.
  for (int i = 0; i < 16384; ++i) l[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 341.0 * i / 16384.0));
  fController->ProcessSamples(l.data(), r.data(), 16384);
  EXPECT_NEAR(d.Line1().y[peak] - 24, -6.16, 0.01);

  // Paused: curve and spectrogram keep still, the analysis goes on.
  fWindow->fPauseButton->TryState(3, 0);
  const float kept = d.Line1().y[peak];
  const uint32_t ring = d.RingStart();
  const uint32_t written = fController->GetFFTProcessor()->writePos;
  for (int i = 0; i < 16384; ++i) l[i] = 0.0f;
  fController->ProcessSamples(l.data(), r.data(), 16384);
  EXPECT_EQ(d.Line1().y[peak], kept);
  EXPECT_EQ(d.RingStart(), ring);
  EXPECT_GT(fController->GetFFTProcessor()->writePos, written);
}

// Subtract's level fields take -144..144 dB; the other modes stop at 0.
TEST_F(SpectralWindowTest, SubtractLevelFieldsSpanBothSigns) {
  Open();
  fWindow->SetVerticalMode(1);
  fWindow->SetViewMode(SpectralWindow::kSubtract);
  for (NumericTextEditField* f : {fWindow->fVMin, fWindow->fVMax, fWindow->fVPosition}) {
    EXPECT_EQ(f->GetMinimum(), -144.0f);
    EXPECT_EQ(f->GetMaximum(), 144.0f);
  }
  ASSERT_TRUE(fWindow->fVMax->SetValueFromUser(144.0f, 0));
  ASSERT_TRUE(fWindow->fVMin->SetValueFromUser(-144.0f, 0));
  EXPECT_EQ(Pane().fY.lo, -144 + 24.0f);
  EXPECT_EQ(Pane().fY.hi, 144 + 24.0f);
  EXPECT_FALSE(fWindow->fVMin->SetValueFromUser(144.0f, 0));  // no span left
  fWindow->SetViewMode(SpectralWindow::kLeft);
  EXPECT_EQ(fWindow->fVMin->GetMaximum(), 0.0f);
  EXPECT_EQ(Pane().fY.hi, 24.0f);
  // Subtract comes back with its own range.
  fWindow->SetViewMode(SpectralWindow::kSubtract);
  EXPECT_EQ(Pane().fY.lo, -144 + 24.0f);
  EXPECT_EQ(Pane().fY.hi, 144 + 24.0f);
}

// Split screen: pausing holds the curves and spectrograms of both graphs
// while the analysis goes on; going on again moves them.
TEST_F(SpectralWindowTest, PauseHoldsBothGraphs) {
  Open();
  fWindow->SetViewMode(SpectralWindow::kSplitH);
  fWindow->fShowSpectrogramBox->TryState(3, 0);
  fController->SetRunning(true);
  fBench->Show();
  std::vector<float> l(16384), r(16384);
  auto feed = [&](double fl, double fr) {
    for (int i = 0; i < 16384; ++i) {
      l[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * fl * i / 48000.0));
      r[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * fr * i / 48000.0));
    }
    fController->ProcessSamples(l.data(), r.data(), 16384);
  };
  feed(1000, 3000);
  VCEQSpectrumDisplay* d[2] = {&fWindow->Graph(0).SpectrumDisplay(), &fWindow->Graph(1).SpectrumDisplay()};
  std::vector<float> kept[2];
  uint32_t ring[2];
  for (int g = 0; g < 2; ++g) {
    kept[g].assign(d[g]->Line1().y, d[g]->Line1().y + d[g]->PointCount());
    ring[g] = d[g]->RingStart();
  }
  fWindow->fPauseButton->TryState(3, 0);
  const uint32_t written = fController->GetFFTProcessor()->writePos;
  feed(5000, 200);
  EXPECT_GT(fController->GetFFTProcessor()->writePos, written);
  for (int g = 0; g < 2; ++g) {
    EXPECT_TRUE(std::equal(kept[g].begin(), kept[g].end(), d[g]->Line1().y)) << g;
    EXPECT_EQ(d[g]->RingStart(), ring[g]) << g;
  }
  fWindow->fPauseButton->TryState(0, 0);
  feed(5000, 200);
  for (int g = 0; g < 2; ++g) {
    EXPECT_FALSE(std::equal(kept[g].begin(), kept[g].end(), d[g]->Line1().y)) << g;
    EXPECT_NE(d[g]->RingStart(), ring[g]) << g;
  }
}

// Ranges that went wrong give no labels on the level, frequency and gain
// axes.
TEST_F(SpectralWindowTest, RangesThatWentWrongGiveNoLabels) {
  Open();
  VCEQGraphView& g = fWindow->Graph(0);
  struct Range {
    float lo, hi;
    bool gainToo;
  };
  const float inf = INFINITY;
  for (const Range r : {Range{5, 5, true}, Range{10, -10, true}, Range{NAN, 0, true}, Range{0, NAN, true},
                        Range{0, inf, false}, Range{-inf, inf, false}}) {
    Pane().fX.lo = Pane().fY.lo = r.lo;
    Pane().fX.hi = Pane().fY.hi = r.hi;
    std::vector<SpectralWindow::Tick> ticks;
    fWindow->SpectralLevelTicks(g, 0, ticks, 15);
    EXPECT_TRUE(ticks.empty()) << r.lo << " " << r.hi;
    fWindow->SpectralLinearTicks(g, 0, ticks, 15, 0);
    EXPECT_TRUE(ticks.empty()) << r.lo << " " << r.hi;
    if (r.gainToo) {
      fWindow->SpectralLinearTicks(g, 0, ticks, 8, 2);
      EXPECT_TRUE(ticks.empty()) << r.lo << " " << r.hi;
    }
  }
}

// A device rate of 0 counts as 44.1 kHz: the frequency fields end at
// 22,050 Hz, also after a change while open.
class SpectralWindowAtNoRateTest : public AnalysisWindowTest<SpectralWindow> {
 protected:
  SpectralWindowAtNoRateTest() : AnalysisWindowTest(848, 505, u"Tavrikmk3 - FFTAnalysis") {}
};

TEST_F(SpectralWindowAtNoRateTest, ARateOfZeroCountsAsFortyFourPointOneKilohertz) {
  SetRate(0.0f);
  OpenWindow(848, 505);
  EXPECT_EQ(fWindow->Nyquist(), 22050.0f);
  EXPECT_EQ(fWindow->fHMax->GetMaximum(), 22050.0f);
  Value* rate = fBench->GetDevice().GetDeviceValue(kSampleRate);
  ASSERT_NE(rate, nullptr);
  SetRate(96000.0f);
  rate->NotifyAll();
  EXPECT_EQ(fWindow->fHMax->GetMaximum(), 48000.0f);
  SetRate(0.0f);
  rate->NotifyAll();
  EXPECT_EQ(fWindow->fHMax->GetMaximum(), 22050.0f);
  std::vector<SpectralWindow::Tick> ticks;
  fWindow->SetFrequencyScale(1);
  fWindow->SpectralLinearTicks(fWindow->Graph(0), 0, ticks, 15, 0);
  EXPECT_FALSE(ticks.empty());
}

// The rest of the stored settings over a reopen: Subtract's own ranges and
// floor, the maxima, the axes brightness, the curve box and both field
// modes.
TEST_F(SpectralWindowTest, SubtractRangesAndTheRestSurviveAReopen) {
  Open();
  ASSERT_EQ(fWindow->Graph(0).GetAnalysisMode() & 1, 1u);
  ASSERT_TRUE(fWindow->fHMax->SetValueFromUser(12000.0f, 0));
  ASSERT_TRUE(fWindow->fVMax->SetValueFromUser(-6.0f, 0));
  ASSERT_TRUE(fWindow->fBrightnessField->SetValueFromUser(0.25f, 0));
  fWindow->fShowFFTBox->TryState(2, 0);
  fWindow->SetViewMode(SpectralWindow::kSubtract);
  ASSERT_TRUE(fWindow->fVMax->SetValueFromUser(100.0f, 0));
  ASSERT_TRUE(fWindow->fVMin->SetValueFromUser(-20.0f, 0));
  ASSERT_TRUE(fWindow->fFloorField->SetValueFromUser(-50.0f, 0));
  fWindow->SetHorizontalMode(0);
  fWindow->SetVerticalMode(0);
  fWindow.reset();
  Open();
  EXPECT_EQ(fWindow->fViewMode, SpectralWindow::kSubtract);
  EXPECT_EQ(fWindow->fHorizontalMode, 0);
  EXPECT_EQ(fWindow->fVerticalMode, 0);
  EXPECT_EQ(Pane().fX.hi, 12000.0f);
  EXPECT_EQ(Pane().fY.lo, -20 + 24.0f);
  EXPECT_EQ(Pane().fY.hi, 100 + 24.0f);
  EXPECT_EQ(fWindow->Graph(0).SpectrumDisplay().GetSpectrogramFloor(), -50.0f);
  EXPECT_FLOAT_EQ(fWindow->Graph(0).GetGridBrightness(), 0.25f);
  EXPECT_EQ(fWindow->Graph(0).GetAnalysisMode() & 1, 0u);
  EXPECT_EQ(fWindow->Graph(1).GetAnalysisMode() & 1, 0u);
  fWindow->SetViewMode(SpectralWindow::kLeft);
  EXPECT_EQ(Pane().fY.hi, -6 + 24.0f);
  EXPECT_EQ(fWindow->Graph(0).SpectrumDisplay().GetSpectrogramFloor(), -80.0f);
}

// The EQ box over a reopen: switched off on a mono input in Left, the
// window opens again without the EQ overlay; on again, with it.
TEST_F(SpectralWindowTest, TheEqBoxSurvivesAReopen) {
  Value* active = fBench->GetDevice().GetDeviceValue(kActiveIOID);
  ASSERT_NE(active, nullptr);
  active->SetFromHardware(5.0f);
  Open();
  fWindow->SetViewMode(SpectralWindow::kLeft);
  ASSERT_TRUE(fWindow->ShowEqControls());
  ASSERT_TRUE(fWindow->Graph(0).IsEQShown());
  fWindow->fShowEqBox->TryState(2, 0);
  EXPECT_FALSE(fWindow->ShowEqControls());
  EXPECT_FALSE(fWindow->Graph(0).IsEQShown());
  fWindow.reset();
  Open();
  EXPECT_FALSE(fWindow->ShowEqControls());
  EXPECT_FALSE(fWindow->Graph(0).IsEQShown());
  fWindow->fShowEqBox->TryState(3, 0);
  fWindow.reset();
  Open();
  EXPECT_TRUE(fWindow->ShowEqControls());
  EXPECT_TRUE(fWindow->Graph(0).IsEQShown());
}

}  // namespace
