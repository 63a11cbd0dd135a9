// Controls in a real window on the console bench, bound to a Tavrikmk3
// model on the simulated core device: synthesised Qt input moves them, the
// model's gang rules spread the changes, and the screenshot shows the
// picture frames the positions ask for.
#include <QtCore/Qt>

#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PictureView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/UIImageNames.h"

namespace {

using platform::ui::testing::kCtrl;
using platform::ui::testing::kShift;

class ConsoleWindowTest : public controls_test::ControlsTest {
 protected:
  void Build() {
    fBench = std::make_unique<ConsoleBench>(12, 320, 260, u"Console bench Tavrikmk3");
    Device& device = fBench->GetDevice();
    // The fader section is drawn for a fader 38 px in and 8 px down.
    fBench->Add(std::make_unique<PictureView>(GetUIImage(ui_image::kFaderBody)), kFaderX - 38, kFaderY - 8);
    fFader = &fBench->Keep(std::make_unique<FaderView>(&fBench->Content()));
    fBench->Place(*fFader, kFaderX, kFaderY);
    fBench->Add(std::make_unique<WellView>(46, 16), kFaderX - 12, kFaderY + 222);
    fBench->Place(fFader->Readout(), kFaderX - 12, kFaderY + 222);
    fFader->SetValue(device.GetBusInputValue(0, 0, kInputFader));
    fKnob = &fBench->Add(std::make_unique<GeneralKnobController>(), kKnobX, kKnobY);
    fKnob->SetValue(device.GetBusInputValue(0, 0, kInputPan));
    for (int i = 0; i < 3; ++i) {
      fMutes[i] = &fBench->Add(std::make_unique<HalfButtonLeft>(), kMuteX, kMuteY + 24.0f * i);
      fMutes[i]->SetValue(device.GetBusInputValue(0, i, kInputMute));
    }
    fBench->Show();
  }

  static constexpr float kFaderX = 30;
  static constexpr float kFaderY = 10;
  static constexpr float kKnobX = 90;
  static constexpr float kKnobY = 20;
  static constexpr float kMuteX = 150;
  static constexpr float kMuteY = 20;
  std::unique_ptr<ConsoleBench> fBench;
  FaderView* fFader = nullptr;
  GeneralKnobController* fKnob = nullptr;
  HalfButtonLeft* fMutes[3] = {};
};

TEST_F(ConsoleWindowTest, AFaderDragMovesTheValueAndTheScreenshotShowsTheCapThere) {
  Build();
  Value* fader = fBench->GetDevice().GetBusInputValue(0, 0, kInputFader);
  ASSERT_NE(fader, nullptr);
  fader->SetFromControl(0.6f, 0, nullptr);
  fBench->Core().ClearLog();
  fBench->Pump();
  const float before = fader->GetPositionFromHardware();
  const int capTop = FaderCapTop(before);
  auto& input = fBench->Input();
  input.Press(static_cast<int>(kFaderX) + 11, static_cast<int>(kFaderY) + capTop + 20);
  for (int i = 1; i <= 4; ++i) input.MoveBy(0, 10);
  input.Release();
  const float after = fader->GetPositionFromHardware();
  EXPECT_LT(after, before);
  EXPECT_NEAR(FaderCapTop(after), capTop + 40, 1) << "the model's fader law rounds the position";

  std::vector<uint32_t> cap;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("FaderCap", &cap, &w, &h));
  auto shot = fBench->Capture("fader-drag");
  const int top = FaderCapTop(fFader->GetPosition());
  EXPECT_FLOAT_EQ(fFader->GetPosition(), after);
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(kFaderX), static_cast<int>(kFaderY) + top, cap, w, 0, 0, 22, 47));
  EXPECT_FALSE(shot.RegionMatches(static_cast<int>(kFaderX), static_cast<int>(kFaderY) + top + 3, cap, w, 0, 0, 22, 47));
  EXPECT_FALSE(shot.RegionMatches(static_cast<int>(kFaderX), static_cast<int>(kFaderY) + top, cap, w, 22, 0, 22, 47))
      << "the active cap, not the inactive one";

  // What the core device heard: the press, the drags, each committed.
  auto sets = fBench->Core().SetsOf(fader->GetParamID());
  ASSERT_EQ(sets.size(), 5u);
  EXPECT_EQ(sets.front().flags & 0x700u, 0x200u);
  EXPECT_EQ(sets.back().flags & 0x700u, 0x400u);
  EXPECT_EQ(fBench->Core().fCommits, 5);
  EXPECT_EQ(fBench->Core().fTraffic.back(), "commit");

  fFader->SetReadoutVisible(false);
  shot = fBench->Capture("fader-inactive");
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(kFaderX), static_cast<int>(kFaderY) + top, cap, w, 22, 0, 22, 47));
  // The readout's text turned red.
  int red = 0, blue = 0;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 46; ++x) {
      uint32_t p = shot.At(static_cast<int>(kFaderX) - 12 + x, static_cast<int>(kFaderY) + 222 + y);
      red += controls_test::Red(p) > 200 && controls_test::Green(p) < 150;
      blue += controls_test::Blue(p) > 200 && controls_test::Red(p) < 180;
    }
  EXPECT_GT(red, 5);
  EXPECT_EQ(blue, 0);
}

