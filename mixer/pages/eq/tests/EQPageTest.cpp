// The EQ page: scale buttons at their ends, the text line for hovered
// sections and selected band points, the analysis menu (greyed without the
// analysis feature, toggles, the preference written on close and checked
// by xmllint), bindings, and in a real window the curve of a peaking band
// where the scipy model of the band puts it, drags of its band point, the
// text line's label colours and a real Alt-click on the empty graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "framework/app/DynamicMenu.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/Preference.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "platform/ui/menus.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::kCtrl;

struct RecordingConsole : EQPageConsoleClient {
  void SetEQScale(int index) override { scales.push_back(index); }
  void SetCompactStrips(bool) override {}
  bool IsCompactStrips() override { return false; }
  void BandSelected(GraphControlPoint*, int, VCEQGraphView*) override {}
  void SetEQPageFlag(bool) override {}
  bool GetEQPageFlag() override { return false; }
  void FrequencyScaleChanged() override {}
  std::vector<int> scales;
};

struct RecordingController : VCEQAnalysisControllerClient {
  void SetSpectrumView1(VCEQSpectrumClient* v) override { views.push_back(v); }
  void SetSpectrumView2(VCEQSpectrumClient*) override {}
  void SetSpectrumView3(VCEQSpectrumClient*) override {}
  void SetSpectrumView4(VCEQSpectrumClient*) override {}
  void SetScopeView(VCEQTraceClient*) override {}
  void SetScopeViewXY(VCEQTraceClient*) override {}
  void SetPhaseView(VCEQPhaseClient*) override {}
  void SetTunerKernel(analysis::TunerKernel*) override {}
  void SetRunning(bool running) override { runs.push_back(running); }
  analysis::FFTProcessor* GetFFTProcessor() override { return nullptr; }
  std::vector<VCEQSpectrumClient*> views;
  std::vector<bool> runs;
};

class EQPageTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 300, 500, u"EQ page");
    fType = 12;
  }
  void TearDown() override {
    fPage.reset();
    fBench.reset();
    Orvanta::Preference::ForgetTree();
  }
  EQPageUI& Open(int type = 12, float rate = 44100) {
    fPage.reset();
    if (!fBench || fType != type) fBench = std::make_unique<ConsoleBench>(type, 300, 500, u"EQ page");
    fType = type;
    Dev().GetDeviceValue(kSampleRate)->SetFromHardware(rate);
    // The active channel is a hardware input, so the analysis can run.
    if (Value* active = Dev().GetDeviceValue(kActiveIOID)) active->SetFromHardware(0);
    fPage = std::make_unique<EQPageUI>(&Dev(), &fBench->Content(), &fConsole, &fController);
    fPage->SetFrameOrigin(Orvanta::Point{0, 0});
    return *fPage;
  }
  Device& Dev() { return fBench->GetDevice(); }
  Value* Band(int band, uint32_t parameter, uint32_t channel = 0) {
    return Dev().GetInputValue(channel, kEQ_HPF + band, parameter);
  }
  static void SetDisplay(Value* v, float display) {
    ASSERT_NE(v, nullptr);
    v->SetFromControl(v->PositionFromValue(v->DisplayToValue(display)), 0, nullptr);
  }
  // Presses a momentary button with a real click.
  void Press(Orvanta::View& button) {
    const Orvanta::Point at = fBench->Origin(button);
    fBench->Input().Click(int(at.x) + 4, int(at.y) + 4);
    fBench->Pump();
  }
  UINT MenuState(int position) {
    return GetMenuState(fPage->AnalysisMenu().GetHandle().GetNativeMenu(), UINT(position), MF_BYPOSITION);
  }
  std::string PreferencesFile() const {
    Orvanta::FileSpecification folder(Orvanta::FileSpecification::LocalAppDataFolder().GetPlainPath() +
                                      UString(u"\\ZARN\\") + Orvanta::GetApplicationName());
    return platform::HostPathUtf8(
        Orvanta::FileSpecification(folder, UString(u"Preferences.xml")).GetNarrowPath());
  }

  platform::testing::ScopedMachineRoot fRoot;
  RecordingConsole fConsole;
  RecordingController fController;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<EQPageUI> fPage;
  int fType = 0;
};

