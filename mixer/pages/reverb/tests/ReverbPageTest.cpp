// The reverb page on a Tavrikmk3 model: controls at their positions and
// bound to the reverb Values, the graph's regions from the points (the mid
// region empty when the low and high points nearly meet), the readouts of
// knobs, small knobs and points with their one-, two- and three-value
// layouts, and a drag of the high point in a real window.
#include <gtest/gtest.h>

#include <cmath>

#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/pages/reverb/ReverbPageUI.h"

namespace {

class ReverbPageTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 290, 490, u"Reverb page");
    fPage = std::make_unique<ReverbPageUI>(&Dev(), &fBench->Content());
    fPage->SetFrameOrigin(Orvanta::Point{0, 0});
    fPage->BindValues();
  }
  void TearDown() override {
    fPage.reset();
    fBench.reset();
  }
  Device& Dev() { return fBench->GetDevice(); }
  Value* Reverb(uint32_t p) { return Dev().GetReverbValue(0, p); }
  void SetDisplay(uint32_t p, float display) {
    Value* v = Reverb(p);
    ASSERT_NE(v, nullptr) << p;
    v->SetFromControl(v->PositionFromValue(v->DisplayToValue(display)), 0, nullptr);
  }
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<ReverbPageUI> fPage;
};

TEST_F(ReverbPageTest, ControlsStandAtTheirPlacesBoundToTheirValues) {
  ASSERT_NE(Reverb(kReverbTime), nullptr) << "the model has reverb Values";
  const struct {
    uint32_t p;
    float x, y;
  } places[] = {{kReverbTime, 20, 32},    {kReverbPredelay, 80, 32}, {kReverbCutFreq, 140, 32},
                {kReverbCutLevel, 200, 32}, {kReverbRefsSize, 20, 129}, {kReverbRefsLevel, 200, 130},
                {kReverbWidth, 200, 216},   {kReverbLoMult, 12, 220},  {kReverbMidMult, 39, 220},
                {kReverbHiMult, 65, 220},   {kReverbLoFreq, 113, 220}, {kReverbHiFreq, 139, 220}};
  for (const auto& c : places) {
    GeneralKnob* knob = fPage->KnobOf(c.p);
    ASSERT_NE(knob, nullptr) << c.p;
    EXPECT_EQ(knob->GetFrame().x, c.x) << c.p;
    EXPECT_EQ(knob->GetFrame().y, c.y) << c.p;
  }
  EXPECT_EQ(static_cast<GeneralKnobController*>(fPage->KnobOf(kReverbTime))->fValue, Reverb(kReverbTime));
  EXPECT_EQ(static_cast<SmallKnobController*>(fPage->KnobOf(kReverbLoFreq))->fValue, Reverb(kReverbLoFreq));
  EXPECT_EQ(static_cast<SmallKnob*>(fPage->KnobOf(kReverbLoMult))->GetColorIndex(), 6u);
  EXPECT_EQ(static_cast<SmallKnob*>(fPage->KnobOf(kReverbHiFreq))->GetColorIndex(), 3u);
  EXPECT_EQ(fPage->Enable().GetFrame(), (Orvanta::Rect{218, 2, 22, 19}));
  EXPECT_EQ(fPage->Enable().GetValue(), Reverb(kReverbEnable));
  EXPECT_EQ(fPage->Reflections().GetFrame().x, 85.0f);
  EXPECT_EQ(fPage->Reflections().fValue, Reverb(kReverbRefsSet));
  EXPECT_EQ(fPage->Outputs().GetFrame().x, 17.0f);
  EXPECT_EQ(fPage->Mixes().GetFrame().x, 101.0f);
  EXPECT_EQ(fPage->Mixes().GetFrame().y, 297.0f);
  EXPECT_EQ(fPage->Display().GetFrame(), (Orvanta::Rect{29, 20, 232, 83}));
  EXPECT_EQ(fPage->GetFrame(), (Orvanta::Rect{16, 136, 257, 342}));
  // The split point: MIXES lit for a non-zero value.
  Reverb(kReverbSplitPoint)->SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(fPage->Mixes().GetState(), 1);
  EXPECT_EQ(fPage->Outputs().GetState(), 0);
  // Unbound: no listeners left.
  fPage->UnbindValues();
  EXPECT_EQ(Reverb(kReverbTime)->ListenerCount(), 0);
  EXPECT_EQ(Reverb(kReverbHiFreq)->ListenerCount(), 0);
}

