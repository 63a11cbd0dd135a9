// The oscilloscope window on a device's bench: its first opening, its
// settings surviving a reopen, refused field entries, the grow box, the
// axis labels and a screenshot of a triggered sine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/scope/ScopeWindow.h"
#include "mixer/analysis/window/tests/AnalysisWindowTestSupport.h"
#include "mixer/analysis/views/NumericFieldBlue.h"
#include "mixer/analysis/views/RulerControlPoint.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/ButtonView.h"

namespace {

class ScopeWindowTest : public AnalysisWindowTest<ScopeWindow> {
 protected:
  ScopeWindowTest() : AnalysisWindowTest(873, 440, u"Tavrikmk3 - Oscilloscope", 44100.0f) {}
  void Open(float w = 873, float h = 440) { OpenWindow(w, h); }
  void Enter(NumericField* field, float value) { field->SetValueFromUser(value, 0); }
};

TEST_F(ScopeWindowTest, FirstOpening) {
  Open();
  ScopeView& v = fWindow->View();
  EXPECT_EQ(v.GetXMin(), -3000.0f);
  EXPECT_EQ(v.GetXMax(), 3000.0f);
  EXPECT_EQ(v.GetYMin(), -1.0f);
  EXPECT_EQ(v.GetYMax(), 1.0f);
  EXPECT_EQ(v.GetDisplayMode(), ScopeView::kSplitScreen);
  EXPECT_EQ(v.fStabilize, 2);
  EXPECT_EQ(v.GetTriggerSettings().mode, 0);
  EXPECT_TRUE(v.fRulersVisible);
  EXPECT_EQ(v.Ruler(0).fX, -1000.0f);
  EXPECT_EQ(v.Ruler(1).fX, 1000.0f);
  EXPECT_FALSE(v.fTimeInSamples);
  EXPECT_EQ(v.GetFrameSize().width, 600);
  EXPECT_EQ(v.GetFrameSize().height, 360);
  EXPECT_EQ(fWindow->MeasurementText().ToUTF8().substr(0, 38), "delta= 45.35ms, 2000 samples, 22.0 Hz");
  EXPECT_TRUE(fController->IsRunning());
  // The notice over the plot follows the device's analysis features.
  const bool available = fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6);
  EXPECT_EQ(fWindow->fNotice->fShown, !available);
  EXPECT_EQ(fWindow->fNotice->GetNode().IsVisible(), !available);
  // The amplitude labels -1.00 .. 1.00 by 0.25 on the top pane.
  const auto& amplitude = fWindow->AmplitudeTicks();
  ASSERT_FALSE(amplitude.empty());
  EXPECT_EQ(amplitude.front().label, "-1.00");
  EXPECT_EQ(amplitude.back().label, "1.00");
}

// The panel's menus hold their choices with the current one checked, and a
// choice sets its mode.
TEST_F(ScopeWindowTest, MenusChooseTheModes) {
  Open();
  EXPECT_EQ(fWindow->fViewMenu->fMenu.GetCheckedItem(), 3);  // SplitScreen, the third
  EXPECT_EQ(fWindow->fTriggerMenu->fMenu.GetCheckedItem(), 1);
  EXPECT_EQ(fWindow->fStabilizeMenu->fMenu.GetCheckedItem(), 3);
  fWindow->MenuItemSelected(&fWindow->fTriggerMenu->fMenu, 4, 3);
  EXPECT_EQ(fWindow->View().GetTriggerSettings().mode, 3);
  EXPECT_EQ(fWindow->fTriggerMenu->fMenu.GetCheckedItem(), 4);
  fWindow->MenuItemSelected(&fWindow->fViewMenu->fMenu, 5, 4);
  EXPECT_EQ(fWindow->View().GetDisplayMode(), ScopeView::kAdd);
  fWindow->MenuItemSelected(&fWindow->fTimeUnitMenu->fMenu, 2, 1);
  EXPECT_TRUE(fWindow->View().fTimeInSamples);
  EXPECT_EQ(fWindow->fTimeUnitMenu->fMenu.GetCheckedItem(), 2);
  fWindow->MenuItemSelected(&fWindow->fVerticalMenu->fMenu, 2, 1);
  EXPECT_EQ(fWindow->fVerticalMode, 1);
  EXPECT_TRUE(fWindow->fYMaxField->IsShown());
}

