// Radio rows and sets, the progress bar, the small knob, the text buttons
// and the solo light on the manual clock.
#include "framework/app/tests/AppTestSupport.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/UIImageNames.h"

namespace {

using controls_test::RecordingValue;
using Orvanta::Point;
using Orvanta::Rect;

class RadioTextSoloTest : public controls_test::ControlsTest {};

// Three 20 x 20 buttons at x 0, 30, 60 (a gap of 10 between them).
RadioButtons::Button ButtonAt(float x) {
  return RadioButtons::Button{Rect{x, 0, 20, 20}, Rect{x, 0, 20, 20}, Rect{0, 0, 20, 20}, Rect{20, 0, 20, 20},
                              Rect{40, 0, 20, 20}};
}

TEST_F(RadioTextSoloTest, RadioRowFollowsItsValueAndClicksBetweenButtonsSendNothing) {
  RecordingValue value(0x02000106, 1.0f);
  RadioButtonsController row(GetUIImage(ui_image::kRadioDot), 80, 20);
  for (float x : {0.0f, 30.0f, 60.0f}) row.AddButton(ButtonAt(x));
  row.SetValue(&value);
  EXPECT_EQ(row.fSelected, 1);
  value.FromHardware(3.0f);  // the number of buttons: no such button
  EXPECT_EQ(row.fSelected, 1);
  value.FromHardware(2.0f);
  EXPECT_EQ(row.fSelected, 2);

  row.MouseDown(Point{25, 10}, 0, false);  // between the first two
  EXPECT_EQ(row.fSelected, 2);
  EXPECT_EQ(row.fPressed, 1) << "the lit button looks pressed until release";
  EXPECT_TRUE(value.fWrites.empty());
  row.MouseUp(0);
  EXPECT_EQ(row.fPressed, 0);

  row.MouseDown(Point{35, 10}, 0x200, false);
  EXPECT_EQ(row.fSelected, 1);
  ASSERT_EQ(value.fWrites.size(), 1u);
  EXPECT_EQ(value.fWrites[0].position, 1.0f);
  EXPECT_EQ(value.fWrites[0].flags, 1);
  EXPECT_EQ(value.Commits(), 1);
  row.MouseDragged(Point{70, 10}, 0);
  EXPECT_EQ(row.fPressed, 0) << "dragged off the chosen button";
  row.MouseDragged(Point{31, 10}, 0);
  EXPECT_EQ(row.fPressed, 1);
  row.MouseUp(0);

  row.fEnabled = 0;
  row.MouseDown(Point{5, 10}, 0, false);
  EXPECT_EQ(row.fSelected, 1);
}

class SetClient : public RadioSet::Client {
 public:
  bool SelectionChanged(RadioSet*, ButtonView* button, int32_t, int) override {
    fChoices.push_back(button);
    return fAnswer;
  }
  std::vector<ButtonView*> fChoices;
  bool fAnswer = true;
};

TEST_F(RadioTextSoloTest, RadioSetKeepsOneMemberOn) {
  HalfButtonLeft a, b, c;
  RadioSet set;
  EXPECT_FALSE(set.Add(nullptr));
  EXPECT_FALSE(set.Add(&a));
  EXPECT_TRUE(set.Add(&a));
  set.Add(&b);
  set.Add(&c);
  set.Select(&b);
  EXPECT_EQ(b.GetState(), 1);
  // Without a client every attempt to turn on is refused, after the others
  // were turned off.
  a.MouseDown(Point{5, 5}, 0, false);
  a.MouseUp(0);
  EXPECT_EQ(a.GetState(), 0);
  EXPECT_EQ(b.GetState(), 0);
  SetClient client;
  set.fClient = &client;
  set.Select(&c);
  c.MouseDown(Point{5, 5}, 0, false);  // the lit member stays on
  c.MouseUp(0);
  EXPECT_EQ(c.GetState(), 1);
  EXPECT_TRUE(client.fChoices.empty());
  set.fAllowNone = 1;
  c.MouseDown(Point{5, 5}, 0, false);
  ASSERT_EQ(client.fChoices.size(), 1u);
  EXPECT_EQ(client.fChoices[0], nullptr) << "allow-none: the client learns none is chosen";
  c.MouseUp(0);
  set.Select(nullptr);
  EXPECT_EQ(c.GetState(), 0);
}

TEST_F(RadioTextSoloTest, ProgressBarFillsTheInsideAndNothingAtZero) {
  const Rect bounds{0, 0, 101, 12};
  EXPECT_FLOAT_EQ(ProgressBar::BarRect(bounds, 1.0f).width, 99);  // w - 2
  EXPECT_FLOAT_EQ(ProgressBar::BarRect(bounds, 0.5f).width, 49);  // (w - 1) / 2 - 1
  EXPECT_FLOAT_EQ(ProgressBar::BarRect(bounds, 1.0f).height, 10);
  EXPECT_FLOAT_EQ(ProgressBar::BarRect(bounds, 0.0f).width, 0) << "the formula's -1 draws nothing";

  ConsoleBench bench(-1, 120, 40, u"Progress");
  ProgressBar& bar = bench.Add(std::make_unique<ProgressBar>(), 10, 10);
  bar.SetFrameSize(101, 12);
  bench.Show();
  auto lightBlue = [](uint32_t p) {
    return controls_test::Red(p) > 120 && controls_test::Green(p) > 200 && controls_test::Blue(p) > 220;
  };
  auto shot = bench.Capture("progress-0");
  for (int x = 9; x <= 12; ++x) EXPECT_FALSE(lightBlue(shot.At(x, 16))) << x;
  bar.fProgress = 0.5f;
  bar.Invalidate();
  shot = bench.Capture("progress-half");
  EXPECT_TRUE(lightBlue(shot.At(12, 18)));
  EXPECT_TRUE(lightBlue(shot.At(58, 18)));
  EXPECT_FALSE(lightBlue(shot.At(62, 18)));
}

TEST_F(RadioTextSoloTest, SmallKnobShowsFramesOfItsColour) {
  EXPECT_EQ(SmallKnob(9).GetImage(), GetUIImage(ui_image::kSmallKnobBlack));
  EXPECT_EQ(SmallKnob(5).GetImage(), GetUIImage(ui_image::kSmallKnobBlack + 5));
  std::vector<uint32_t> film;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("SmallKnobRed", &film, &w, &h));
  ConsoleBench bench(-1, 140, 60, u"Small knobs");
  SmallKnob* knobs[3];
  const float positions[3] = {0.0f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    knobs[i] = &bench.Add(std::make_unique<SmallKnob>(5), 10.0f + 40 * i, 10);
    knobs[i]->SetPosition(positions[i]);
  }
  bench.Show();
  auto shot = bench.Capture("small-knobs");
  const int expected[3] = {4, 32, 60};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(controls_test::BestFrame(shot, 10 + 40 * i, 10, film, w, 31, 8, 8, 6), expected[i]) << positions[i];
}

