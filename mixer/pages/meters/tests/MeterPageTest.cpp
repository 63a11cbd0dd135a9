// The meter pages: every model's meter positions and widths, input meter
// styles from the device by PRE/POST, the switch rebinding only the inputs
// and the display, dark bus meters beyond the device's buses, the
// "MeterIsPost" preference, and a page in a real window.
#include <gtest/gtest.h>

#include "framework/items/Preference.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class MeterPageTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    ControlsTest::SetUp();
  }
  void TearDown() override {
    fPage.reset();
    fBench.reset();
    Orvanta::Preference::ForgetTree();
  }
  MeterPageUI& Open(int type) {
    fBench = std::make_unique<ConsoleBench>(type, 300, 360, u"Meter page");
    fPage = MeterPageUI::Create(type, &fBench->GetDevice(), &fBench->Content());
    fPage->SetFrameOrigin(Orvanta::Point{0, 0});
    return *fPage;
  }
  void Close() { fPage.reset(); }
  Device& Dev() { return fBench->GetDevice(); }
  static std::vector<float> Xs(MeterPageUI& page, MeterBridgeLevel* (MeterPageUI::*get)(int) const, int n) {
    std::vector<float> xs;
    for (int i = 0; i < n; ++i)
      if (MeterBridgeLevel* m = (page.*get)(i)) xs.push_back(m->GetFrame().x);
    return xs;
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<MeterPageUI> fPage;
};

TEST_F(MeterPageTest, EveryModelPlacesItsMetersAtItsTable) {
  const struct {
    int type;
    std::vector<float> inputs, outputs, buses;
    uint32_t inputWidth, outputWidth;
  } models[] = {
      {12,
       {16, 22, 34, 40, 46, 52, 59, 65, 71, 77, 89, 95, 107, 113, 119, 125, 132, 138, 144, 150, 162, 168, 174, 180, 187,
        193, 199, 205},
       {16,  22,  37,  43,  49,  55,  62,  68,  74,  80,  94,  100, 115, 121, 135,
        141, 147, 153, 160, 166, 172, 178, 193, 199, 205, 211, 218, 224, 230, 236},
       {16, 27, 45, 56, 74, 85, 103, 114, 135, 146, 164, 175, 193, 204, 222, 233},
       5,
       5},
      {14,
       {46, 56, 66, 76, 88, 98, 108, 118, 158, 168},
       {28, 38, 68, 78, 88, 98, 110, 120, 130, 140, 170, 180, 210, 220},
       {16, 27, 45, 56, 74, 85, 103, 114, 135, 146, 164, 175, 193, 204, 222, 233},
       9,
       9},
      {22,
       {16, 26, 45, 55, 75, 85, 95, 105, 125, 135, 145, 155, 167, 177, 187, 197},
       {27, 37, 62, 72, 97, 107, 145, 155, 165, 175, 187, 197, 207, 217},
       {16, 27, 45, 56, 74, 85, 103, 114, 135, 146, 164, 175, 193, 204, 222, 233},
       9,
       9},
      {17, {30, 68, 108, 118, 162, 172}, {38, 48, 93, 103, 143, 153, 198, 208},
       {32, 43, 75, 86, 118, 129, 161, 172, 204, 215}, 9, 9},
      {23, {30, 68, 108, 118, 162, 172}, {38, 48, 93, 103, 143, 153, 198, 208},
       {38, 48, 93, 103, 143, 153, 198, 208}, 9, 9},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.type);
    MeterPageUI& page = Open(m.type);
    EXPECT_EQ(Xs(page, &MeterPageUI::InputMeter, 32), m.inputs);
    EXPECT_EQ(Xs(page, &MeterPageUI::OutputMeter, 32), m.outputs);
    EXPECT_EQ(Xs(page, &MeterPageUI::BusMeter, 16), m.buses);
    EXPECT_EQ(page.InputMeter(2)->fWidth, m.inputWidth);
    EXPECT_EQ(page.OutputMeter(0)->fWidth, m.outputWidth);
    EXPECT_EQ(page.InputMeter(0)->GetFrame().y, 22.0f);
    EXPECT_EQ(page.BusMeter(0)->GetFrame().y, 134.0f);
    EXPECT_EQ(page.OutputMeter(0)->GetFrame().y, 247.0f);
    EXPECT_EQ(page.BusMeter(0)->fHeight, 67u);
    Close();
  }
  // The Vuvuzara and Vavara pages share their inputs and differ in outputs.
  MeterPageUI& v = Open(13);
  EXPECT_EQ(Xs(v, &MeterPageUI::OutputMeter, 32).size(), 32u);
  EXPECT_EQ(Xs(v, &MeterPageUI::OutputMeter, 32).front(), 14.0f);
  Close();
  MeterPageUI& z = Open(15);
  EXPECT_EQ(Xs(z, &MeterPageUI::InputMeter, 32).size(), 28u);
  EXPECT_EQ(Xs(z, &MeterPageUI::OutputMeter, 32)[8], 74.0f);
}