// Every setting survives a reopen, the trigger level 0.3 and the
// magnitude trigger among them.
TEST_F(ScopeWindowTest, SettingsSurviveAReopen) {
  Open();
  fWindow->SetViewMode(ScopeView::kShared);
  fWindow->SetTimeUnit(1);
  fWindow->SetHorizontalMode(1);
  Enter(fWindow->fXMinField, -500.0f);
  Enter(fWindow->fXMaxField, 1500.0f);
  Enter(fWindow->fYMaxField, 0.5f);
  Enter(fWindow->fLevelField, 0.3f);
  Enter(fWindow->fHoldoffField, 0.5f);
  Enter(fWindow->fAxesField, 0.4f);
  fWindow->fMagnitudeBox->TryState(3, 0);
  fWindow->fTriggerRightBox->TryState(3, 0);
  fWindow->SetTriggerMethod(2);
  fWindow->SetStabilizeMethod(1);
  fWindow->ShowRulers(false);
  Enter(fWindow->fRulerLow, -200.0f);
  Enter(fWindow->fRulerHigh, 700.0f);
  fWindow->SetVerticalMode(1);
  Enter(fWindow->fYMinField, -0.25f);
  fWindow->fTriggerLeftBox->TryState(2, 0);
  fWindow->fRisingBox->TryState(2, 0);
  fWindow->fFallingBox->TryState(3, 0);
  fWindow.reset();
  EXPECT_EQ(fController->GetFFTProcessor() != nullptr, true);

  Open();
  ScopeView& v = fWindow->View();
  EXPECT_EQ(v.GetDisplayMode(), ScopeView::kShared);
  EXPECT_TRUE(v.fTimeInSamples);
  EXPECT_EQ(fWindow->fHorizontalMode, 1);
  EXPECT_EQ(v.GetXMin(), -500.0f);
  EXPECT_EQ(v.GetXMax(), 1500.0f);
  EXPECT_EQ(v.GetYMax(), 0.5f);
  EXPECT_FLOAT_EQ(v.GetTriggerSettings().level, 0.3f);
  EXPECT_EQ(v.GetTriggerSettings().type, 2);
  EXPECT_TRUE(v.GetTriggerSettings().onRight);
  EXPECT_EQ(v.GetTriggerSettings().mode, 2);
  EXPECT_EQ(v.fStabilize, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(v.GetHoldoff()), 0.5f);
  EXPECT_FLOAT_EQ(v.fGridBrightness, 0.4f);
  EXPECT_FALSE(v.fRulersVisible);
  EXPECT_EQ(fWindow->fRulerLow->GetValue(), -200.0f);
  EXPECT_TRUE(fWindow->fMagnitudeBox->IsOn());
  EXPECT_EQ(fWindow->fRulerHigh->GetValue(), 700.0f);
  EXPECT_EQ(fWindow->fVerticalMode, 1);
  EXPECT_EQ(v.GetYMin(), -0.25f);
  EXPECT_FALSE(v.GetTriggerSettings().onLeft);
  EXPECT_FALSE(v.GetTriggerSettings().rising);
  EXPECT_TRUE(v.GetTriggerSettings().falling);
  EXPECT_FALSE(fWindow->fTriggerLeftBox->IsOn());
  EXPECT_TRUE(fWindow->fFallingBox->IsOn());

  // A damaged stored range falls back to the first-opening one.
  fWindow.reset();
  {
    Orvanta::Preference prefs(fBench->GetDevice().GetUID());
    prefs.SetFloat(UString(u"ScopeXMin"), 5000.0f);
    prefs.SetFloat(UString(u"ScopeXMax"), NAN);
  }
  Open();
  EXPECT_EQ(fWindow->View().GetXMin(), -3000.0f);
  EXPECT_EQ(fWindow->View().GetXMax(), 3000.0f);
}