TEST_F(EQPageTest, ScaleButtonsStepWithinTheTableAndTellTheConsole) {
  EQPageUI& page = Open();
  fBench->Show();
  EXPECT_EQ(page.ScaleIndex(), 3);
  EXPECT_EQ(page.Graph().Pane().fY.lo, -24.0f);
  EXPECT_EQ(page.Graph().Pane().fY.hi, 24.0f);
  // Dec at 3: nothing, no one called.
  Press(page.ScaleDec());
  EXPECT_EQ(page.ScaleIndex(), 3);
  EXPECT_TRUE(fConsole.scales.empty());
  const float expect[4] = {3, 6, 12, 24};
  for (int want : {2, 1, 0}) {
    Press(page.ScaleInc());
    EXPECT_EQ(page.ScaleIndex(), want);
    EXPECT_EQ(page.Graph().Pane().fY.hi, expect[want]);
    EXPECT_EQ(page.Graph().Pane().fY.lo, -expect[want]);
  }
  // Inc at 0: nothing.
  Press(page.ScaleInc());
  EXPECT_EQ(page.ScaleIndex(), 0);
  Press(page.ScaleDec());
  EXPECT_EQ(page.ScaleIndex(), 1);
  EXPECT_EQ(fConsole.scales, (std::vector<int>{2, 1, 0, 1}));
}

TEST_F(EQPageTest, TheTextLineShowsTheHoveredBand) {
  EQPageUI& page = Open();
  page.SetStrip(0, false);
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kName));
  EXPECT_FALSE(page.Display().fName.IsEmpty());
  // The filter pair: both frequencies, labels grey.
  page.Section(4).MouseHover(false, Orvanta::Point{10, 10}, 0);
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kFilters));
  EXPECT_EQ(page.Display().fLabelColour, (Orvanta::Color{0.8f, 0.8f, 0.8f, 1}));
  EXPECT_EQ(page.Display().fTexts[3], ValueText(*Band(0, kEQFreq)));
  EXPECT_EQ(page.Display().fTexts[4], ValueText(*Band(6, kEQFreq)));
  // A parametric section: FREQ, GAIN and Q in the band's colour; the texts
  // follow the Values.
  page.Section(3).MouseHover(false, Orvanta::Point{10, 10}, 0);
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kBand));
  EXPECT_EQ(page.Display().fLabelColour, (Orvanta::Color{0.8f, 0.0f, 0.0f, 1}));
  SetDisplay(Band(3, kEQGain), 7.5f);
  EXPECT_EQ(page.Display().fTexts[1], ValueText(*Band(3, kEQGain)));
  EXPECT_EQ(page.Display().fTexts[2], ValueText(*Band(3, kEQQ)));
  EXPECT_EQ(Band(0, kEQFreq)->ListenerCount(), 2);  // the HPF knob and the graph; not the display any more
  // Leaving: the strip name in white.
  page.Section(3).MouseHover(true, Orvanta::Point{0, 0}, 0);
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kName));
  EXPECT_EQ(page.Display().fValues[1], nullptr);
  // Selecting a band point on the graph shows that band.
  page.Graph().SelectionChanged(1, page.Graph().BandPoint(5));
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kBand));
  EXPECT_EQ(page.Display().fLabelColour, (Orvanta::Color{0.4f, 1.0f, 0.0f, 1}));
  EXPECT_EQ(page.Display().fValues[0], Band(5, kEQFreq));
}