TEST_F(ReverbPageTest, TheRegionsFollowThePointsAndTheMidRegionEmptiesWhenTheyMeet) {
  SetDisplay(kReverbLoFreq, 300);
  SetDisplay(kReverbHiFreq, 4000);
  SetDisplay(kReverbLoMult, 80);
  SetDisplay(kReverbHiMult, 40);
  GraphPane& pane = fPage->Graph();
  const float xl = pane.PixelX(fPage->BandPoint(0).fX), xh = pane.PixelX(fPage->BandPoint(2).fX);
  ASSERT_NEAR(fPage->BandPoint(0).fX, Reverb(kReverbLoFreq)->DisplayValue(), 1);
  EXPECT_NEAR(pane.PixelX(fPage->BandPoint(1).fX), (xl + xh) / 2, 0.01);
  const Orvanta::Rect* r = fPage->Display().fRegions;
  const float yl = pane.PixelY(fPage->BandPoint(0).fY);
  EXPECT_FLOAT_EQ(r[0].x, 0);
  EXPECT_FLOAT_EQ(r[0].width, xl + 1);
  EXPECT_FLOAT_EQ(r[0].y, yl - 1);
  EXPECT_FLOAT_EQ(r[0].height, 71 - (yl - 1));
  EXPECT_FLOAT_EQ(r[1].x, xl + 1.25f);
  EXPECT_FLOAT_EQ(r[1].width, xh - 1.25f - (xl + 1.25f));
  EXPECT_FLOAT_EQ(r[2].x, xh - 1);
  EXPECT_FLOAT_EQ(r[2].width, 232 - (xh - 1));

  // The low and high points within 2.5 pixels: no mid region, the mid
  // point still at their pixel middle.
  SetDisplay(kReverbLoFreq, 1500);
  SetDisplay(kReverbHiFreq, pane.ValueX(pane.PixelX(fPage->BandPoint(0).fX) + 2.0f));
  const float xl2 = pane.PixelX(fPage->BandPoint(0).fX), xh2 = pane.PixelX(fPage->BandPoint(2).fX);
  ASSERT_LT(xh2 - xl2, 2.5f);
  EXPECT_EQ(r[1].width, 0.0f);
  EXPECT_EQ(r[1].height, 0.0f);
  EXPECT_NEAR(pane.PixelX(fPage->BandPoint(1).fX), (xl2 + xh2) / 2, 0.01);
}

