// Name plates typed into with synthesised keys on a Tavrikmk3 model, the
// pan view's balance, width and pan looks and mode buttons, and the glare
// overlays.
#include <QtCore/Qt>

#include "mixer/controls/UndoListManager.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "framework/text/OSTextEdit.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/ui/testing/WindowLook.h"

namespace {

using controls_test::RecordingValue;
using Orvanta::Point;
using platform::ui::testing::WindowPixels;

class NamePlateTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 240, 120, u"Name plates");
    fDevice = &fBench->GetDevice();
    fDevice->SetUndoListManager(&fUndo);
    fDevice->ForAllValues(Device::kAttachUndoListManager);
  }
  void TearDown() override {
    fBench.reset();
  }
  Value* InputName(uint32_t strip, uint32_t side) { return fDevice->GetInputStripValue(strip, 0, kInputLongName, side); }
  void Type(const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) {
      char16_t one[2] = {*c, 0};
      fBench->Input().Key(Qt::Key_A + (*c >= u'a' ? *c - u'a' : 0), one);
    }
  }
  UndoListManager fUndo;
  std::unique_ptr<ConsoleBench> fBench;
  Device* fDevice = nullptr;
};

TEST_F(NamePlateTest, ReturnInAStereoPlateNamesBothChannelsAndOneUndoRestoresThem) {
  Value* stereo = fDevice->GetInputStripValue(0, 0, kInputIsStereoPair, 0);
  ASSERT_NE(stereo, nullptr);
  stereo->SetFromHardware(1.0f);
  Value* left = InputName(0, 0);
  Value* right = InputName(0, 1);
  ASSERT_TRUE(left && right && left != right);
  const UString leftBefore = left->GetText();
  const UString rightBefore = right->GetText();
  auto& plate = fBench->Add(std::make_unique<ChannelNameStereoView>(), 10, 10);
  plate.SetChannel(fDevice, 0, false);
  EXPECT_EQ(plate.fStereo, 1);
  fBench->Show();
  fBench->Input().Click(40, 18);
  Type(u"vox");
  fBench->Input().Key(Qt::Key_Return);
  EXPECT_EQ(left->GetText().ToUTF8(), "vox");
  EXPECT_EQ(right->GetText().ToUTF8(), "vox");
  fUndo.EndGroupedAction();
  ASSERT_EQ(fUndo.GetUndoStack().size(), 1u) << "one undo step for the pair";
  fUndo.Undo();
  EXPECT_EQ(left->GetText(), leftBefore);
  EXPECT_EQ(right->GetText(), rightBefore);
}

TEST_F(NamePlateTest, AMonoPlateWritesOnlyItsChannelAndAClickElsewhereCommits) {
  Value* first = InputName(2, 0);
  Value* partner = InputName(3, 0);
  ASSERT_TRUE(first && partner);
  const UString partnerBefore = partner->GetText();
  auto& plate = fBench->Add(std::make_unique<ChannelNameStereoView>(), 10, 10);
  auto& other = fBench->Add(std::make_unique<ChannelNameStereoView>(), 10, 40);
  plate.SetChannel(fDevice, 2, false);
  other.SetChannel(fDevice, 4, false);
  EXPECT_EQ(plate.fStereo, 0);
  fBench->Show();
  fBench->Input().Click(40, 18);
  Type(u"kick");
  EXPECT_NE(first->GetText().ToUTF8(), "kick") << "not yet";
  fBench->Input().Click(40, 48);  // the other plate takes the focus
  EXPECT_EQ(first->GetText().ToUTF8(), "kick");
  EXPECT_EQ(plate.Field().GetText(), plate.fDisplayText) << "the field shows the display name again";
  EXPECT_EQ(partner->GetText(), partnerBefore);
  EXPECT_EQ(fBench->Core().fTexts[first->GetParamID()].ToUTF8(), "kick") << "the name reaches the core device";
}

