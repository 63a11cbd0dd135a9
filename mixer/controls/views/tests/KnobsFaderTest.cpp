// Knobs and faders: the film frame a position shows, relative drags and
// their precision, the lit arc's styles, the double-click default, the
// multiplexed knob, and the fader's cap, track clicks and gesture flags.
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"

namespace {

using controls_test::RecordingValue;
using Orvanta::Point;

class KnobsFaderTest : public controls_test::ControlsTest {};

TEST_F(KnobsFaderTest, FilmFrameOfAPosition) {
  const std::pair<float, int> cases[] = {{0.0f, 4}, {0.5f, 32}, {1.0f, 60}, {0.25f, 18}, {0.999f, 59}};
  for (auto [p, frame] : cases) EXPECT_EQ(KnobFrame(p), frame) << p;
}

TEST_F(KnobsFaderTest, DragsMoveByDxMinusDyTimesTheStep) {
  RecordingValue value(0x02000003, 0.5f);
  GeneralKnobController knob;
  knob.SetValue(&value);
  knob.fFineMask = 0x1000;
  knob.MouseDown(Point{18, 18}, 0, false);
  knob.MouseDragged(Point{1, 1}, 0);  // down-right
  EXPECT_FLOAT_EQ(knob.GetPosition(), 0.5f);
  knob.MouseDragged(Point{1, -1}, 0);  // up-right: two coarse steps
  EXPECT_FLOAT_EQ(knob.GetPosition(), 0.52f);
  knob.MouseDragged(Point{1, -1}, 0x1000);  // fine: two steps of 0.001
  EXPECT_FLOAT_EQ(knob.GetPosition(), 0.522f);
  knob.MouseDragged(Point{-500, 0}, 0);
  EXPECT_EQ(knob.GetPosition(), 0.0f) << "clamped";
  // While dragging the Value's reports do not move the knob.
  value.FromHardware(0.9f);
  EXPECT_EQ(knob.GetPosition(), 0.0f);
  knob.MouseUp(0);
  value.FromHardware(0.9f);
  EXPECT_FLOAT_EQ(knob.GetPosition(), 0.9f);
  ASSERT_FALSE(value.fWrites.empty());
  EXPECT_EQ(value.fWrites[0].sender, static_cast<UIControl*>(&knob)) << "the knob writes as itself";
  EXPECT_EQ(value.fWrites[1].flags, 0);
  EXPECT_EQ(value.fWrites[2].flags, 2) << "Ctrl gangs the partner";
  EXPECT_EQ(value.Commits(), static_cast<int>(value.fWrites.size()));
}

TEST_F(KnobsFaderTest, DoubleClickRestoresTheDefault) {
  RecordingValue value(0x02000003, 0.9f);
  value.SetDefault(0.25f);
  GeneralKnobController knob;
  knob.SetValue(&value);
  knob.MouseDown(Point{18, 18}, 0, true);
  EXPECT_FLOAT_EQ(knob.GetPosition(), 0.25f);
  EXPECT_FLOAT_EQ(value.GetValue(), 0.25f);
  EXPECT_EQ(knob.fDragging, 0);
  knob.MouseDown(Point{40, 18}, 0, true);  // outside the knob
  EXPECT_EQ(value.fWrites.size(), 1u);
}

TEST_F(KnobsFaderTest, ArcStylesAtTheCentre) {
  GeneralKnob knob;
  knob.SetPosition(0.5f);
  for (int style : {3, 6}) {
    knob.fArcStyle = style;
    float start = 0, end = 0;
    knob.ArcAngles(&start, &end);
    EXPECT_FLOAT_EQ(start, end) << "style " << style << " lights no arc at the centre";
  }
  knob.fArcStyle = 1;
  float start = 0, end = 0;
  knob.ArcAngles(&start, &end);
  EXPECT_NEAR(end - start, 3.14159265f * 3 / 4, 1e-5);
  knob.fArcStyle = 9;  // like 0: the pointer
  knob.ArcAngles(&start, &end);
  EXPECT_NEAR(end - start, 30 * 3.14159265f / 180, 1e-5);
}

class Hovers : public GeneralKnobClient {
 public:
  void KnobChanged(GeneralKnob*, float, int) override {}
  void KnobHover(GeneralKnob*, bool inside) override { fHovers.push_back(inside); }
  std::vector<bool> fHovers;
};

TEST_F(KnobsFaderTest, HoverReachesTheClient) {
  Hovers hovers;
  GeneralKnob knob;
  knob.fClient = &hovers;
  knob.MouseHover(false, Point{10, 10}, 0);
  knob.MouseHover(true, Point{0, 0}, 0);
  EXPECT_EQ(hovers.fHovers, (std::vector<bool>{true, false}));
  // The small knob tells only while the pointer is within 6..25: its leave
  // notification, at (0, 0), is never heard.
  SmallKnob small(2);
  small.fClient = &hovers;
  hovers.fHovers.clear();
  small.MouseHover(false, Point{6, 25}, 0);
  small.MouseHover(false, Point{26, 10}, 0);
  small.MouseHover(true, Point{0, 0}, 0);
  EXPECT_EQ(hovers.fHovers, (std::vector<bool>{true}));
}

TEST_F(KnobsFaderTest, TheLitArcOnScreen) {
  ConsoleBench bench(-1, 140, 60, u"Knob arcs");
  const int styles[] = {3, 6, 1};
  for (int i = 0; i < 3; ++i) {
    auto& knob = bench.Add(std::make_unique<GeneralKnob>(), 10.0f + 44 * i, 10);
    knob.fArcStyle = styles[i];
    knob.SetPosition(0.5f);
  }
  bench.Show();
  auto shot = bench.Capture("knob-arcs");
  // The top of the ring (18, 2): lit by style 1 (minimum to the top), not by
  // the centre-spreading styles at the centre.
  auto lit = [&](int i) { return controls_test::Blue(shot.At(10 + 44 * i + 18 - 2, 10 + 2)) > 200; };
  EXPECT_FALSE(lit(0)) << "style 3";
  EXPECT_FALSE(lit(1)) << "style 6";
  EXPECT_TRUE(lit(2)) << "style 1";
}

TEST_F(KnobsFaderTest, TheMultiplexedKnobFollowsItsSelectorAtExactlyOne) {
  RecordingValue a(0x01000001, 0.2f), b(0x01000002, 0.8f), selector(0x06000010, 0.0f);
  GeneralKnobWithStringControllerAndMultiplexor knob;
  knob.SetValues(&a, &b, &selector);
  EXPECT_FLOAT_EQ(knob.Knob().GetPosition(), 0.2f);
  selector.FromHardware(0.999f);
  EXPECT_FLOAT_EQ(knob.Knob().GetPosition(), 0.2f);
  selector.FromHardware(1.0f);
  EXPECT_FLOAT_EQ(knob.Knob().GetPosition(), 0.8f);
  a.FromHardware(0.3f);
  EXPECT_FLOAT_EQ(knob.Knob().GetPosition(), 0.8f) << "the unselected Value is ignored";
  knob.KnobChanged(&knob.Knob(), 0.6f, 0x200);
  EXPECT_TRUE(a.fWrites.empty());
  ASSERT_EQ(b.fWrites.size(), 1u);
  EXPECT_EQ(b.fWrites[0].flags, 1);
  EXPECT_FLOAT_EQ(b.GetValue(), 0.6f);
}

TEST_F(KnobsFaderTest, FaderCapTrackClicksAndGestureFlags) {
  RecordingValue value(0x02000004, 0.5f);
  value.SetDefault(0.75f);
  Orvanta::View parent;
  FaderView fader(&parent);
  fader.SetValue(&value);
  EXPECT_EQ(FaderCapTop(0.5f), 85);
  EXPECT_EQ(FaderCapTop(0.0f), 171);
  EXPECT_EQ(FaderCapTop(1.0f), 0);

  // A press on the cap grabs it where it was hit and does not move it.
  fader.MouseDown(Point{10, 100}, 0, false);
  EXPECT_FLOAT_EQ(fader.GetPosition(), 0.5f);
  ASSERT_EQ(value.fWrites.size(), 1u);
  EXPECT_EQ(value.fWrites[0].flags, kFaderGesturePress);
  EXPECT_EQ(value.fWrites[0].sender, nullptr);
  fader.MouseDragged(Point{10, 110}, 0x200);
  EXPECT_EQ(FaderCapTop(fader.GetPosition()), 95);
  EXPECT_EQ(value.fWrites.back().flags, kFaderGestureDrag | 1);
  fader.MouseUp(0);

  // A press on the track puts the cap's top 21 above the pointer.
  fader.MouseDown(Point{10, 170}, 0x1000, false);
  EXPECT_EQ(FaderCapTop(fader.GetPosition()), 149);
  EXPECT_EQ(value.fWrites.back().flags, kFaderGesturePress | 2);
  fader.MouseUp(0);

  fader.MouseDown(Point{10, 30}, 0, true);
  EXPECT_FLOAT_EQ(fader.GetPosition(), 0.75f);
  EXPECT_EQ(value.fWrites.back().flags, kFaderGestureDefault);
  EXPECT_EQ(fader.fDragging, 0);
  const size_t writes = value.fWrites.size();
  fader.MouseDown(Point{10, 216}, 0, true);  // below the 214-pixel track
  EXPECT_EQ(value.fWrites.size(), writes);
  EXPECT_EQ(value.Commits(), static_cast<int>(writes));
  EXPECT_FALSE(fader.Readout().GetText().IsEmpty());
}

TEST_F(KnobsFaderTest, OutOfRangePositionsAreIgnored) {
  RecordingValue value(0x02000004, 0.5f);
  Orvanta::View parent;
  FaderView fader(&parent);
  fader.SetValue(&value);
  UString text = fader.Readout().GetText();
  value.FromHardware(1.5f);
  EXPECT_FLOAT_EQ(fader.GetPosition(), 0.5f);
  EXPECT_EQ(fader.Readout().GetText(), text);
  GeneralKnob knob;
  knob.SetPosition(-0.1f);
  EXPECT_FLOAT_EQ(knob.GetPosition(), 0.5f);
}

}  // namespace