TEST_F(ReverbPageTest, ReadoutsOfKnobsSmallKnobsAndPoints) {
  ReverbDisplay& d = fPage->Display();
  // A knob: one Value under its readout name.
  fPage->KnobHover(fPage->KnobOf(kReverbTime), true);
  ASSERT_EQ(d.fShown, 0);
  EXPECT_EQ(d.fNames[0], UString(u"REVERB TIME"));
  EXPECT_EQ(d.fTexts[0], ValueText(*Reverb(kReverbTime)));
  SetDisplay(kReverbTime, 2.5f);
  EXPECT_EQ(d.fTexts[0], ValueText(*Reverb(kReverbTime)));
  // The small knob of the low crossover: the low point's two Values.
  fPage->KnobHover(fPage->KnobOf(kReverbLoFreq), true);
  ASSERT_EQ(d.fShown, 1);
  EXPECT_EQ(d.fValues[0], Reverb(kReverbLoFreq));
  EXPECT_EQ(d.fNames[0], UString(u"LOW FREQ"));
  EXPECT_EQ(d.fValues[1], Reverb(kReverbLoMult));
  EXPECT_EQ(d.fNames[1], UString(u"LOW TIME"));
  // The mid time: three Values; the high ones: the high point's two.
  fPage->KnobHover(fPage->KnobOf(kReverbMidMult), true);
  ASSERT_EQ(d.fShown, 2);
  EXPECT_EQ(d.fNames[0], UString(u"LOW"));
  EXPECT_EQ(d.fNames[1], UString(u"MID TIME"));
  EXPECT_EQ(d.fNames[2], UString(u"HIGH"));
  EXPECT_EQ(d.fValues[2], Reverb(kReverbHiFreq));
  fPage->KnobHover(fPage->KnobOf(kReverbHiMult), true);
  EXPECT_EQ(d.fShown, 1);
  EXPECT_EQ(d.fValues[0], Reverb(kReverbHiFreq));
  // Selecting a point shows its readout.
  fPage->SelectionChanged(1, &fPage->BandPoint(0));
  EXPECT_EQ(d.fValues[1], Reverb(kReverbLoMult));
  // The three layouts draw their texts where they belong.
  fBench->Show();
  auto bright = [&](const platform::ui::testing::WindowPixels& shot, int x0, int x1) {
    int n = 0;
    const Orvanta::Point o = fBench->Origin(d);
    for (int y = 72; y < 82; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = shot.At(int(o.x) + x, int(o.y) + y);
        if (controls_test::Red(p) > 180 && controls_test::Green(p) > 180 && controls_test::Blue(p) > 180) ++n;
      }
    return n;
  };
  fPage->KnobHover(fPage->KnobOf(kReverbMidMult), true);
  fBench->Pump();
  auto three = fBench->Capture("reverb-three");
  EXPECT_GT(bright(three, 0, 76), 10);
  EXPECT_GT(bright(three, 77, 154), 10);
  EXPECT_GT(bright(three, 155, 232), 10);
  fPage->KnobHover(fPage->KnobOf(kReverbWidth), true);
  fBench->Pump();
  auto one = fBench->Capture("reverb-one");
  EXPECT_GT(bright(one, 14, 111), 10);   // the name, right-aligned
  EXPECT_GT(bright(one, 112, 209), 3);   // the value, left-aligned
  EXPECT_EQ(bright(one, 0, 10), 0);
  // Two Values: each name right-aligned against its value, the values
  // left-aligned at x 63 and 161; nothing left of the first name's box or
  // right of the second value's.
  fPage->KnobHover(fPage->KnobOf(kReverbLoFreq), true);
  fBench->Pump();
  auto two = fBench->Capture("reverb-two");
  EXPECT_GT(bright(two, 40, 62), 10);    // the end of "LOW FREQ: "
  EXPECT_GT(bright(two, 63, 80), 3);     // the start of its value
  EXPECT_GT(bright(two, 138, 160), 10);  // the end of "LOW TIME: "
  EXPECT_GT(bright(two, 161, 178), 3);   // the start of its value
  EXPECT_EQ(bright(two, 0, 8), 0);
  EXPECT_EQ(bright(two, 212, 232), 0);
  EXPECT_NE(bright(two, 0, 232), bright(one, 0, 232));
}

TEST_F(ReverbPageTest, DraggingTheHighPointWritesItsFrequencyAndTime) {
  SetDisplay(kReverbLoFreq, 300);
  SetDisplay(kReverbHiFreq, 3000);
  SetDisplay(kReverbHiMult, 50);
  fBench->Show();
  GraphPane& pane = fPage->Graph();
  const Orvanta::Point o = fBench->Origin(pane);
  const float px = pane.PixelX(fPage->BandPoint(2).fX), py = pane.PixelY(fPage->BandPoint(2).fY);
  const float f0 = Reverb(kReverbHiFreq)->GetValue(), t0 = Reverb(kReverbHiMult)->GetValue();
  fBench->Core().ClearLog();
  fBench->Input().Drag(int(o.x + px), int(o.y + py), int(o.x + px + 25), int(o.y + py - 15));
  fBench->Pump();
  EXPECT_GT(Reverb(kReverbHiFreq)->GetValue(), f0 * 1.3f);
  EXPECT_GT(Reverb(kReverbHiMult)->GetValue(), t0);
  EXPECT_FALSE(fBench->Core().SetsOf(Reverb(kReverbHiFreq)->GetParamID()).empty());
  EXPECT_FALSE(fBench->Core().SetsOf(Reverb(kReverbHiMult)->GetParamID()).empty());
  // The high crossover's small knob and the regions followed.
  EXPECT_FLOAT_EQ(static_cast<SmallKnobController*>(fPage->KnobOf(kReverbHiFreq))->GetPosition(),
                  CurrentPosition(*Reverb(kReverbHiFreq)));
  EXPECT_NEAR(fPage->Display().fRegions[2].x, pane.PixelX(fPage->BandPoint(2).fX) - 1, 0.01);
}

}  // namespace