// An output plate shows an editable field; the name typed there is kept
// in the output pair's long-name Values instead of being dropped.
TEST_F(NamePlateTest, AnOutputPlateCommitsToTheOutputsLongNames) {
  Value* left = fDevice->GetOutputStripValue(1, 0, kOutputLongName, 0);
  Value* right = fDevice->GetOutputStripValue(1, 0, kOutputLongName, 1);
  ASSERT_TRUE(left && right);
  auto& plate = fBench->Add(std::make_unique<ChannelNameStereoView>(), 10, 10);
  plate.SetChannel(fDevice, 1, true);
  EXPECT_FALSE(plate.fDisplayText.IsEmpty());
  fBench->Show();
  fBench->Input().Click(40, 18);
  Type(u"mains");
  fBench->Input().Key(Qt::Key_Return);
  EXPECT_EQ(left->GetText().ToUTF8(), "mains");
  EXPECT_EQ(right->GetText().ToUTF8(), "mains");
  plate.ClearChannel();
  EXPECT_EQ(left->ListenerCount(), 0);
}

TEST_F(NamePlateTest, TheDeviceNameLineMovesTheStripName) {
  auto& plate = fBench->Add(std::make_unique<ChannelNameStereoViewWithDeviceName>(), 10, 10);
  EXPECT_EQ(plate.GetFrameSize().width, 81);
  EXPECT_EQ(plate.GetFrameSize().height, 29);
  plate.SetChannel(fDevice, 1, false);
  EXPECT_EQ(plate.fTextRect.y, 7) << "no device name";
  EXPECT_EQ(plate.Field().GetFrameOrigin().y, 7);
  // The Tavrikmk3 model has no device-name parameter: a name Value as a
  // model with one would bind.
  RecordingValue deviceName(0x0101000E);
  plate.fDeviceName = &deviceName;
  deviceName.AddListener(&plate);
  deviceName.SetString(UString(u"Bass DI"), nullptr);
  EXPECT_EQ(plate.fTextRect.y, 12) << "two lines";
  EXPECT_EQ(plate.Field().GetFrameOrigin().y, 12);
  EXPECT_EQ(plate.fDeviceNameText.ToUTF8(), "Bass DI");
  plate.ClearChannel();
  EXPECT_EQ(deviceName.ListenerCount(), 0);
  EXPECT_EQ(InputName(1, 0)->ListenerCount(), 0);
}

TEST_F(NamePlateTest, PlainAndStaticPlates) {
  RecordingValue name(0x03000008);
  name.SetStringSilently(UString(u"Drums"));
  auto& plate = fBench->Add(std::make_unique<ChannelNameView>(), 10, 10);
  plate.SetValue(&name);
  EXPECT_EQ(plate.Field().GetText().ToUTF8(), "Drums");
  fBench->Show();
  fBench->Input().Click(40, 18);
  plate.Field().SelectAll();
  Type(u"keys");
  fBench->Input().Key(Qt::Key_Return);
  EXPECT_EQ(name.GetText().ToUTF8(), "keys");
  plate.ClearValue();
  EXPECT_EQ(name.ListenerCount(), 0);

  ChannelNameStaticView wide;
  wide.SetValue(&name);
  EXPECT_EQ(wide.GetText().ToUTF8(), "keys");
  wide.SetStyle(1);
  EXPECT_EQ(wide.GetFrameSize().width, 86);
  EXPECT_EQ(wide.GetFrameSize().height, 14);
  EXPECT_EQ(wide.GetGlare(), GetUIImage(30)) << "ChannelNameWideGlare";
  name.SetString(UString(u"bass"), nullptr);
  EXPECT_EQ(wide.GetText().ToUTF8(), "bass");
}

// A name wider than its plate is drawn smaller until it fits, and past the
// smallest size its end gives way to an ellipsis: it never runs past the
// plate. A name that fits is drawn as it stands.
TEST_F(NamePlateTest, AStaticNameFitsItsPlateAtAnyLength) {
  const struct {
    int style;
    const char16_t* name;
    bool whole;  // drawn as it stands
  } cases[] = {{1, u"Analog 1-2", true},
               {1, u"Pyrrin-1:Analog-AES 1-2", true},
               {1, u"Pyrrin-1:Analog-AES 1-2 (12 inputs enabled)", false},
               {0, u"Pyrrin-1:Analog-AES 1-2 (12 inputs enabled)", false}};
  int y = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(UString(c.name).ToUTF8());
    RecordingValue name(0x03000008);
    name.SetString(UString(c.name), nullptr);
    auto& plate = fBench->Add(std::make_unique<ChannelNameStaticView>(), 10, static_cast<float>(y));
    y += 20;
    plate.SetStyle(c.style);
    plate.SetValue(&name);
    fBench->Show();
    const auto look = platform::ui::testing::WindowLook::Look(fBench->GetNativeWindow(), "name-plate-fit");
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    bool drawn = false;
    for (const auto& t : look.Texts()) {
      if (t.text == c.name) drawn = true;
      if (!c.whole && t.text.size() > 1 && t.text.back() == u'\u2026' &&
          std::u16string(c.name).rfind(t.text.substr(0, t.text.size() - 1), 0) == 0)
        drawn = true;
    }
    EXPECT_TRUE(drawn) << (c.whole ? "the whole name" : "the name's start and an ellipsis") << " is drawn";
    plate.ClearValue();
    plate.SetVisible(false);
  }
}

