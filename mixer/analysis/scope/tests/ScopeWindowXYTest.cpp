// The XY scope window on a device's bench: defaults, Shift-coupled zooms,
// refused ranges, the square grow box, the axis ticks, settings surviving a
// reopen and pause with moving meters.
#include <gtest/gtest.h>

#include <cmath>

#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/scope/ScopeWindowXY.h"
#include "mixer/analysis/window/tests/AnalysisWindowTestSupport.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/ButtonView.h"

namespace {

class ScopeWindowXYTest : public AnalysisWindowTest<ScopeWindowXY> {
 protected:
  ScopeWindowXYTest() : AnalysisWindowTest(673, 480, u"Tavrikmk3 - XYPlot") {}
  void Open() { OpenWindow(673, 480); }
};

TEST_F(ScopeWindowXYTest, DefaultsTicksAndCoupledZooms) {
  Open();
  ScopeViewXY& v = fWindow->View();
  EXPECT_EQ(v.PlotMode(), 1u);  // Scatter
  EXPECT_EQ(v.fColorMode, 1u);  // Color
  EXPECT_EQ(fWindow->fHorizontalMode, 0);
  EXPECT_EQ(v.GetXMin(), -1.1f);
  EXPECT_EQ(v.GetYMax(), 1.1f);
  EXPECT_EQ(v.fGridBrightness, 1.0f);
  EXPECT_EQ(v.GetPersistenceLength(), 30000u);
  EXPECT_EQ(v.GetPersistenceDecay(), 0.0f);
  EXPECT_EQ(v.GetFrameSize().width, 400);
  EXPECT_EQ(v.GetFrameSize().height, 400);
  // 9 ticks by 0.25 at 400 pixels.
  const auto& x = fWindow->TicksX();
  ASSERT_EQ(x.size(), 9u);
  EXPECT_EQ(x.front().label, "-1.00");
  EXPECT_EQ(x[1].label, "-0.75");
  EXPECT_EQ(x.back().label, "1.00");
  EXPECT_EQ(fWindow->TicksY().size(), 9u);
  // 0.2 .. 0.3 starts at 0.225; 1.5 .. 2 has none.
  fWindow->SetHorizontalMode(1);
  ASSERT_TRUE(fWindow->fXMaxField->SetValueFromUser(0.3f, 0));
  ASSERT_TRUE(fWindow->fXMinField->SetValueFromUser(0.2f, 0));
  ASSERT_FALSE(fWindow->TicksX().empty());
  EXPECT_EQ(fWindow->TicksX().front().label, "0.225");
  ASSERT_TRUE(fWindow->fXMaxField->SetValueFromUser(2.0f, 0));
  ASSERT_TRUE(fWindow->fXMinField->SetValueFromUser(1.5f, 0));
  EXPECT_TRUE(fWindow->TicksX().empty());
  // A minimum 0.0005 below the maximum is refused.
  EXPECT_FALSE(fWindow->fXMinField->SetValueFromUser(1.9995f, 0));
  EXPECT_EQ(v.GetXMin(), 1.5f);
  // Shift couples the zooms.
  ASSERT_TRUE(fWindow->fYZoomField->SetValueFromUser(4.0f, 0x200));
  EXPECT_FLOAT_EQ(v.GetVerticalZoom(), 4.0f);
  EXPECT_FLOAT_EQ(v.GetHorizontalZoom(), 4.0f);
  EXPECT_FLOAT_EQ(fWindow->fXZoomField->GetValue(), 4.0f);
  ASSERT_TRUE(fWindow->fYZoomField->SetValueFromUser(2.0f, 0));
  EXPECT_FLOAT_EQ(v.GetHorizontalZoom(), 4.0f);
  // MinMax on the vertical axis: "Max" above "Min".
  fWindow->SetVerticalMode(1);
  EXPECT_TRUE(fWindow->fYMaxField->IsShown());
  EXPECT_LT(fWindow->fYMaxField->GetFrameOrigin().y, fWindow->fYMinField->GetFrameOrigin().y);
  EXPECT_EQ(fWindow->Panel().fOutlines.size(), 4u);
}

TEST_F(ScopeWindowXYTest, MenusChooseTheModes) {
  Open();
  EXPECT_EQ(fWindow->fViewMenu->fMenu.GetCheckedItem(), 2);  // Scatter
  EXPECT_EQ(fWindow->fColorMenu->fMenu.GetCheckedItem(), 2);  // Color
  fWindow->MenuItemSelected(&fWindow->fViewMenu->fMenu, 1, 0);
  EXPECT_EQ(fWindow->View().PlotMode(), 0u);
  EXPECT_EQ(fWindow->fViewMenu->fMenu.GetCheckedItem(), 1);
  fWindow->MenuItemSelected(&fWindow->fColorMenu->fMenu, 1, 0);
  EXPECT_EQ(fWindow->View().fColorMode, 0u);
  fWindow->MenuItemSelected(&fWindow->fHorizontalMenu->fMenu, 2, 1);
  EXPECT_TRUE(fWindow->fXMinField->IsShown());
  EXPECT_FALSE(fWindow->fXZoomField->IsShown());
}

// Without Shift the grow box keeps the plot square: w - h = 193, at least
// 500 x 307; with Shift the size follows the pointer.
TEST_F(ScopeWindowXYTest, SquareResize) {
  Open();
  struct Case {
    float x, y;
    int modifiers;
    float w, h;
  } cases[] = {
      {900, 600, 0, 900 - 273 + 273, 900 - 273 + 80},  // side = max(627, 520)
      {700, 800, 0, 720 + 273, 720 + 80},                // side = max(427, 720)
      {100, 100, 0, 500, 307},
      {900, 400, 0x200, 900, 400},
  };
  for (const Case& c : cases) {
    fWindow->MouseDown(Orvanta::Point{fOwner.fWidth ? fOwner.fWidth - 5 : 668, fOwner.fHeight ? fOwner.fHeight - 5 : 475},
                       0, false);
    fWindow->MouseDragged(Orvanta::Point{c.x - 5, c.y - 5}, c.modifiers);
    fWindow->MouseUp(0);
    EXPECT_EQ(fOwner.fWidth, c.w) << c.x << " " << c.y;
    EXPECT_EQ(fOwner.fHeight, c.h) << c.x << " " << c.y;
    if (!c.modifiers) {
      EXPECT_EQ(fOwner.fWidth - fOwner.fHeight, 193);
    }
  }
}

TEST_F(ScopeWindowXYTest, SettingsSurviveAReopenAndPauseKeepsMetersMoving) {
  Open();
  fWindow->SetViewMode(0);
  fWindow->SetColorMode(0);
  ASSERT_TRUE(fWindow->fLengthField->SetValueFromUser(5000, 0));
  ASSERT_TRUE(fWindow->fDecayField->SetValueFromUser(0.25f, 0));
  ASSERT_TRUE(fWindow->fAxesField->SetValueFromUser(0.5f, 0));
  ASSERT_TRUE(fWindow->fXZoomField->SetValueFromUser(2.0f, 0));
  fWindow.reset();
  Open();
  ScopeViewXY& v = fWindow->View();
  EXPECT_EQ(v.PlotMode(), 0u);
  EXPECT_EQ(v.fColorMode, 0u);
  EXPECT_EQ(v.GetPersistenceLength(), 5000u);
  EXPECT_FLOAT_EQ(v.GetPersistenceDecay(), 0.25f);
  EXPECT_FLOAT_EQ(v.fGridBrightness, 0.5f);
  EXPECT_FLOAT_EQ(v.GetHorizontalZoom(), 2.0f);

  // Pause freezes the trace; both meters and the correlation move on.
  std::vector<float> l(1024), r(1024);
  auto deliver = [&](int blocks, float sign) {
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 1024; ++i) {
        l[i] = static_cast<float>(0.5 * std::sin(0.05 * (b * 1024 + i)));
        r[i] = sign * l[i];
      }
      fController->ProcessSamples(l.data(), r.data(), 1024);
    }
  };
  deliver(100, 1.0f);
  EXPECT_NEAR(fWindow->fCorrelation->fCorrelation, 1.0f, 0.01f);
  fWindow->fPauseButton->TryState(3, 0);
  ASSERT_TRUE(v.fPaused);
  const float kept = v.XYData().y[88200];
  deliver(20, -1.0f);
  EXPECT_EQ(v.XYData().y[88200], kept);
  EXPECT_NEAR(fWindow->fCorrelation->fCorrelation, -1.0f, 0.01f);
  EXPECT_TRUE(fWindow->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(fOwner.fClosed, fWindow.get());
}