TEST_F(EQPageTest, SectionsBindTheirBands) {
  EQPageUI& page = Open();
  page.SetStrip(2, false);
  EXPECT_EQ(page.Section(0).fBand, 1);
  EXPECT_EQ(page.Section(0).fGain->fValue, Band(1, kEQGain, 2));
  EXPECT_EQ(page.Section(1).fFrequency->fValue, Band(5, kEQFreq, 2));
  EXPECT_EQ(page.Section(5).fQ->fValue, Band(4, kEQQ, 2));
  EXPECT_EQ(page.Section(4).fHPF->fValue, Band(0, kEQFreq, 2));
  EXPECT_EQ(page.Section(4).fLPF->fValue, Band(6, kEQFreq, 2));
  EXPECT_EQ(page.Section(4).fLeftButton->GetValue(), Band(0, kEQBandEnabled, 2));
  EXPECT_EQ(page.Section(4).fSecondRow->fValue, Band(6, kEQType, 2));
  EXPECT_EQ(page.Section(2).fTypeRow->fValue, Band(2, kEQType, 2));
  EXPECT_EQ(page.Graph().Channel(), 2u);
  // Knob colours by section: LF orange (5), HF green (3), MF red (1).
  EXPECT_EQ(page.Section(0).fGain->fColour, 5);
  EXPECT_EQ(page.Section(1).fGain->fColour, 3);
  EXPECT_EQ(page.Section(3).fGain->fColour, 1);
  // Unbound: nothing listened to.
  page.Unbind();
  EXPECT_EQ(Band(1, kEQGain, 2)->ListenerCount(), 0);
  // A strip beyond the inputs binds nothing.
  page.SetStrip(Dev().InputStripCount(), false);
  EXPECT_EQ(page.Section(0).fGain->fValue, nullptr);
}

TEST_F(EQPageTest, TheAnalysisMenuGreysWithoutTheFeatureAndToggles) {
  // A Tavrik mk3 at 176.4 kHz cannot analyse.
  EQPageUI& page = Open(12, 176400);
  page.SetStrip(0, false);
  ASSERT_FALSE(page.AnalysisAvailable());
  for (int i : {0, 1, 2}) EXPECT_TRUE(MenuState(i) & MF_GRAYED) << i;
  EXPECT_FALSE(MenuState(4) & MF_GRAYED);
  EXPECT_TRUE(MenuState(4) & MF_CHECKED);
  page.MenuItemSelected(&page.AnalysisMenu(), 5, 3);
  EXPECT_FALSE(page.BandResponseShown());
  EXPECT_FALSE(page.Graph().AreBandFillsShown());
  EXPECT_FALSE(MenuState(4) & MF_CHECKED);

  EQPageUI& live = Open(12, 48000);
  live.SetStrip(0, false);
  ASSERT_TRUE(live.AnalysisAvailable());
  EXPECT_FALSE(MenuState(1) & MF_GRAYED);
  EXPECT_EQ(live.Graph().GetAnalysisMode(), 1u);
  EXPECT_TRUE(MenuState(1) & MF_CHECKED);
  live.MenuItemSelected(&live.AnalysisMenu(), 2, 1);
  EXPECT_EQ(live.Graph().GetAnalysisMode(), 0u);
  EXPECT_TRUE(MenuState(0) & MF_CHECKED);
  live.MenuItemSelected(&live.AnalysisMenu(), 2, 1);
  EXPECT_EQ(live.Graph().GetAnalysisMode(), 1u);
  live.MenuItemSelected(&live.AnalysisMenu(), 3, 2);
  EXPECT_EQ(live.Graph().GetAnalysisMode(), 3u);
  EXPECT_TRUE(live.Graph().IsAnalysisRunning());
  live.MenuItemSelected(&live.AnalysisMenu(), 1, 0);
  EXPECT_EQ(live.Graph().GetAnalysisMode(), 0u);
  EXPECT_FALSE(live.Graph().IsAnalysisRunning());
  EXPECT_EQ(fController.runs.back(), false);
  // Another menu's choice is not the page's.
  Orvanta::DynamicMenu other;
  live.MenuItemSelected(&other, 2, 1);
  EXPECT_EQ(live.Graph().GetAnalysisMode(), 0u);
}

