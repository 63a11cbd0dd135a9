// The press state machine of the image-strip buttons, their writes to a
// Value (gang bits, commits), the disabled looks, the radio pair and the
// four-state phase button.
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/pages/UIImageNames.h"

namespace {

using controls_test::RecordingValue;

constexpr int kShift = 0x200;
constexpr int kCtrl = 0x1000;
constexpr int kAlt = 0x800;

class ButtonsTest : public controls_test::ControlsTest {};

TEST_F(ButtonsTest, ModifiersBecomeGangBits) {
  EXPECT_EQ(ModifiersToGangFlags(0), 0);
  EXPECT_EQ(ModifiersToGangFlags(kShift), 1);
  EXPECT_EQ(ModifiersToGangFlags(kCtrl), 2);
  EXPECT_EQ(ModifiersToGangFlags(kAlt), 4);
  EXPECT_EQ(ModifiersToGangFlags(kShift | kCtrl | kAlt | 0x100), 7);
}

// One gesture per row: press inside, optionally drag out, release; the
// modifiers are held throughout.
TEST_F(ButtonsTest, PressDragReleaseTable) {
  struct Case {
    const char* name;
    bool momentary;
    bool clickTurnsOff;
    bool startLit;
    int modifiers;
    bool dragOut;
    int whilePressed;  // state after the press (and the drag)
    int after;         // state after the release
    std::vector<float> writes;
    int gang;
  };
  const Case cases[] = {
      {"toggle on", false, true, false, 0, false, 3, 1, {1}, 0},
      {"toggle on with Shift", false, true, false, kShift, false, 3, 1, {1}, 1},
      {"toggle on, dragged out", false, true, false, 0, true, 0, 0, {1, 0}, 0},
      {"toggle off", false, true, true, kCtrl, false, 2, 0, {0}, 2},
      {"toggle off, dragged out", false, true, true, 0, true, 1, 1, {0, 1}, 0},
      {"radio member pressed when lit", false, false, true, 0, false, 3, 1, {}, 0},
      {"radio member dragged out", false, false, true, 0, true, 1, 1, {}, 0},
      {"momentary", true, true, false, 0, false, 3, 0, {1, 0}, 0},
      {"momentary latched by Alt", true, true, false, kAlt, false, 3, 1, {1}, 4},
      {"momentary dragged out", true, true, false, 0, true, 0, 0, {1, 0}, 0},
      {"momentary lit, released", true, true, true, 0, false, 3, 0, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingValue value(0x01000401, c.startLit ? 1.0f : 0.0f);
    HalfButtonLeft button;
    button.fMomentary = c.momentary;
    button.fClickTurnsOff = c.clickTurnsOff;
    button.SetValue(&value);
    ASSERT_EQ(button.GetState(), c.startLit ? 1 : 0);
    button.MouseDown(Orvanta::Point{20, 10}, c.modifiers, false);
    button.MouseDragged(Orvanta::Point{20, 12}, c.modifiers);  // still inside
    if (c.dragOut) button.MouseDragged(Orvanta::Point{60, 12}, c.modifiers);
    EXPECT_EQ(button.GetState(), c.whilePressed);
    button.MouseUp(c.modifiers);
    EXPECT_EQ(button.GetState(), c.after);
    EXPECT_EQ(value.Positions(), c.writes);
    for (const auto& w : value.fWrites) {
      EXPECT_EQ(w.flags, c.gang);
      EXPECT_EQ(w.sender, nullptr) << "the button hears its own change back";
    }
    EXPECT_EQ(value.Commits(), static_cast<int>(c.writes.size())) << "every write ends with a commit";
    EXPECT_EQ(value.GetValue(), c.writes.empty() ? (c.startLit ? 1.0f : 0.0f) : c.writes.back());
  }
}

TEST_F(ButtonsTest, DisabledLooksAndNoMouse) {
  RecordingValue value(0x01000401, 1.0f);
  GreenButton button;
  button.SetValue(&value);
  button.fEnabled = 0;
  EXPECT_EQ(button.PictureOfState(), 5);
  button.fDisabledShowsOff = 1;
  EXPECT_EQ(button.PictureOfState(), 4);
  button.MouseDown(Orvanta::Point{5, 5}, 0, false);
  button.MouseUp(0);
  EXPECT_EQ(button.GetState(), 1);
  EXPECT_TRUE(value.fWrites.empty());
  button.SetState(0);
  EXPECT_EQ(button.PictureOfState(), 4);
  button.SetOn(true);
  EXPECT_EQ(button.GetState(), ButtonStateDisabledOn);
}

TEST_F(ButtonsTest, PositionsOtherThanZeroAndOneKeepTheLook) {
  RecordingValue value(0x01000401, 1.0f);
  HalfButtonRight button;
  button.SetValue(&value);
  value.FromHardware(0.5f);
  EXPECT_EQ(button.GetState(), 1);
  value.FromHardware(0.0f);
  EXPECT_EQ(button.GetState(), 0);
  value.FromHardware(0.5f);
  EXPECT_EQ(button.GetState(), 0);
  value.FromHardware(1.0f);
  EXPECT_EQ(button.GetState(), 1);
}

class Refuser : public ButtonView::Client {
 public:
  bool ButtonStateWillChange(ButtonView*, int32_t, int) override {
    ++fAsked;
    return false;
  }
  int fAsked = 0;
};

TEST_F(ButtonsTest, ARefusingClientChangesNothing) {
  RecordingValue value;
  HalfButtonLeft button;
  Refuser refuser;
  button.SetValue(&value);
  button.SetClient(&refuser);
  button.MouseDown(Orvanta::Point{5, 5}, 0, false);
  button.MouseUp(0);
  EXPECT_GT(refuser.fAsked, 0);
  EXPECT_EQ(button.GetState(), 0);
  EXPECT_TRUE(value.fWrites.empty());
  EXPECT_EQ(value.Commits(), 0);
}

TEST_F(ButtonsTest, TheStereoButtonWritesBothAndCannotBeRefused) {
  RecordingValue left(0x01000101), right(0x01000201, 1.0f);
  GeneralButtonControllerSingleToStereo button(GetUIImage(ui_image::kHalfButtons), 40, 20,
                                               ButtonImageRects::Row(40, 20, 0));
  Refuser refuser;
  button.SetValues(&left, &right);
  EXPECT_EQ(button.GetState(), 1) << "lit while either is on";
  button.SetClient(&refuser);
  button.MouseDown(Orvanta::Point{5, 5}, kShift, false);
  button.MouseUp(kShift);
  EXPECT_EQ(button.GetState(), 0);
  EXPECT_TRUE(left.fWrites.empty()) << "already off";
  ASSERT_EQ(right.fWrites.size(), 1u);
  EXPECT_EQ(right.fWrites[0].position, 0.0f);
  EXPECT_EQ(right.fWrites[0].flags, 1);
  EXPECT_EQ(right.fWrites[0].sender, static_cast<UIControl*>(&button));
  EXPECT_GE(left.Commits(), 1) << "the commit goes to the left Value";
  EXPECT_EQ(right.Commits(), 0);
}

TEST_F(ButtonsTest, RadioPairKeepsTheLitButtonLitAndWritesAgainOnRelease) {
  RecordingValue value(0x06000007, 0.0f);
  HalfButtonLeft pre;
  HalfButtonRight post;
  ButtonRadioSet set(&pre, &post);
  set.SetValue(&value);
  EXPECT_EQ(pre.GetState(), 1);
  EXPECT_EQ(post.GetState(), 0);
  pre.MouseDown(Orvanta::Point{5, 5}, 0, false);
  EXPECT_EQ(pre.GetState(), 3) << "pressed look while held";
  pre.MouseUp(0);
  EXPECT_EQ(pre.GetState(), 1);
  EXPECT_EQ(value.Positions(), (std::vector<float>{0.0f}));
  post.MouseDown(Orvanta::Point{5, 5}, kCtrl, false);
  post.MouseUp(kCtrl);
  EXPECT_EQ(post.GetState(), 1);
  EXPECT_EQ(pre.GetState(), 0);
  EXPECT_EQ(value.GetValue(), 1.0f);
  EXPECT_EQ(value.fWrites.back().flags, 2);
  value.FromHardware(0.0f);
  EXPECT_EQ(pre.GetState(), 1);
  EXPECT_EQ(post.GetState(), 0);
}

TEST_F(ButtonsTest, PhaseButtonPairCyclesNoneFirstBothSecond) {
  RecordingValue first(0x00000109), second(0x00000209);
  FourStatePhaseButton button;
  button.SetValues(&first, &second);
  struct Step {
    int pressed;
    int steady;
    float first;
    float second;
    int flags;  // Shift held: the gang steps carry 1
  };
  const Step steps[] = {{1, 2, 1, 0, 0}, {3, 4, 1, 1, 1}, {5, 6, 0, 1, 0}, {7, 0, 0, 0, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.steady);
    first.fWrites.clear();
    second.fWrites.clear();
    button.MouseDown(Orvanta::Point{5, 5}, kShift, false);
    EXPECT_EQ(button.GetState(), s.pressed);
    EXPECT_EQ(first.GetValue(), s.first);
    EXPECT_EQ(second.GetValue(), s.second);
    button.MouseUp(kShift);
    EXPECT_EQ(button.GetState(), s.steady);
    ASSERT_EQ(first.fWrites.size(), 2u);
    EXPECT_EQ(first.fWrites[0].flags, s.flags);
    EXPECT_EQ(second.fWrites[1].flags, s.flags);
    EXPECT_EQ(first.fWrites[0].sender, static_cast<UIControl*>(&button));
  }
  // A hardware report while held that leads to the same state keeps the
  // pressed picture; one that does not takes over.
  button.MouseDown(Orvanta::Point{5, 5}, 0, false);
  ASSERT_EQ(button.GetState(), 1);
  first.FromHardware(1.0f);
  second.FromHardware(0.0f);
  EXPECT_EQ(button.GetState(), 1);
  second.FromHardware(1.0f);
  EXPECT_EQ(button.GetState(), 4);
}

TEST_F(ButtonsTest, PhaseButtonSingleModeTogglesOneValue) {
  RecordingValue phase(0x00000109);
  FourStatePhaseButton button;
  button.SetValue(&phase);
  button.MouseDown(Orvanta::Point{5, 5}, 0, false);
  EXPECT_EQ(button.GetState(), 3);
  button.MouseDragged(Orvanta::Point{40, 5}, 0);
  EXPECT_EQ(button.GetState(), 0) << "dragged out";
  EXPECT_EQ(phase.GetValue(), 0.0f);
  button.MouseDragged(Orvanta::Point{5, 5}, 0);
  button.MouseUp(0);
  EXPECT_EQ(button.GetState(), 4);
  EXPECT_EQ(phase.GetValue(), 1.0f);
}

// The label is drawn centred in R8 (R9 while pressed); a rectangle without
// width or height suppresses it.
TEST_F(ButtonsTest, LabelsAndTheirRectangles) {
  std::vector<uint32_t> strip;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("HalfButtons", &strip, &w, &h));
  ConsoleBench bench(-1, 120, 40, u"Labels");
  ButtonImageRects rects = ButtonImageRects::Row(40, 20, 0);
  ButtonImageRects hidden = rects;
  hidden.r[8].width = 0;
  auto& shown = bench.Add(std::make_unique<GeneralButtonController>(GetUIImage(ui_image::kHalfButtons), 40, 20, rects),
                          10, 10);
  auto& none = bench.Add(std::make_unique<GeneralButtonController>(GetUIImage(ui_image::kHalfButtons), 40, 20, hidden),
                         60, 10);
  for (GeneralButtonController* b : {&shown, &none}) {
    b->SetLabel(UString(u"MUTE"));
    b->SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
  }
  bench.Show();
  auto shot = bench.Capture("labels");
  EXPECT_FALSE(shot.RegionMatches(10, 10, strip, w, 0, 0, 40, 20, 40)) << "the label covers the picture";
  EXPECT_TRUE(shot.RegionMatches(60, 10, strip, w, 0, 0, 40, 20)) << "no label: the bare picture";
}

}  // namespace