// At its default size with L = sin, R = cos: the circle of radius 1 in the
// colour map's colours, the grid in grey, the ground black.
TEST_F(ScopeWindowXYTest, ScreenshotOfACircleInColour) {
  Open();
  fBench->Show();
  std::vector<float> l(1024), r(1024);
  for (int block = 0; block < 100; ++block) {  // more than one whole trace of 88,201 points
    for (int i = 0; i < 1024; ++i) {
      const double phase = 2 * M_PI * 441 * (block * 1024 + i) / 44100.0;
      l[i] = static_cast<float>(std::sin(phase));
      r[i] = static_cast<float>(std::cos(phase));
    }
    fController->ProcessSamples(l.data(), r.data(), 1024);
  }
  auto shot = fBench->Capture("xy-window-circle");
  ASSERT_GT(shot.Width(), 0);
  GraphPane& pane = fWindow->View().Pane();
  const Orvanta::Point o = fBench->Origin(pane);
  auto at = [&](float x, float y) {
    return shot.At(static_cast<int>(o.x + pane.PixelX(x)), static_cast<int>(o.y + pane.PixelY(y)));
  };
  auto colouredNear = [&](float x, float y) {
    const int px = static_cast<int>(o.x + pane.PixelX(x)), py = static_cast<int>(o.y + pane.PixelY(y));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (IsColouredPixel(shot.At(px + dx, py + dy))) return true;
    return false;
  };
  // 100 samples a period: a dot every 3.6 degrees.
  for (int deg = 0; deg < 360; deg += 36) {
    const double a = deg * M_PI / 180;
    EXPECT_TRUE(colouredNear(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)))) << deg;
  }
  // Inside the circle: no trace; the grid line at x = 0.5 grey, the ground
  // between the lines black.
  const uint32_t grid = at(0.5f, 0.125f), ground = at(0.375f, 0.125f);
  EXPECT_FALSE(IsColouredPixel(grid)) << std::hex << grid;
  EXPECT_GT(PixelRed(grid), 40) << std::hex << grid;
  EXPECT_LT(PixelRed(grid), 140) << std::hex << grid;
  EXPECT_LT(PixelRed(ground), 20) << std::hex << ground;
  // The device offers analysis audio: no notice over the circle.
  ASSERT_TRUE(fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6));
  EXPECT_FALSE(fWindow->fNotice->fShown);
  EXPECT_FALSE(fWindow->fNotice->GetNode().IsVisible());
}

