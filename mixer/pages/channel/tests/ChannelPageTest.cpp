// The channel page: the layout rule and every model's layout, the USB
// family's compact page, pad and phantom per side on a stereo strip,
// dimming by sample rate and stereo, a missing stereo flag, the talkback
// source buttons, each layout's background picture, and the page in a
// real window.
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/SubView.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/channel/ChannelPageUI.h"

namespace {

class ChannelPageTest : public controls_test::ControlsTest {
 protected:
  void TearDown() override {
    fPage.reset();
    fBench.reset();
  }
  ChannelPageUI& Open(int type) {
    fPage.reset();
    fBench = std::make_unique<ConsoleBench>(type, 300, 480, u"Channel page");
    fPage = std::make_unique<ChannelPageUI>(&fBench->GetDevice(), &fBench->Content());
    fPage->SetFrameOrigin(Orvanta::Point{0, 0});
    return *fPage;
  }
  Device& Dev() { return fBench->GetDevice(); }
  // Channels 0 and 1 as one stereo strip.
  void MakeStereoPair() {
    auto& map = fBench->Core().fInputs;
    map.JoinPair(map.StripOfChannel(0));
    for (uint32_t c : {0u, 1u})
      if (Value* v = Dev().GetInputValue(c, kInput, kInputIsStereoPair)) v->SetFromHardware(1.0f);
  }
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<ChannelPageUI> fPage;
};

TEST(ChannelPageLayout, TheRuleOverTheFeatureMasks) {
  const struct {
    uint32_t mask;
    bool talkback, reverb;
    int layout;
  } cases[] = {{0x7065, true, true, 0},  {0x70C5, true, true, 1},  {0x70C4, true, true, 2},
               {0x30C4, false, false, 3}, {0x70C4, true, false, 3}, {0x7005, true, true, 4},
               {0x7004, true, true, 5},   {0x7045, true, true, 4},  {0x0001, false, false, 4},
               {0x0000, false, false, 5}, {0x0040, true, true, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(ChannelPageUI::LayoutFor(c.mask, c.talkback, c.reverb), c.layout) << std::hex << c.mask;
}

TEST_F(ChannelPageTest, EveryModelGetsItsLayoutAndSections) {
  // The Plenn16 model offers neither talkback nor reverb, so its page is the
  // compact one of layout 3 rather than layout 2.
  const struct {
    int type;
    int layout;
    bool limiter, talkback, reverb, pad, phantom, reference;
  } models[] = {
      {15, 0, true, true, true, true, false, true},  {18, 1, true, true, true, true, true, false},
      {16, 2, false, true, true, true, true, false},  {22, 3, false, false, false, true, true, false},
      {17, 3, false, false, false, true, true, false}, {23, 3, false, false, false, true, true, false},
      {12, 4, true, true, true, false, false, false}, {13, 4, true, true, true, false, false, false},
      {14, 5, false, true, true, false, false, false},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.type);
    ChannelPageUI& page = Open(m.type);
    EXPECT_EQ(page.Layout(), m.layout);
    EXPECT_EQ(page.IsCompact(), m.layout == 3);
    EXPECT_EQ(page.Limit() != nullptr, m.limiter);
    EXPECT_EQ(page.Lookahead() != nullptr, m.limiter);
    EXPECT_EQ(page.Talk() != nullptr, m.talkback);
    EXPECT_EQ(page.Send() != nullptr, m.reverb);
    EXPECT_EQ(page.Pad() != nullptr, m.pad);
    EXPECT_EQ(page.Phantom() != nullptr, m.phantom);
    EXPECT_EQ(page.Minus10() != nullptr, m.reference);
    // The stereo group moves down under a pad group.
    EXPECT_EQ(page.StereoLabelRect().y, m.pad ? 69.0f : 6.0f);
    EXPECT_EQ(page.Normal()->GetFrame().y, m.pad ? 89.0f : 26.0f);
    EXPECT_EQ(page.GetFrame(), (Orvanta::Rect{16, 136, 257, 342}));
    EXPECT_EQ(page.Display()->GetFrame(), (Orvanta::Rect{29, 20, 232, 83}));
    if (m.talkback) {
      const float y = m.layout <= 1 ? 251 : m.layout <= 3 ? 171 : m.layout == 4 ? 188 : 108;
      EXPECT_EQ(page.Talk()->GetFrame().y, y);
    }
  }
}

TEST_F(ChannelPageTest, StereoHybridStripShowsPadAndPhantomPerSide) {
  ChannelPageUI& page = Open(18);
  page.SetChannel(0);
  // A mono strip: whole buttons, no side texts.
  EXPECT_FALSE(page.IsStereo());
  EXPECT_TRUE(page.Pad()->IsShown());
  EXPECT_FALSE(page.PadLeft()->IsShown());
  EXPECT_TRUE(page.Phantom()->IsShown());
  EXPECT_EQ(page.Pad()->GetValue(), Dev().GetInputValue(0, kInput, kInputPad));
  EXPECT_FALSE(page.DrawsPadSides());
  EXPECT_FALSE(page.DrawsPhantomSides());

  page.DetachAll();
  MakeStereoPair();
  ASSERT_EQ(Dev().InputStripChannel(0), 0u);
  ASSERT_EQ(Dev().InputStripPartnerChannel(0), 1u);
  page.SetChannel(0);
  EXPECT_TRUE(page.IsStereo());
  EXPECT_FALSE(page.Pad()->IsShown());
  EXPECT_TRUE(page.PadLeft()->IsShown());
  EXPECT_TRUE(page.PadRight()->IsShown());
  EXPECT_TRUE(page.PhantomLeft()->IsShown());
  EXPECT_EQ(page.PadLeft()->GetValue(), Dev().GetInputValue(0, kInput, kInputPad));
  EXPECT_EQ(page.PadRight()->GetValue(), Dev().GetInputValue(1, kInput, kInputPad));
  EXPECT_EQ(page.PhantomRight()->GetValue(), Dev().GetInputValue(1, kInput, kPhantom));
  Orvanta::Rect pad, phantom;
  ASSERT_TRUE(page.DrawsPadSides(&pad));
  ASSERT_TRUE(page.DrawsPhantomSides(&phantom));
  EXPECT_EQ(pad, (Orvanta::Rect{15, 21, 81, 9}));
  EXPECT_EQ(phantom, (Orvanta::Rect{122, 21, 81, 9}));
  // Stereo: PAN dimmed at every rate.
  EXPECT_EQ(page.Pan()->GetOpacity(), 0.6f);
  EXPECT_EQ(page.Normal()->GetOpacity(), 1.0f);
}

TEST_F(ChannelPageTest, DimmingFollowsTheRateAndTheStripKind) {
  ChannelPageUI& page = Open(12);
  Value* rate = Dev().GetDeviceValue(kSampleRate);
  const struct {
    float rate;
    float send, pan;
  } cases[] = {{44100, 1.0f, 1.0f}, {48000, 1.0f, 1.0f}, {88200, 0.6f, 0.6f}, {96000, 0.6f, 0.6f}};
  for (const auto& c : cases) {
    rate->SetFromHardware(c.rate);
    page.DetachAll();
    page.SetChannel(2);
    EXPECT_EQ(page.Send()->GetOpacity(), c.send) << c.rate;
    EXPECT_EQ(page.Pan()->GetOpacity(), c.pan) << c.rate;
    // A mono strip dims the stereo section.
    EXPECT_EQ(page.Width()->GetOpacity(), 0.6f);
    EXPECT_EQ(page.Swap()->GetOpacity(), 0.6f);
  }
  EXPECT_EQ(page.Send()->fValue, Dev().GetInputValue(2, kRevSend, kReverbSend));
  EXPECT_EQ(page.Width()->fValue, Dev().GetInputValue(2, kInput, kStereoWidth));
  // The limiter is on the first inputs only: bound and usable where the
  // Value exists, disabled and dimmed where not.
  for (uint32_t strip : {0u, 2u}) {
    page.DetachAll();
    page.SetChannel(strip);
    Value* limit = Dev().GetInputValue(strip, kInput, kLimit);
    EXPECT_EQ(page.Limit()->GetValue(), limit) << strip;
    EXPECT_EQ(bool(page.Limit()->fEnabled), limit != nullptr) << strip;
    EXPECT_EQ(page.Limit()->GetOpacity(), limit ? 1.0f : 0.6f) << strip;
  }
  EXPECT_NE(Dev().GetInputValue(0, kInput, kLimit), nullptr);
}

TEST_F(ChannelPageTest, AMissingStereoFlagCountsAsStereoButKeepsTheStoredFlag) {
  ChannelPageUI& page = Open(12);
  // A strip beyond the inputs has no Values at all.
  const uint32_t beyond = Dev().InputStripCount() + 3;
  page.SetChannel(beyond);
  EXPECT_FALSE(page.IsStereo());  // kept from construction
  EXPECT_EQ(page.Pan()->GetOpacity(), 0.6f);  // stereo for this call
  EXPECT_EQ(page.Normal()->GetOpacity(), 1.0f);
  EXPECT_FALSE(page.Limit()->fEnabled);  // no Value: disabled and dimmed
  EXPECT_EQ(page.Limit()->GetOpacity(), 0.6f);
  EXPECT_EQ(page.Limit()->GetState(), 0);
}

TEST_F(ChannelPageTest, TalkLightsOnTheTalkbackInputsStripAndOffWrites255) {
  ChannelPageUI& page = Open(12);
  Value* talkback = Dev().GetDeviceValue(kTalkbackInput);
  ASSERT_NE(talkback, nullptr);
  talkback->SetFromControl(talkback->PositionFromValue(3), 0, nullptr);
  page.SetChannel(Dev().InputStripOfChannel(3));
  EXPECT_EQ(page.Talk()->fNumber, 3);
  EXPECT_EQ(page.Talk()->GetState(), 1);
  EXPECT_EQ(page.Listen()->GetState(), 0);
  page.DetachAll();
  page.SetChannel(Dev().InputStripOfChannel(4));
  EXPECT_EQ(page.Talk()->GetState(), 0);
  page.DetachAll();
  page.SetChannel(Dev().InputStripOfChannel(3));
  fBench->Show();
  fBench->Core().ClearLog();
  const Orvanta::Point at = fBench->Origin(*page.Talk());
  fBench->Input().Click(int(at.x) + 20, int(at.y) + 10);
  fBench->Pump();
  EXPECT_EQ(talkback->GetValue(), 255.0f);
  EXPECT_EQ(page.Talk()->GetState(), 0);
  const auto sets = fBench->Core().SetsOf(talkback->GetParamID());
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(fBench->Core().fCommits, 1);
}

TEST_F(ChannelPageTest, ControlsWriteThroughTheCoreDevice) {
  ChannelPageUI& page = Open(12);
  page.SetChannel(0);
  fBench->Show();
  Value* limit = Dev().GetInputValue(0, kInput, kLimit);
  const float before = CurrentPosition(*limit);
  const Orvanta::Point at = fBench->Origin(*page.Limit());
  fBench->Input().Click(int(at.x) + 30, int(at.y) + 10);
  fBench->Pump();
  EXPECT_NE(CurrentPosition(*limit), before);
  EXPECT_FALSE(fBench->Core().SetsOf(limit->GetParamID()).empty());
  // MS through the radio set.
  Value* mode = Dev().GetInputValue(0, kInput, kStereoMode);
  page.DetachAll();
  MakeStereoPair();
  page.SetChannel(0);
  const Orvanta::Point ms = fBench->Origin(*page.MidSide());
  fBench->Input().Click(int(ms.x) + 20, int(ms.y) + 10);
  fBench->Pump();
  EXPECT_EQ(CurrentPosition(*mode), 1.0f);
}

TEST_F(ChannelPageTest, TheUsbPageDrawsGreyOutlinesOnTheTexture) {
  ChannelPageUI& page = Open(17);
  page.SetChannel(0);
  fBench->Show();
  auto shot = fBench->Capture("channel-usb");
  const Orvanta::Point o = fBench->Origin(page);
  // The stereo group's frame: its left edge at x 5.5 between y 74 and 144.
  int grey = 0;
  for (int y = 90; y < 130; ++y) {
    const uint32_t p = shot.At(int(o.x) + 5, int(o.y) + y);
    const int r = controls_test::Red(p), g = controls_test::Green(p), b = controls_test::Blue(p);
    if (std::abs(r - 140) < 30 && std::abs(g - 139) < 30 && std::abs(b - 139) < 30) ++grey;
  }
  EXPECT_GT(grey, 30);
}

}  // namespace

namespace {

// Each layout draws its own background picture at (5, 11): with the
// controls hidden, the page's ground matches that picture better than any
// other channel background; the USB page draws none of them.
TEST_F(ChannelPageTest, EachLayoutDrawsItsBackgroundPicture) {
  const char* const pictures[] = {"BackgroundChannel", "BackgroundChannelNoPre", "BackgroundChannelPadRL",
                                  "BackgroundChanPad48V"};
  struct Picture {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
  } loaded[4];
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(controls_test::LoadPicture(pictures[i], &loaded[i].pixels, &loaded[i].w, &loaded[i].h)) << pictures[i];
  const struct {
    int type;
    int layout;
    int picture;  // -1: none of them
  } cases[] = {{15, 0, 2}, {18, 1, 2}, {16, 2, 3}, {17, 3, -1}, {12, 4, 0}, {14, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ChannelPageUI& page = Open(c.type);
    ASSERT_EQ(page.Layout(), c.layout);
    for (Orvanta::SubView* child : page.GetNode().GetChildren()) child->GetOwner()->SetVisible(false);
    fBench->Show();
    const auto shot = fBench->Capture("channel-ground-" + std::to_string(c.type));
    const Orvanta::Point o = fBench->Origin(page);
    // The share of the picture's pixels the ground shows (within a little
    // for the label boxes drawn over it).
    auto share = [&](const Picture& p) {
      long same = 0, all = 0;
      for (int y = 0; y < p.h; y += 2)
        for (int x = 0; x < p.w; x += 2) {
          const uint32_t want = p.pixels[size_t(y) * p.w + x], got = shot.At(int(o.x) + 5 + x, int(o.y) + 11 + y);
          ++all;
          same += std::abs(controls_test::Red(want) - controls_test::Red(got)) < 6 &&
                  std::abs(controls_test::Green(want) - controls_test::Green(got)) < 6 &&
                  std::abs(controls_test::Blue(want) - controls_test::Blue(got)) < 6;
        }
      return double(same) / double(all);
    };
    double shares[4];
    for (int i = 0; i < 4; ++i) shares[i] = share(loaded[i]);
    if (c.picture < 0) {
      for (int i = 0; i < 4; ++i) EXPECT_LT(shares[i], 0.5) << pictures[i];
      continue;
    }
    EXPECT_GT(shares[c.picture], 0.9) << pictures[c.picture];
    for (int i = 0; i < 4; ++i)
      if (i != c.picture && loaded[i].pixels != loaded[c.picture].pixels) {
        EXPECT_LT(shares[i], shares[c.picture]) << pictures[i];
      }
  }
}

}  // namespace