TEST_F(ConsoleWindowTest, AKnobDragIsRelativeWhileTheCursorHidesAndTheFilmFrameFollows) {
  Build();
  Value* pan = fBench->GetDevice().GetBusInputValue(0, 0, kInputPan);
  const float before = fKnob->GetPosition();
  auto& input = fBench->Input();
  input.Press(static_cast<int>(kKnobX) + 18, static_cast<int>(kKnobY) + 18);
  EXPECT_FALSE(platform::ui::IsCursorShown());
  input.MoveBy(1, 1);
  EXPECT_FLOAT_EQ(fKnob->GetPosition(), before);
  input.MoveBy(1, -1);
  EXPECT_NEAR(fKnob->GetPosition(), before + 0.02f, 1e-6);
  for (int i = 0; i < 10; ++i) input.MoveBy(2, -1);
  input.Release();
  EXPECT_TRUE(platform::ui::IsCursorShown());
  EXPECT_NEAR(pan->GetPositionFromHardware(), fKnob->GetPosition(), 1e-6);

  std::vector<uint32_t> film;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("KnobRotation", &film, &w, &h));
  auto shot = fBench->Capture("knob-drag");
  EXPECT_EQ(controls_test::BestFrame(shot, static_cast<int>(kKnobX) + 5, static_cast<int>(kKnobY) + 5, film, w, 26, 8,
                                     8, 5),
            KnobFrame(fKnob->GetPosition()));
  input.DoubleClick(static_cast<int>(kKnobX) + 18, static_cast<int>(kKnobY) + 18);
  EXPECT_FLOAT_EQ(fKnob->GetPosition(), pan->DefaultPosition());
}

TEST_F(ConsoleWindowTest, MuteClicksGangByTheModelsRules) {
  Build();
  Device& device = fBench->GetDevice();
  auto muted = [&](uint32_t input) { return device.GetBusInputValue(0, input, kInputMute)->GetValue() != 0.0f; };
  auto& input = fBench->Input();
  const int x = static_cast<int>(kMuteX) + 20;
  const int y = static_cast<int>(kMuteY) + 10;
  input.Click(x, y, kCtrl);
  EXPECT_TRUE(muted(0));
  EXPECT_TRUE(muted(1)) << "Ctrl: the partner channel too";
  EXPECT_FALSE(muted(2));
  EXPECT_EQ(fMutes[1]->GetState(), 1) << "the partner's button shows it";
  input.Click(x, y, kCtrl);
  EXPECT_FALSE(muted(0));
  EXPECT_FALSE(muted(1));
  input.Click(x, y + 48, kShift);
  for (uint32_t i = 0; i < 28; ++i) EXPECT_TRUE(muted(i)) << "Shift: every input of the mix, " << i;
  EXPECT_FALSE(device.GetBusInputValue(1, 5, kInputMute)->GetValue() != 0.0f) << "not another mix";

  std::vector<uint32_t> strip;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("HalfButtons", &strip, &w, &h));
  auto shot = fBench->Capture("mutes");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(shot.RegionMatches(static_cast<int>(kMuteX), static_cast<int>(kMuteY) + 24 * i, strip, w, 40, 0, 40, 20))
        << "button " << i << " shows its lit picture";
}

}  // namespace