// ------------------------------------------------------------ pan view

class PanViewTest : public controls_test::ControlsTest {};

TEST_F(PanViewTest, BalanceHalvesAndWidthArcs) {
  RecordingValue pan(0x02000008, 0.5f);
  PanView view;
  view.SetValues(&pan, nullptr, nullptr);
  view.ValueChanged(&pan, 0.5f, PanView::kModeBalance);
  float left = 0, right = 0;
  view.BalanceOpacities(&left, &right);
  EXPECT_EQ(left, 1.0f);
  EXPECT_EQ(right, 1.0f);
  view.ValueChanged(&pan, 1.0f, PanView::kModeBalance);
  view.BalanceOpacities(&left, &right);
  EXPECT_EQ(left, 0.0f) << "at 1 the left half is invisible";
  EXPECT_EQ(right, 1.0f);
  view.ValueChanged(&pan, 0.25f, PanView::kModeBalance);
  view.BalanceOpacities(&left, &right);
  EXPECT_FLOAT_EQ(right, 0.5f);

  float start = 0, end = 0;
  PanView symmetric(true);
  symmetric.SetValues(&pan, nullptr, nullptr);
  symmetric.ValueChanged(&pan, 0.5f, PanView::kModeWidth);
  symmetric.ArcAngles(&start, &end);
  EXPECT_EQ(start, end) << "symmetric width at 0.5: no arc";
  symmetric.ValueChanged(&pan, 1.0f, PanView::kModeWidth);
  symmetric.ArcAngles(&start, &end);
  EXPECT_GT(end, start);
  view.ValueChanged(&pan, 0.0f, PanView::kModeWidth);
  view.ArcAngles(&start, &end);
  EXPECT_EQ(start, end) << "plain width at 0: no arc";
  view.PositionChanged(&pan, 0.75f);
  EXPECT_EQ(view.fModeWord, PanView::kModePan) << "a plain change is pan mode";
  view.ValueChanged(&pan, 1.5f, 0);
  EXPECT_EQ(view.fPosition, 0.75f) << "out of range is not taken";
}

TEST_F(PanViewTest, ModeButtonsNeedTheEnableValue) {
  RecordingValue pan(0x02000008, 0.5f), mode(0x02000007, 0.0f), enable(0x0200000C, 0.0f);
  ConsoleBench bench(-1, 120, 80, u"Pan view");
  auto& view = bench.Add(std::make_unique<PanView>(), 10, 10);
  view.SetValues(&pan, &mode, &enable);
  bench.Show();
  bench.Input().Click(10 + 50, 10 + 49);  // WIDTH
  EXPECT_TRUE(mode.fWrites.empty()) << "enable at 0: nothing";
  EXPECT_EQ(view.fModeWord, PanView::kModePan);
  enable.FromHardware(1.0f);
  bench.Input().Click(10 + 50, 10 + 49);
  ASSERT_EQ(mode.fWrites.size(), 1u);
  EXPECT_EQ(mode.fWrites[0].position, 1.0f);
  EXPECT_EQ(mode.fWrites[0].sender, static_cast<UIControl*>(&view));
  EXPECT_EQ(view.fModeWord, PanView::kModeWidth);
  bench.Input().Click(10 + 15, 10 + 49);  // BALANCE
  ASSERT_EQ(mode.fWrites.size(), 2u);
  EXPECT_EQ(mode.fWrites[1].position, 0.0f);
  EXPECT_EQ(mode.Commits(), 2);
  // A drag on the knob writes the pan Value.
  bench.Input().Drag(10 + 23, 10 + 24, 10 + 23, 10 + 4, 4);
  ASSERT_FALSE(pan.fWrites.empty());
  EXPECT_GT(pan.fWrites.back().position, 0.5f) << "up turns right";
}