TEST_F(EQPageTest, TheAnalysisChoiceIsWrittenOnCloseEvenWhenZero) {
  EQPageUI& page = Open();
  ASSERT_FALSE(fController.views.empty());
  EXPECT_EQ(fController.views.back(), static_cast<VCEQSpectrumClient*>(&page.Graph().SpectrumDisplay()));
  page.MenuItemSelected(&page.AnalysisMenu(), 3, 2);  // spectrum and spectrogram
  fPage.reset();
  EXPECT_EQ(fController.views.back(), nullptr);
  EQPageUI& again = Open();
  EXPECT_EQ(again.Graph().GetAnalysisMode(), 3u);
  again.MenuItemSelected(&again.AnalysisMenu(), 1, 0);
  fPage.reset();
  Orvanta::Preference::ForgetTree();
  {
    Orvanta::Preference preferences(Dev().GetUID());
    int32_t bits = -1;
    ASSERT_TRUE(preferences.GetSInt32(UString(u"EQSmallAnalysis"), bits));
    EXPECT_EQ(bits, 0);
  }
  EXPECT_EQ(std::system(("xmllint --noout '" + PreferencesFile() + "' 2>/dev/null").c_str()), 0);
  EQPageUI& third = Open();
  EXPECT_EQ(third.Graph().GetAnalysisMode(), 0u);
}

// A Tavrikmk3 input with one peaking band at +12 dB, 1 kHz: the curve's
// pixels where the scipy model of the band puts them, then a drag of the
// band's point through the window.
TEST_F(EQPageTest, TheCurveInTheWindowAndDraggingABandPoint) {
  for (int b = 0; b < 7; ++b) Band(b, kEQBandEnabled)->SetFromControl(b == 3 ? 1.0f : 0.0f, 0, nullptr);
  SetDisplay(Band(3, kEQType), 0);
  SetDisplay(Band(3, kEQFreq), 1000);
  SetDisplay(Band(3, kEQGain), 12);
  SetDisplay(Band(3, kEQQ), 1);
  ASSERT_NEAR(Band(3, kEQFreq)->GetValue(), 1000.0f, 1.0f);
  ASSERT_NEAR(Band(3, kEQGain)->GetValue(), 12.0f, 0.01f);
  if (Value* on = Dev().GetInputValue(0, kEQ, kEQEnable)) on->SetFromControl(1, 0, nullptr);
  EQPageUI& page = Open();
  page.SetStrip(0, false);
  page.MenuItemSelected(&page.AnalysisMenu(), 1, 0);  // no analysis lines over the curve
  page.MenuItemSelected(&page.AnalysisMenu(), 5, 3);  // no band fills under it
  fBench->Show();
  auto shot = fBench->Capture("eq-page");
  VCEQGraphView& graph = page.Graph();
  const Orvanta::Point o = fBench->Origin(graph);
  ASSERT_EQ(graph.GetFrameSize().width, 232.0f);
  ASSERT_EQ(graph.GetFrameSize().height, 71.0f);

  // The scipy model's dB at the chosen columns' frequencies.
  // Away from the band point's handle at 1 kHz (column 139).
  const int columns[] = {40, 90, 115, 124, 155, 200};
  std::ostringstream s;
  s.precision(9);
  s << "exec(open('" << ZARN_EQ_REFERENCE << "').read())\nfreqs = [";
  for (int c : columns) s << graph.Pane().ValueX(c + 0.5f) << ",";
  s << "]\nprint(' '.join('%.6f' % v for v in response(5, " << Band(3, kEQFreq)->GetValue() << ", "
    << Band(3, kEQGain)->GetValue() << ", " << Band(3, kEQQ)->GetValue() << ", 1, 44100, freqs)))\n";
  std::vector<double> db;
  ASSERT_TRUE(controls_test::RunNumpy(s.str(), db)) << "python3-scipy must run the reference";
  ASSERT_EQ(db.size(), std::size(columns));
  const float zeroRow = graph.Pane().PixelY(0);
  for (size_t i = 0; i < db.size(); ++i) {
    const int x = columns[i];
    const float want = graph.Pane().PixelY(float(db[i]));
    // The curve's pixel: the bright one nearest the expected row, the zero
    // line's row left out where the curve is away from it.
    float nearest = 1e9f;
    for (int y = 0; y < 71; ++y) {
      if (std::abs(y + 0.5f - zeroRow) < 1.5f && std::abs(want - zeroRow) > 3) continue;
      const uint32_t p = shot.At(int(o.x) + x, int(o.y) + y);
      const int level = controls_test::Red(p) + controls_test::Green(p) + controls_test::Blue(p);
      if (level > 360 && std::abs(y + 0.5f - want) < std::abs(nearest - want)) nearest = y + 0.5f;
    }
    EXPECT_NEAR(nearest, want, 1.5) << "column " << x << " at " << db[i] << " dB";
    // And nothing bright far from it but the grid: the column is dark 5 px
    // above the curve.
    if (want > 6) {
      const uint32_t above = shot.At(int(o.x) + x, int(o.y + want) - 5);
      EXPECT_LT(controls_test::Red(above) + controls_test::Green(above) + controls_test::Blue(above), 360)
          << "column " << x;
    }
  }

  // Drag the point: frequency and gain change in the model, the MF
  // section's knobs follow.
  FreqGainControlPoint* point = graph.BandPoint(3);
  const float px = graph.Pane().PixelX(point->fX), py = graph.Pane().PixelY(point->fY);
  fBench->Core().ClearLog();
  fBench->Input().Drag(int(o.x + px), int(o.y + py), int(o.x + px + 30), int(o.y + py + 12));
  fBench->Pump();
  const float f = Band(3, kEQFreq)->GetValue(), g = Band(3, kEQGain)->GetValue();
  EXPECT_GT(f, 1300.0f);
  EXPECT_LT(g, 11.0f);
  EXPECT_FALSE(fBench->Core().SetsOf(Band(3, kEQFreq)->GetParamID()).empty());
  EXPECT_FALSE(fBench->Core().SetsOf(Band(3, kEQGain)->GetParamID()).empty());
  EXPECT_FLOAT_EQ(page.Section(3).fFrequency->GetPosition(), CurrentPosition(*Band(3, kEQFreq)));
  EXPECT_FLOAT_EQ(page.Section(3).fGain->GetPosition(), CurrentPosition(*Band(3, kEQGain)));
  // The curve followed: its peak moved to the new frequency.
  GraphData& curve = *graph.CurveData();
  uint32_t peak = 0;
  for (uint32_t i = 0; i < curve.count; ++i)
    if (curve.y[i] > curve.y[peak]) peak = i;
  EXPECT_NEAR(std::log2(curve.x[peak] / f), 0.0, 0.1);

  // Ctrl-drag: only the frequency.
  const float px2 = graph.Pane().PixelX(point->fX), py2 = graph.Pane().PixelY(point->fY);
  fBench->Input().Drag(int(o.x + px2), int(o.y + py2), int(o.x + px2 - 40), int(o.y + py2 - 15), 4, kCtrl);
  fBench->Pump();
  EXPECT_LT(Band(3, kEQFreq)->GetValue(), f * 0.8f);
  EXPECT_FLOAT_EQ(Band(3, kEQGain)->GetValue(), g);
}

}  // namespace