TEST_F(MeterPageTest, InputStylesFollowTheDeviceAndTheSwitchRebindsOnlyInputsAndDisplay) {
  MeterPageUI& page = Open(12);
  page.Bind(0, false);
  ASSERT_FALSE(page.IsPost());
  for (int i = 0; i < 28; ++i) EXPECT_EQ(page.InputMeter(i)->fMeterStyle, i < 2 ? 0 : 1) << i;
  EXPECT_EQ(page.InputMeter(5)->fLevelValues[0], Dev().GetInputValue(5, 0, 25));
  EXPECT_EQ(page.InputMeter(5)->fClipValues[0], Dev().GetInputValue(5, 0, 29));
  Value* busLeft = page.BusMeter(0)->fLevelValues[0];
  ASSERT_EQ(busLeft, Dev().GetBusValue(0, 0, 4));
  EXPECT_EQ(page.BusMeter(1)->fLevelValues[0], Dev().GetBusValue(0, 0, 5));
  EXPECT_EQ(page.OutputMeter(3)->fLevelValues[0], Dev().GetOutputValue(3, 0, 12));
  const int busListeners = busLeft->ListenerCount();

  page.RadioButtonChosen(page.Switch(), 1, 0);
  EXPECT_TRUE(page.IsPost());
  for (int i = 0; i < 28; ++i) EXPECT_EQ(page.InputMeter(i)->fMeterStyle, 0) << i;
  EXPECT_EQ(page.InputMeter(5)->fLevelValues[0], Dev().GetInputValue(5, 0, 26));
  EXPECT_EQ(page.InputMeter(5)->fSecondaryValues[0], Dev().GetInputValue(5, 0, 28));
  EXPECT_EQ(Dev().GetInputValue(5, 0, 25)->ListenerCount(), 0);
  EXPECT_EQ(page.Display()->fPost, 1);
  EXPECT_EQ(page.BusMeter(0)->fLevelValues[0], busLeft);
  EXPECT_EQ(busLeft->ListenerCount(), busListeners);
  // The selected button again, an index out of range, another radio row:
  // nothing.
  page.Display()->fPost = 7;
  page.RadioButtonChosen(page.Switch(), 1, 0);
  page.RadioButtonChosen(page.Switch(), 2, 0);
  PrePostButtons other;
  page.RadioButtonChosen(&other, 0, 0);
  EXPECT_EQ(page.Display()->fPost, 7);
  EXPECT_TRUE(page.IsPost());
}

TEST_F(MeterPageTest, UsbPagesUsePlainMetersAndWideFirstInputs) {
  for (int type : {17, 23}) {
    MeterPageUI& page = Open(type);
    page.Bind(0, false);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(page.InputMeter(i)->fMeterStyle, 1) << type << " " << i;
      EXPECT_EQ(page.InputMeter(i)->fWidth, i < 2 ? 18u : 9u) << type << " " << i;
    }
    EXPECT_EQ(page.InputMeter(6), nullptr);
    Close();
  }
}