TEST_F(ScopeWindowTest, RefusedEntriesGrowBoxSpaceAndClose) {
  Open();
  fWindow->SetTimeUnit(1);
  ScopeView& v = fWindow->View();
  EXPECT_FALSE(fWindow->fXMinField->SetValueFromUser(2999.5f, 0));
  EXPECT_EQ(v.GetXMin(), -3000.0f);
  EXPECT_TRUE(fWindow->fXMaxField->SetValueFromUser(-2998.0f, 0));
  EXPECT_EQ(v.GetXMax(), -2998.0f);
  EXPECT_FALSE(fWindow->fYMinField->SetValueFromUser(0.9995f, 0));
  // Sample ticks: 6000 samples on 600 pixels every 1000.
  Enter(fWindow->fXMaxField, 3000.0f);
  const auto& ticks = fWindow->TimeTicks();
  ASSERT_EQ(ticks.size(), 7u);
  EXPECT_EQ(ticks[0].label, "-3000");
  EXPECT_EQ(ticks[1].position - ticks[0].position, 1000.0f);
  // Seconds and back: the range stays.
  fWindow->SetTimeUnit(0);
  fWindow->SetTimeUnit(1);
  EXPECT_EQ(v.GetXMin(), -3000.0f);
  EXPECT_EQ(v.GetXMax(), 3000.0f);
  // Add mode widens the level field; Left keeps the level 1.5 in the view.
  fWindow->SetViewMode(ScopeView::kAdd);
  EXPECT_TRUE(fWindow->fLevelField->SetValueFromUser(1.5f, 0));
  fWindow->SetViewMode(ScopeView::kLeft);
  EXPECT_FLOAT_EQ(v.GetTriggerSettings().level, 1.5f);
  EXPECT_EQ(fWindow->fLevelField->GetMaximum(), 1.0f);

  // The grow box: a drag below 500 x 400 stops there.
  fWindow->MouseDown(Orvanta::Point{865, 432}, 0, false);
  fWindow->MouseDragged(Orvanta::Point{200, 100}, 0);
  fWindow->MouseUp(0);
  EXPECT_EQ(fOwner.fWidth, 500.0f);
  EXPECT_EQ(fOwner.fHeight, 400.0f);
  EXPECT_EQ(v.GetFrameSize().width, 500 - 273);
  // Space re-arms a single sweep; a press on the plot arms and holds.
  v.fArmed = false;
  EXPECT_TRUE(fWindow->KeyDown(UString(u" "), 0, ' '));
  EXPECT_TRUE(v.fArmed);
  v.fArmed = false;
  fWindow->MouseDown(Orvanta::Point{100, 100}, 0, false);
  EXPECT_TRUE(v.fArmed);
  EXPECT_TRUE(v.fPressed);
  fWindow->MouseUp(0);
  EXPECT_FALSE(v.fPressed);
  // The close command goes to the window manager.
  EXPECT_TRUE(fWindow->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(fOwner.fClosed, fWindow.get());
  EXPECT_FALSE(fWindow->HandleCommand(Orvanta::CommandRecord{2, 3}));
}

// The window at its default size: background, grid, the traces in white
// and the trigger light lit green after a triggered picture.
TEST_F(ScopeWindowTest, ScreenshotOfATriggeredSine) {
  Open();
  fWindow->SetTriggerMethod(2);
  fWindow->SetStabilizeMethod(0);
  fBench->Show();
  std::vector<float> l(1024), r(1024);
  for (int block = 0; block < 60; ++block) {
    for (int i = 0; i < 1024; ++i) {
      const double t = (block * 1024 + i) / 44100.0;
      l[i] = static_cast<float>(0.7 * std::sin(2 * M_PI * 441 * t));
      r[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 882 * t));
    }
    fController->ProcessSamples(l.data(), r.data(), 1024);
  }
  EXPECT_EQ(fWindow->fTriggerLight->fState, 2);
  auto shot = fBench->Capture("scope-window");
  ASSERT_GT(shot.Width(), 0);
  // Inside the top pane: black ground, white trace pixels somewhere in a
  // column at the trigger point's right, grey grid lines.
  ScopeView& v = fWindow->View();
  const Orvanta::Point o = fBench->Origin(v);
  int white = 0, black = 0;
  for (int y = 0; y < 180; ++y) {
    const uint32_t c = shot.At(static_cast<int>(o.x) + 350, static_cast<int>(o.y) + y);
    const int red = (c >> 16) & 0xFF;
    if (red > 200) ++white;
    if (red < 10) ++black;
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 100);
}