namespace {

TEST_F(EQPageTest, RoutingChangesRecheckTheAnalysisAndOtherValuesDoNot) {
  EQPageUI& page = Open(12, 48000);
  page.SetStrip(0, false);
  Value* active = Dev().GetDeviceValue(kActiveIOID);
  ASSERT_NE(active, nullptr);
  const size_t before = fController.runs.size();
  // An EQ band change is no routing change.
  SetDisplay(Band(3, kEQGain), 3);
  EXPECT_EQ(fController.runs.size(), before);
  for (float id : {3.0f, float(0xFF00 + 2), 0.0f}) {
    active->SetFromControl(active->PositionFromValue(id), 0, nullptr);
    ASSERT_GT(fController.runs.size(), before);
    EXPECT_EQ(fController.runs.back(), Dev().IsActiveIOIDConsistent()) << id;
    EXPECT_EQ(page.Graph().IsAnalysisRunning(), Dev().IsActiveIOIDConsistent()) << id;
    EXPECT_EQ(bool(MenuState(1) & MF_GRAYED), !page.AnalysisAvailable()) << id;
  }
  // Unbound: routing changes reach the page no more.
  page.Unbind();
  const size_t unbound = fController.runs.size();
  active->SetFromControl(active->PositionFromValue(5), 0, nullptr);
  EXPECT_EQ(fController.runs.size(), unbound);
}

TEST_F(EQPageTest, HoveringTheGraphLabelsThePointsOnlyOverASpectrogram) {
  EQPageUI& page = Open();
  page.SetStrip(0, false);
  fBench->Show();
  VCEQGraphView& graph = page.Graph();
  graph.MouseHover(false, Orvanta::Point{10, 10}, 0);
  EXPECT_FALSE(graph.BandPoint(3)->fLarge);  // spectrum only: no labels
  graph.MouseHover(true, Orvanta::Point{0, 0}, 0);
  page.MenuItemSelected(&page.AnalysisMenu(), 3, 2);  // the spectrogram on
  graph.MouseHover(false, Orvanta::Point{10, 10}, 0);
  for (int b = 0; b < 7; ++b) EXPECT_TRUE(graph.BandPoint(b)->fLarge) << b;
  graph.MouseHover(true, Orvanta::Point{0, 0}, 0);
  for (int b = 0; b < 7; ++b) EXPECT_FALSE(graph.BandPoint(b)->fLarge) << b;
}

}  // namespace