TEST_F(MeterPageTest, BusMetersBeyondTheDevicesBusesStayDark) {
  MeterPageUI& page = Open(12);
  // Above 96 kHz the effects mixer runs four mixes.
  Dev().GetDeviceValue(kSampleRate)->SetFromHardware(192000.0f);
  ASSERT_EQ(Dev().MixCount(), 4u);
  page.Bind(0, false);
  for (int i = 0; i < 16; ++i) {
    if (i < 8) EXPECT_NE(page.BusMeter(i)->fLevelValues[0], nullptr) << i;
    else EXPECT_EQ(page.BusMeter(i)->fLevelValues[0], nullptr) << i;
  }
  page.Unbind();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(page.BusMeter(i)->fLevelValues[0], nullptr) << i;
}

TEST_F(MeterPageTest, ThePreferenceKeepsTheChoicePerDevice) {
  MeterPageUI& first = Open(12);
  EXPECT_FALSE(first.IsPost());  // no "MeterIsPost": PRE
  EXPECT_EQ(first.Switch()->fSelected, 0);
  first.RadioButtonChosen(first.Switch(), 1, 0);
  fPage.reset();  // writes 1
  {
    Orvanta::Preference preferences(Dev().GetUID());
    int32_t v = -1;
    ASSERT_TRUE(preferences.GetSInt32(UString(u"MeterIsPost"), v));
    EXPECT_EQ(v, 1);
  }
  fPage = MeterPageUI::Create(12, &Dev(), &fBench->Content());
  EXPECT_TRUE(fPage->IsPost());
  EXPECT_EQ(fPage->Switch()->fSelected, 1);
  fPage->RadioButtonChosen(fPage->Switch(), 0, 0);
  fPage.reset();  // writes 0, not nothing
  Orvanta::Preference preferences(Dev().GetUID());
  int32_t v = -1;
  ASSERT_TRUE(preferences.GetSInt32(UString(u"MeterIsPost"), v));
  EXPECT_EQ(v, 0);
}

TEST_F(MeterPageTest, APageWithoutADeviceMakesMetersAndBindsNothing) {
  fBench = std::make_unique<ConsoleBench>(-1, 300, 360, u"Meter page");
  MeterPageUITavrikmk3 page(nullptr, &fBench->Content());
  EXPECT_NE(page.InputMeter(27), nullptr);
  EXPECT_EQ(page.Display(), nullptr);
  page.Bind(0, false);
  EXPECT_EQ(page.InputMeter(0)->fLevelValues[0], nullptr);
}

TEST_F(MeterPageTest, ALevelShowsInTheWindow) {
  MeterPageUI& page = Open(12);
  page.Bind(0, false);
  fBench->Show();
  auto before = fBench->Capture("meters-quiet");
  Value* level = Dev().GetInputValue(4, 0, 25);
  level->SetFromHardware(level->PositionFromValue(0.0f) > 0 ? level->PositionFromValue(0.0f) : 1.0f);
  level->NotifyAll();
  fBench->Pump();
  auto after = fBench->Capture("meters-level");
  const Orvanta::Point o = fBench->Origin(*page.InputMeter(4));
  long changed = 0;
  for (int y = 0; y < 67; ++y)
    for (int x = 0; x < 5; ++x)
      if (before.At(int(o.x) + x, int(o.y) + y) != after.At(int(o.x) + x, int(o.y) + y)) ++changed;
  EXPECT_GT(changed, 20);
  // A neighbouring meter stays as it was.
  const Orvanta::Point n = fBench->Origin(*page.InputMeter(8));
  for (int y = 0; y < 67; ++y) ASSERT_EQ(before.At(int(n.x) + 2, int(n.y) + y), after.At(int(n.x) + 2, int(n.y) + y));
}

}  // namespace