namespace {

int ChannelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s <= 16; s += 8) d += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
  return d;
}

}  // namespace

// The ruler readouts are blue text straight on the window's ground, over
// the plot's left and right ends: with the rulers hidden the same pixels
// show the ground, and the text's core is the readout colour.
TEST_F(ScopeWindowTest, RulerReadoutsAreBlueTextOnTheGroundAboveThePlot) {
  Open();
  fBench->Show();
  ScopeView& v = fWindow->View();
  const Orvanta::Point plot = fBench->Origin(v);
  const float plotWidth = v.GetFrameSize().width;
  NumericFieldBlue* readouts[] = {fWindow->fRulerLow, fWindow->fRulerHigh};
  const float expectedX[] = {plot.x, plot.x + plotWidth - 75};
  for (int i = 0; i < 2; ++i) {
    const Orvanta::Point at = fBench->Origin(*readouts[i]);
    EXPECT_EQ(at.x, expectedX[i]);
    EXPECT_EQ(at.y, plot.y - 14);
    EXPECT_EQ(readouts[i]->GetFrameSize().width, 75);
    EXPECT_EQ(readouts[i]->GetFrameSize().height, 13);
  }
  const auto shown = fBench->Capture("scope-rulers-shown");
  fWindow->ShowRulers(false);
  const auto hidden = fBench->Capture("scope-rulers-hidden");
  ASSERT_GT(shown.Width(), 0);
  for (int i = 0; i < 2; ++i) {
    const int x0 = static_cast<int>(expectedX[i]), y0 = static_cast<int>(plot.y - 14);
    int first = -1, last = -1, best = 0;
    uint32_t strongest = 0;
    for (int x = 0; x < 75; ++x)
      for (int y = 0; y < 13; ++y) {
        const int d = ChannelDistance(shown.At(x0 + x, y0 + y), hidden.At(x0 + x, y0 + y));
        if (d <= 6) continue;
        if (first < 0) first = x;
        last = x;
        if (d > best) best = d, strongest = shown.At(x0 + x, y0 + y);
      }
    ASSERT_GE(first, 0) << i;
    if (i == 0) {
      EXPECT_GE(first, 2);
      EXPECT_LE(first, 3);
    } else {
      EXPECT_LE(last, 72);
      EXPECT_GE(last, 71);
    }
    EXPECT_NEAR(int((strongest >> 16) & 0xFF), 26, 14) << i;
    EXPECT_NEAR(int((strongest >> 8) & 0xFF), 60, 14) << i;
    EXPECT_NEAR(int(strongest & 0xFF), 134, 14) << i;
  }
}

// A drag on the left readout moves the left ruler and the measurement
// with it, within -44100..44100 samples; a double click puts it back to
// the value stored for the device.
TEST_F(ScopeWindowTest, DraggingAReadoutMovesItsRulerAndADoubleClickRestoresIt) {
  {
    Orvanta::Preference prefs(fBench->GetDevice().GetUID());
    prefs.SetFloat(UString(u"ScopeMeasureLow"), -600.0f);
  }
  Open();
  NumericFieldBlue& low = *fWindow->fRulerLow;
  ScopeView& v = fWindow->View();
  ASSERT_EQ(low.GetValue(), -600.0f);
  const std::string before = fWindow->MeasurementText().ToUTF8();
  low.MouseDown(Orvanta::Point{10, 5}, 0, false);
  low.MouseDragged(Orvanta::Point{0, -50}, 0);
  low.MouseUp(0);
  const float dragged = low.GetValue();
  EXPECT_NE(dragged, -600.0f);
  EXPECT_EQ(v.Ruler(0).fX, dragged);
  EXPECT_NE(fWindow->MeasurementText().ToUTF8(), before);
  // Far past the range: held at its end.
  for (int i = 0; i < 200; ++i) {
    low.MouseDown(Orvanta::Point{10, 5}, 0, false);
    low.MouseDragged(Orvanta::Point{0, 5000}, 0);
    low.MouseUp(0);
  }
  EXPECT_GE(low.GetValue(), -44100.0f);
  EXPECT_LE(low.GetValue(), 44100.0f);
  EXPECT_EQ(std::fabs(low.GetValue()), 44100.0f);
  low.MouseDown(Orvanta::Point{10, 5}, 0, true);
  EXPECT_EQ(low.GetValue(), -600.0f);
  EXPECT_EQ(v.Ruler(0).fX, -600.0f);
}