namespace {

TEST_F(EQPageTest, ThePointerOverASectionShowsItsBand) {
  EQPageUI& page = Open();
  page.SetStrip(0, false);
  fBench->Show();
  const Orvanta::Point filters = fBench->Origin(page.Section(4));
  fBench->Input().MoveTo(int(filters.x) + 60, int(filters.y) + 55);
  fBench->Pump();
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kFilters));
  // Straight on to another section: the view tree may tell the new
  // section's enter before the old one's leave; the new band stays shown.
  const Orvanta::Point mf = fBench->Origin(page.Section(3));
  fBench->Input().MoveTo(int(mf.x) + 60, int(mf.y) + 55);
  fBench->Pump();
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kBand));
  EXPECT_EQ(page.Display().fValues[0], Band(3, kEQFreq));
  // Off the sections (onto the EQ display): the strip name again.
  const Orvanta::Point display = fBench->Origin(page.Display());
  fBench->Input().MoveTo(int(display.x) + 100, int(display.y) + 76);
  fBench->Pump();
  EXPECT_EQ(page.Display().fMode, int(EQDisplay::kName));
}

}  // namespace

namespace {

// The text line on screen: the filter pair's "HPF: " and "LPF: " in grey
// before their white frequencies, a parametric band's labels in its colour,
// and the strip name in white once the pointer leaves.
TEST_F(EQPageTest, TheTextLineDrawsItsLabelsInTheirColours) {
  EQPageUI& page = Open();
  page.SetStrip(0, false);
  fBench->Show();
  // The line's ground: a mode that draws no text.
  const int shown = page.Display().fMode;
  page.Display().fMode = 99;
  page.Display().Invalidate();
  fBench->Pump();
  const auto ground = fBench->Capture("eq-text-ground");
  page.Display().fMode = shown;
  page.Display().Invalidate();
  // Pixels of the line (y 71..82 of the display) between x0 and x1 that
  // differ from the ground and are text of the ink asked for.
  enum Ink { kGrey, kWhiteInk, kRed };
  auto count = [&](const platform::ui::testing::WindowPixels& shot, int x0, int x1, Ink ink) {
    const Orvanta::Point o = fBench->Origin(page.Display());
    int n = 0;
    for (int y = 71; y < 83; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = shot.At(int(o.x) + x, int(o.y) + y);
        const uint32_t q = ground.At(int(o.x) + x, int(o.y) + y);
        const int r = controls_test::Red(p), g = controls_test::Green(p), b = controls_test::Blue(p);
        const int d = std::abs(r - controls_test::Red(q)) + std::abs(g - controls_test::Green(q)) +
                      std::abs(b - controls_test::Blue(q));
        if (d < 24) continue;
        if (ink == kGrey) n += r > 150 && r < 230 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
        if (ink == kWhiteInk) n += r > 235 && g > 235 && b > 235;
        if (ink == kRed) n += r > 130 && g < 90 && b < 90;
      }
    return n;
  };
  page.Section(4).MouseHover(false, Orvanta::Point{10, 10}, 0);
  fBench->Pump();
  auto filters = fBench->Capture("eq-text-filters");
  EXPECT_GT(count(filters, 14, 62, kGrey), 8) << "HPF: in grey";
  EXPECT_GT(count(filters, 112, 160, kGrey), 8) << "LPF: in grey";
  EXPECT_EQ(count(filters, 14, 62, kWhiteInk), 0);
  EXPECT_EQ(count(filters, 14, 62, kRed), 0);
  EXPECT_GT(count(filters, 63, 111, kWhiteInk), 8) << "the HPF frequency in white";
  EXPECT_GT(count(filters, 161, 209, kWhiteInk), 8) << "the LPF frequency in white";

  page.Section(3).MouseHover(false, Orvanta::Point{10, 10}, 0);
  fBench->Pump();
  auto band = fBench->Capture("eq-text-band");
  EXPECT_GT(count(band, 14, 45, kRed), 8) << "FREQ: in the band's red";
  EXPECT_GT(count(band, 89, 119, kRed), 8) << "GAIN: in the band's red";
  EXPECT_LE(count(band, 14, 45, kGrey), 3) << "at most an edge pixel of the red text";
  EXPECT_GT(count(band, 46, 88, kWhiteInk), 4) << "the frequency in white";

  page.Section(3).MouseHover(true, Orvanta::Point{0, 0}, 0);
  fBench->Pump();
  auto name = fBench->Capture("eq-text-name");
  EXPECT_GT(count(name, 24, 208, kWhiteInk), 8) << "the strip name in white";
  EXPECT_EQ(count(name, 14, 208, kRed), 0);
}

}  // namespace