TEST_F(RadioTextSoloTest, TextButtonLabelWidthAndNumericButton) {
  TextButtonController button(0);
  button.SetText(UString());
  EXPECT_EQ(button.GetLabelWidth(), 12);
  button.SetText(UString(u"A VERY VERY LONG LABEL TEXT"));
  EXPECT_EQ(button.GetLabelWidth(), 47) << "limited to the bounds width less 10";

  RecordingValue plain(0x02000101, 0.5f);
  button.SetValue(&plain);
  EXPECT_EQ(button.GetState(), 1) << "lit while not 0";
  plain.FromHardware(0.5f);
  EXPECT_EQ(button.GetState(), 1);
  button.Unbind();

  RecordingValue focus(0x06000002, 3.0f);
  TextButtonNumericController numeric;
  numeric.SetValue(&focus, 3);
  EXPECT_EQ(numeric.GetState(), 1);
  EXPECT_EQ(numeric.fEnabled, 1);
  numeric.MouseDown(Point{5, 5}, 0, false);  // click-turns-off set: turns off
  EXPECT_EQ(focus.GetValue(), 255.0f);
  numeric.MouseUp(0);
  EXPECT_EQ(numeric.GetState(), 0);
  EXPECT_EQ(focus.Commits(), 1);
  numeric.MouseDown(Point{5, 5}, 0, false);
  numeric.MouseUp(0);
  EXPECT_EQ(focus.GetValue(), 3.0f);
  numeric.fClickTurnsOff = 0;  // the FOCUS form: a click keeps it lit
  focus.fWrites.clear();
  numeric.MouseDown(Point{5, 5}, 0, false);
  numeric.MouseUp(0);
  EXPECT_EQ(focus.GetValue(), 3.0f);
  EXPECT_TRUE(focus.fWrites.empty());
  EXPECT_EQ(numeric.GetState(), 1);
  focus.FromHardware(7.0f);
  EXPECT_EQ(numeric.GetState(), 0);
  numeric.Unbind();
  EXPECT_EQ(numeric.fEnabled, 0);
  EXPECT_EQ(numeric.GetState(), 0);
}