// The panel's fields keep their text in the top-left 50 x 12 however large
// their frame: framed 80 x 20, the axes field's light blue text stays
// there (the panel clips the frame at its right edge).
TEST_F(ScopeWindowTest, AnAnalysisFieldFramedLargerKeepsItsTextTopLeft) {
  Open();
  NumericTextEditField& field = *fWindow->fAxesField;
  field.SetSize(80, 20);
  fBench->Show();
  const auto shot = fBench->Capture("scope-axes-field");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point at = fBench->Origin(field);
  int inside = 0, outside = 0;
  for (int y = 1; y < 19; ++y)
    for (int x = 1; x < 79; ++x) {
      const uint32_t p = shot.At(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
      const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (blue - red < 60 || green < 120) continue;  // not the text's light blue
      (x < 50 && y < 12 ? inside : outside)++;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

// A model offering neither analysis feature at its rate: at the window
// manager's default size the notice lies centred over the plot, its white
// text drawn above the grid, and the grid shows around it.
class ScopeWindowWithoutAnalysisTest : public AnalysisWindowTest<ScopeWindow> {
 protected:
  ScopeWindowWithoutAnalysisTest() : AnalysisWindowTest(800, 400, u"Ostrel - Oscilloscope", 44100.0f, 4) {}
};

TEST_F(ScopeWindowWithoutAnalysisTest, ScreenshotShowsTheNoticeOverTheGrid) {
  ASSERT_FALSE(fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6));
  OpenWindow(800, 400);
  ScopeView& v = fWindow->View();
  ExpectNoticeCentredOver(v);
  if (HasFatalFailure()) return;
  ScopeStatusNotification& notice = *fWindow->fNotice;
  fBench->Show();
  auto shot = fBench->Capture("scope-notice");
  ASSERT_GT(shot.Width(), 0);
  // The grid of the top pane: a grey line at a time label away from the
  // rulers, black ground beside it, both away from the notice.
  GraphPane& top = v.TopPane();
  const Orvanta::Point t = fBench->Origin(top);
  const int row = static_cast<int>(t.y + top.PixelY(0.625f));
  const auto& ticks = fWindow->TimeTicks();
  auto far = std::find_if(ticks.begin(), ticks.end(), [](const AxisTick& k) { return k.position > 1500; });
  ASSERT_NE(far, ticks.end());
  const int column = static_cast<int>(t.x + top.PixelX(far->position));
  const uint32_t line = shot.At(column, row), ground = shot.At(column + 10, row);
  EXPECT_GT(PixelRed(line), 40) << std::hex << line;
  EXPECT_LT(PixelRed(line), 140) << std::hex << line;
  EXPECT_NEAR(PixelRed(line), PixelBlue(line), 8) << std::hex << line;
  EXPECT_LT(PixelRed(ground), 20) << std::hex << ground;
  // Hidden, the plot under it shows: the notice's text was brighter than
  // the plot, and its half-dark ground dimmed the plot's lines.
  notice.SetVisible(false);
  v.Invalidate();
  auto hidden = fBench->Capture("scope-notice-hidden");
  EXPECT_GT(BrighterPixelsIn(*fBench, notice, shot, hidden, 150), 30);
  EXPECT_GT(BrighterPixelsIn(*fBench, notice, hidden, shot, 60), 20);
}

}  // namespace