namespace {

// A real Alt-click on the empty graph switches the strip's EQ through the
// core device and greys the curve; a plain click there and an Alt-click on
// a band point do not.
TEST_F(EQPageTest, AnAltClickOnTheEmptyGraphSwitchesTheEQ) {
  Value* enable = Dev().GetInputValue(0, kEQ, kEQEnable);
  ASSERT_NE(enable, nullptr);
  enable->SetFromControl(1, 0, nullptr);
  EQPageUI& page = Open();
  page.SetStrip(0, false);
  page.MenuItemSelected(&page.AnalysisMenu(), 1, 0);
  fBench->Show();
  VCEQGraphView& graph = page.Graph();
  ASSERT_TRUE(graph.IsEQEnabled());
  const Orvanta::Point o = fBench->Origin(graph);
  // Far from every band point: the top left corner.
  for (int b = 0; b < 7; ++b) {
    const float px = graph.Pane().PixelX(graph.BandPoint(b)->fX), py = graph.Pane().PixelY(graph.BandPoint(b)->fY);
    ASSERT_GT(std::hypot(px - 6, py - 6), 12.0f) << b;
  }
  fBench->Core().ClearLog();
  fBench->Input().Click(int(o.x) + 6, int(o.y) + 6);
  fBench->Pump();
  EXPECT_TRUE(graph.IsEQEnabled()) << "a plain click";
  fBench->Input().Click(int(o.x) + 6, int(o.y) + 6, platform::ui::testing::kAlt);
  fBench->Pump();
  EXPECT_FALSE(graph.IsEQEnabled());
  EXPECT_EQ(CurrentPosition(*enable), 0.0f);
  const auto sets = fBench->Core().SetsOf(enable->GetParamID());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].value, 0.0f);
  ASSERT_FALSE(fBench->Core().fTraffic.empty());
  EXPECT_EQ(fBench->Core().fTraffic.back(), "commit");
  // On a band point the Alt-click is the point's, not the graph's.
  FreqGainControlPoint* point = graph.BandPoint(3);
  const float px = graph.Pane().PixelX(point->fX), py = graph.Pane().PixelY(point->fY);
  fBench->Input().Click(int(o.x + px), int(o.y + py), platform::ui::testing::kAlt);
  fBench->Pump();
  EXPECT_FALSE(graph.IsEQEnabled());
  fBench->Input().Click(int(o.x) + 6, int(o.y) + 6, platform::ui::testing::kAlt);
  fBench->Pump();
  EXPECT_TRUE(graph.IsEQEnabled());
  EXPECT_EQ(CurrentPosition(*enable), 1.0f);
}

}  // namespace