TEST_F(PanViewTest, InactiveShowsARedValueText) {
  RecordingValue pan(0x02000008, 0.5f);
  ConsoleBench bench(-1, 200, 80, u"Pan views");
  auto& active = bench.Add(std::make_unique<PanView>(), 0, 10);
  auto& inactive = bench.Add(std::make_unique<PanView>(), 90, 10);
  active.SetValues(&pan, nullptr, nullptr);
  inactive.SetValues(&pan, nullptr, nullptr);
  inactive.fActive = 0;
  bench.Show();
  bench.Pump();
  WindowPixels shot = bench.Capture("pan-views");
  auto reddest = [&](int x0) {
    int best = -1000;
    for (int y = 34; y < 46; ++y)
      for (int x = x0 + 50; x < x0 + 74; ++x) {
        uint32_t c = shot.At(x, y);
        best = std::max(best, controls_test::Red(c) - controls_test::Blue(c));
      }
    return best;
  };
  EXPECT_GT(reddest(90), 80) << "inactive value text is red";
  // The knob picture at 0.6 over the panel: between the active knob's
  // pixel and the bare panel's (sampled in the same row right of the views).
  int checked = 0;
  for (int y = 10 + 14; y < 10 + 34; y += 4) {
    const uint32_t on = shot.At(0 + 18, y), off = shot.At(90 + 18, y), panel = shot.At(196, y);
    for (int s = 0; s <= 16; s += 8) {
      const int a = (on >> s) & 0xFF, b = (off >> s) & 0xFF, p = (panel >> s) & 0xFF;
      if (std::abs(a - p) < 40) continue;  // too close to the panel to tell
      EXPECT_NEAR(b, 0.6 * a + 0.4 * p, 16) << "y " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3);
  EXPECT_LT(reddest(0), 20) << "active value text is light blue";
}

TEST_F(PanViewTest, LCDGlareMessages) {
  ConsoleBench bench(-1, 540, 110, u"LCD glare");
  auto& bare = bench.Add(std::make_unique<LCDGlareOverlay>(), 5, 5);
  auto& dsp = bench.Add(std::make_unique<LCDGlareOverlay>(), 270, 5);
  dsp.fMessageMode = 1;
  EXPECT_FALSE(bare.SupportsFeature(Orvanta::kFeatureMouseDown)) << "clicks pass through";
  bench.Show();
  bench.Pump();
  WindowPixels shot = bench.Capture("lcd-glare");
  auto count = [&](int x0, int y0, int w, int h, auto pred) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += pred(shot.At(x, y));
    return n;
  };
  auto orange = [](uint32_t c) { return controls_test::Red(c) > 150 && controls_test::Blue(c) < 90; };
  auto white = [](uint32_t c) { return controls_test::Red(c) > 150 && controls_test::Blue(c) > 150; };
  auto dark = [](uint32_t c) { return controls_test::Red(c) < 60 && controls_test::Green(c) < 60; };
  EXPECT_GT(count(270 + 49, 5 + 17, 151, 11, orange), 20) << "orange first line";
  EXPECT_GT(count(270 + 49, 5 + 46, 151, 11, white), 20) << "white third line";
  EXPECT_GT(count(270 + 10, 5 + 12, 30, 70, dark), 1900) << "the black panel";
  EXPECT_LT(count(5 + 10, 5 + 12, 30, 70, dark), 100) << "mode 0: the bare glare over the panel";
  // Lines with text per mode: 5, 4, 2, 2 and 2.
  const int lines[5] = {5, 4, 2, 2, 2};
  for (int mode = 1; mode <= 5; ++mode) {
    dsp.fMessageMode = mode;
    dsp.Invalidate();
    bench.Pump();
    shot = bench.Capture("lcd-glare-mode");
    int withText = 0;
    for (float y : {17, 31, 46, 60, 74})
      withText += count(270 + 49, 5 + int(y), 151, 11, [](uint32_t c) { return controls_test::Red(c) > 150; }) > 10;
    EXPECT_EQ(withText, lines[mode - 1]) << "mode " << mode;
  }
  dsp.fMessageMode = 3;
  dsp.Invalidate();
  bench.Pump();
  shot = bench.Capture("lcd-glare-3");
  EXPECT_GT(count(270 + 49, 5 + 17, 151, 11, orange), 20);
  EXPECT_EQ(count(270 + 49, 5 + 46, 151, 11, white), 0) << "mode 3 has two lines";
}

}  // namespace