class SoloLightTest : public controls_test::ControlsTest {
 protected:
  platform::testing::ScopedManualClock fClock;
};

TEST_F(SoloLightTest, BlinksOnceASecondWhileASoloOfTheShownMixIsOn) {
  ConsoleBench bench(12);  // a Tavrikmk3 model
  Device& device = bench.GetDevice();
  SoloLightFX& light = bench.Add(std::make_unique<SoloLightFX>(), 10, 10);
  light.AttachDevice(&device);
  EXPECT_FALSE(light.IsActive());
  Value* solo = device.GetBusInputStripValue(0, 3, kInputSolo, 0);
  Value* otherMixSolo = device.GetBusInputStripValue(1, 0, kInputSolo, 0);
  ASSERT_NE(solo, nullptr);
  ASSERT_NE(otherMixSolo, nullptr);
  solo->SetFromControl(1.0f, 0, nullptr);
  EXPECT_TRUE(light.IsActive());
  EXPECT_TRUE(light.IsLampLit()) << "lit at once";
  Orvanta::testing::AdvanceAndPump(999);
  EXPECT_TRUE(light.IsLampLit());
  Orvanta::testing::AdvanceAndPump(1);
  EXPECT_FALSE(light.IsLampLit());
  Orvanta::testing::AdvanceAndPump(1000);
  EXPECT_TRUE(light.IsLampLit());
  // On screen: the lamp at (33, 5) of the light while lit, the well when not.
  bench.Show();
  auto lampRed = [&]() { return controls_test::Red(bench.Capture("solo").At(10 + 33 + 6, 10 + 5 + 5)); };
  const int lit = lampRed();
  Orvanta::testing::AdvanceAndPump(1000);
  const int dark = lampRed();
  EXPECT_GT(lit, dark + 60) << "the lit lamp is bright red";
  Orvanta::testing::AdvanceAndPump(1000);

  // Another mix shown: its solos count, this one's do not.
  Value* activeBus = device.GetDeviceValue(kActiveBus);
  activeBus->SetFromControl(activeBus->PositionFromValue(1.0f), 0, nullptr);
  EXPECT_FALSE(light.IsActive());
  otherMixSolo->SetFromControl(1.0f, 0, nullptr);
  EXPECT_TRUE(light.IsActive());
  otherMixSolo->SetFromControl(0.0f, 0, nullptr);
  EXPECT_FALSE(light.IsActive()) << "the last solo off darkens it";
  const bool lamp = light.IsLampLit();
  Orvanta::testing::AdvanceAndPump(3000);
  EXPECT_EQ(light.IsLampLit(), lamp) << "no blinking while dark";
  light.AttachDevice(nullptr);
}

}  // namespace