// A model offering neither analysis feature: the notice lies centred over
// the XY plot at the default size, its white text above the grid.
class ScopeWindowXYWithoutAnalysisTest : public AnalysisWindowTest<ScopeWindowXY> {
 protected:
  ScopeWindowXYWithoutAnalysisTest() : AnalysisWindowTest(673, 480, u"Ostrel - XYPlot", 44100.0f, 4) {}
};

TEST_F(ScopeWindowXYWithoutAnalysisTest, ScreenshotShowsTheNoticeOverTheGrid) {
  ASSERT_FALSE(fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6));
  OpenWindow(673, 480);
  ScopeViewXY& v = fWindow->View();
  ExpectNoticeCentredOver(v);
  if (HasFatalFailure()) return;
  ScopeStatusNotification& notice = *fWindow->fNotice;
  fBench->Show();
  auto shot = fBench->Capture("xy-notice");
  ASSERT_GT(shot.Width(), 0);
  GraphPane& pane = v.Pane();
  const Orvanta::Point o = fBench->Origin(pane);
  const uint32_t grid = shot.At(static_cast<int>(o.x + pane.PixelX(0.5f)), static_cast<int>(o.y + pane.PixelY(0.875f)));
  EXPECT_GT(PixelRed(grid), 40) << std::hex << grid;
  EXPECT_LT(PixelRed(grid), 140) << std::hex << grid;
  // Hidden, the plot under it shows: the text was brighter than the plot,
  // the half-dark ground dimmed the axes and diagonals.
  notice.SetVisible(false);
  v.Invalidate();
  auto hidden = fBench->Capture("xy-notice-hidden");
  EXPECT_GT(BrighterPixelsIn(*fBench, notice, shot, hidden, 150), 30);
  EXPECT_GT(BrighterPixelsIn(*fBench, notice, hidden, shot, 60), 20);
}

}  // namespace
