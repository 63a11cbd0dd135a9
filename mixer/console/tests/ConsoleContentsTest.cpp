// The effects-mixer and USB console contents on the bench's Devices: the
// stored area and page, strip counts by the grow box and by area, the
// active channel and the effects enables, the LCD overlay's states, the
// band choice, the preferences written at the end, and the USB family's
// differences.
#include <cstring>
#include <memory>

#include "framework/ui/SubView.h"
#include "mixer/console/ConsoleUIPennaplex.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/EQBandRadioButtons.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/pages/DSPMonitor.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/pages/channel/ChannelPageUI.h"
#include "mixer/pages/popups/CommunicationErrorPopup.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "mixer/pages/siggen/SigGenPageUI.h"
#include "mixer/pages/talkback/TalkbackPanels.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"

namespace {

using console_test::FromHardware;
using console_test::Read;
using console_test::RecordingController;
using console_test::Store;

// The window manager's side: the widths the contents asked for.
class RecordingManager : public WindowManagerClient {
 public:
  void WindowClosedNotification(Orvanta::View* view) override { fClosed.push_back(view); }
  void ContentSizeChanged(Orvanta::View*, float, float) override {}
  void ConsoleWidthChanged(ConsoleUI*, int width) override { fWidths.push_back(width); }
  void EndExclusiveWindow() override {}
  std::vector<Orvanta::View*> fClosed;
  std::vector<int> fWidths;
};

// An EQ page in its slot: records what the contents bind it to.
class RecordingPage : public ConsolePageSlot {
 public:
  Orvanta::View& PageView() override { return fView; }
  void Attach(uint32_t strip, bool output) override { fAttached.emplace_back(strip, output); }
  void Detach() override { ++fDetaches; }
  Orvanta::View fView;
  std::vector<std::pair<uint32_t, bool>> fAttached;
  int fDetaches = 0;
};

class ConsoleContentsTest : public console_test::ConsoleTest {
 protected:
  void Make(int type, int strips = 6, std::function<void(Device&)> before = nullptr) {
    fBench = std::make_unique<ConsoleBench>(type, 1400, 520, u"Console contents", console_test::FreshUID());
    if (before) before(fBench->GetDevice());
    Open(strips);
  }
  void Open(int strips) {
    Device* d = &fBench->GetDevice();
    if (d->DeviceType() == 17 || d->DeviceType() == 23)
      fContents = std::make_unique<ConsoleUIPennaplex>(nullptr, d, &fBench->Content(), &fManager, nullptr, strips);
    else
      fContents = std::make_unique<ConsoleUITavrikmk3>(nullptr, d, &fBench->Content(), &fManager, nullptr, strips);
    fContents->BuildContents();
    fContents->DeviceChanged();
  }
  void TearDown() override {
    fContents.reset();
    fBench.reset();
  }
  ConsoleUITavrikmk3& C() { return *fContents; }
  Device& D() { return fBench->GetDevice(); }

  RecordingManager fManager;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<ConsoleUITavrikmk3> fContents;
};

bool Shown(Orvanta::View* v) { return v && v->GetNode().IsVisible(); }

TEST_F(ConsoleContentsTest, StoredAreaAndPageAreHeldToTheirRanges) {
  struct Case {
    int32_t area;
    int32_t page;
    int wantArea;
    int wantPage;
  };
  for (Case c : {Case{7, -1, 2, 4}, Case{-1, 9, 2, 4}, Case{0, 3, 0, 3}, Case{1, 0, 1, 0}}) {
    SCOPED_TRACE(c.area);
    Make(12, 6, [&](Device& d) {
      Store(d, u"ShowChannelTab", c.area);
      Store(d, u"ShowPage", c.page);
    });
    EXPECT_EQ(C().Area(), c.wantArea);
    EXPECT_EQ(C().Page(), c.wantPage);
    EXPECT_EQ(Shown(C().InputArea()), c.wantArea == 0);
    EXPECT_EQ(Shown(C().MixArea()), c.wantArea == 1);
    EXPECT_EQ(Shown(C().OutputArea()), c.wantArea == 2);
    EXPECT_EQ(Shown(C().ChannelPage()), c.wantPage == 0);
    EXPECT_EQ(Shown(C().MeterPage()), c.wantPage == 3);
    TearDown();
  }
  // Without preferences: the mixes area and the channel page.
  Make(12);
  EXPECT_EQ(C().Area(), 1);
  EXPECT_EQ(C().Page(), 0);
  C().ShowArea(3);
  C().ShowPage(5);
  C().ShowArea(-1);
  EXPECT_EQ(C().Area(), 1);
  EXPECT_EQ(C().Page(), 0);
}

// The grow box: below 640 gives 3 strips, wider stops at the most the area
// can show; the window manager hears each new width.
TEST_F(ConsoleContentsTest, TheGrowBoxSnapsToWholeStripsWithinTheAreasRange) {
  Make(12, 6, [](Device& d) { Store(d, u"ShowChannelTab", 0); });
  ASSERT_EQ(C().Area(), 0);
  C().WindowResized(500);
  EXPECT_EQ(C().StripCount(), 3);
  EXPECT_EQ(C().PreferredStripCount(), 3);
  EXPECT_EQ(fManager.fWidths.back(), 640);
  EXPECT_EQ(C().GetFrame().width, 640);
  C().WindowResized(394 + 82 * 7 + 40);
  EXPECT_EQ(C().StripCount(), 7);
  C().WindowResized(100000);
  EXPECT_EQ(C().StripCount(), C().MaxStrips());
  EXPECT_EQ(C().MaxStrips(), static_cast<int>(std::min<uint32_t>(D().InputStripCount(), 32)));
  EXPECT_EQ(C().InputArea()->VisibleCount(), C().StripCount());
  // Through the real grow box: a drag from its corner.
  C().WindowResized(394 + 82 * 6);
  fBench->Show();
  const int x = C().ContentWidth() - 8;
  const size_t widths = fManager.fWidths.size();
  fBench->Input().Press(x, 490);
  fBench->Pump();
  // The width is the pointer's x: 8 px inside the box, 150 px to the left
  // leaves 728, 4 whole strips.
  fBench->Input().MoveTo(x - 150, 490);
  fBench->Pump();
  fBench->Input().Release();
  fBench->Pump();
  EXPECT_EQ(C().StripCount(), 4);
  EXPECT_GT(fManager.fWidths.size(), widths);
}

// A preferred 12 on a device with 18 input and 8 output strips: 8 in the
// outputs area, 12 again in the inputs area.
TEST_F(ConsoleContentsTest, EachAreaShowsThePreferredCountItCan) {
  Make(12, 12, [](Device& d) {
    Store(d, u"ShowChannelTab", 2);
  });
  fBench->Core().SetInputChannelCount(18);
  fBench->Core().SetOutputChannelCount(8);
  C().DeviceChanged();
  EXPECT_EQ(C().StripCount(), 8);
  EXPECT_EQ(C().PreferredStripCount(), 12);
  C().ShowArea(0);
  EXPECT_EQ(C().StripCount(), 12);
  EXPECT_EQ(fManager.fWidths.back(), 12 * 82 + 394);
  C().ShowArea(1);
  EXPECT_EQ(C().StripCount(), 12);
  EXPECT_EQ(C().MixArea()->ShownColumns(), 11);
  // Pages and panels follow the page origin.
  const float p = C().PageOrigin();
  EXPECT_EQ(p, 12 * 82 + 29);
  EXPECT_EQ(C().Overlay()->GetFrame().x, 21 + p);
  EXPECT_EQ(C().Talkback()->GetFrame().x, 288 + p);
  EXPECT_EQ(C().OutputMeter()->GetFrame().x, 297 + p);
}

// Switching EQ on for output 3 makes it the active channel and shows its
// EQ page; dynamics on for input 5 shows the dynamics page for it.
TEST_F(ConsoleContentsTest, AnEffectSwitchedOnShowsItsPageForItsChannel) {
  Make(12);
  auto page = std::make_unique<RecordingPage>();
  RecordingPage* eq = page.get();
  C().AttachEQPage(std::move(page));
  Value* enable = D().GetOutputValue(3, kEQ, kEQEnable);
  ASSERT_NE(dynamic_cast<ValuePreemptiveSimpleEffectsEnable*>(enable), nullptr);
  enable->SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(D().GetDeviceValue(kActiveIOID)->GetValue(), static_cast<float>(0xFF03));
  EXPECT_EQ(C().Page(), kPageEQ);
  EXPECT_TRUE(C().ActiveIsOutput());
  EXPECT_EQ(C().ActiveChannel(), 3);
  ASSERT_FALSE(eq->fAttached.empty());
  EXPECT_EQ(eq->fAttached.back(), std::make_pair(D().OutputStripOfChannel(3), true));
  EXPECT_TRUE(Shown(&eq->fView));
  D().GetInputValue(5, kDynamics, kDynamicsEnable)->SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(D().GetDeviceValue(kActiveIOID)->GetValue(), 5.0f);
  EXPECT_EQ(C().Page(), kPageDynamics);
  EXPECT_EQ(C().DynamicsPage()->fStrip, D().InputStripOfChannel(5));
  EXPECT_FALSE(C().DynamicsPage()->fIsOutput);
  EXPECT_EQ(eq->fAttached.back(), std::make_pair(D().InputStripOfChannel(5), false));
  // Switched off, or across bands (Alt), nothing moves.
  C().ShowPage(kPageMeters);
  D().GetInputValue(6, kEQ, kEQEnable)->SetFromControl(1.0f, 4, nullptr);
  EXPECT_EQ(C().Page(), kPageMeters);
  D().GetInputValue(5, kDynamics, kDynamicsEnable)->SetFromControl(0.0f, 0, nullptr);
  EXPECT_EQ(C().Page(), kPageMeters);
}

// kActiveIOID from elsewhere moves the pages; a channel without a strip
// falls back to strip 0 and is written back.
TEST_F(ConsoleContentsTest, TheActiveChannelFollowsKActiveIOID) {
  Make(12);
  Value* active = D().GetDeviceValue(kActiveIOID);
  FromHardware(active, 0xFF05);
  EXPECT_TRUE(C().ActiveIsOutput());
  EXPECT_EQ(C().ActiveChannel(), 5);
  EXPECT_EQ(C().DynamicsPage()->fStrip, D().OutputStripOfChannel(5));
  FromHardware(active, 7);
  EXPECT_FALSE(C().ActiveIsOutput());
  EXPECT_EQ(C().ActiveInput(), 7);
  fBench->Core().SetInputChannelCount(4);  // input 7 has no strip now
  C().DeviceChanged();
  EXPECT_EQ(C().ActiveInput(), 0);
  EXPECT_EQ(active->GetValue(), 0.0f) << "the fallback is written back";
}

TEST_F(ConsoleContentsTest, TheLCDOverlaysStates) {
  struct Case {
    int type;
    float rate;
    int page;
    float firstInactive;
    float activeIO;
    int state;
  };
  const Case cases[] = {
      {12, 192000, kPageEQ, 0xFFFF, 0, 4},        {12, 192000, kPageChannel, 0xFFFF, 0, 0},
      {12, 192000, kPageMeters, 0xFFFF, 0, 0},    {12, 96000, kPageEQ, 0xFFFF, 0, 0},
      {14, 192000, kPageEQ, 0xFFFF, 0, 0},        {14, 48000, kPageEQ, 2, 3, 2},
      {16, 48000, kPageDynamics, 2, 3, 2},        {16, 48000, kPageDynamics, 2, 1, 0},
      {12, 48000, kPageEQ, 0xFF02, 0x0007, 0},    {12, 48000, kPageEQ, 0xFF02, 0xFF03, 1},
      {12, 48000, kPageEQ, 0xFF02, 0xFF01, 0},    {12, 48000, kPageEQ, 4, 0xFF00, 1},
      {12, 96000, kPageReverb, 0xFFFF, 0, 5},     {12, 48000, kPageReverb, 0xFFFF, 0, 0},
      {22, 96000, kPageReverb, 0xFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.rate << " page " << c.page << " f " << c.firstInactive
                                    << " io " << c.activeIO);
    Make(c.type);
    FromHardware(D().GetDeviceValue(kSampleRate), c.rate);
    FromHardware(D().GetDeviceValue(kFirstIDWInactiveEffects), c.firstInactive);
    FromHardware(D().GetDeviceValue(kActiveIOID), c.activeIO);
    C().ShowPage(c.page == kPageChannel ? kPageMeters : kPageChannel);
    C().ShowPage(c.page);
    EXPECT_EQ(C().EffectsOverlayState(), c.state);
    EXPECT_EQ(C().Overlay()->fMessageMode, c.state);
    TearDown();
  }
}

// A stored band of 9 selects entry 6 (dynamics); a pick is kept at once.
TEST_F(ConsoleContentsTest, TheBandSelectionIsHeldAndKept) {
  Make(12, 6, [](Device& d) {
    Store(d, u"BandSelection", 9);
    Store(d, u"ShowChannelTab", 0);
  });
  EXPECT_EQ(C().BandSelection(), 6);
  EXPECT_EQ(C().BandButtons()->fSelected, 6);
  auto* strip = static_cast<InputUITavrikmk3*>(C().InputArea()->Strip(0));
  EXPECT_EQ(strip->fShowDynamics, 1);
  C().RadioButtonChosen(C().BandButtons(), 2, 0);
  EXPECT_EQ(strip->fShowDynamics, 0);
  EXPECT_EQ(strip->fEQThumbnailBand, 2);
  int32_t stored = -1;
  ASSERT_TRUE(Read(D(), u"BandSelection", &stored));
  EXPECT_EQ(stored, 2);
  C().RadioButtonChosen(C().BandButtons(), 7, 0);
  EXPECT_EQ(C().BandSelection(), 2);
  // The buttons beside the strips: inputs area (P, 259), hidden in the mixes.
  EXPECT_EQ(C().BandButtons()->GetFrame().x, C().PageOrigin());
  EXPECT_EQ(C().BandButtons()->GetFrame().y, 259);
  C().ShowArea(kAreaOutputs);
  EXPECT_EQ(C().BandButtons()->GetFrame().y, 148);
  C().ShowArea(kAreaMixes);
  EXPECT_FALSE(Shown(C().BandButtons()));
}

TEST_F(ConsoleContentsTest, TheSevenPreferencesAreWrittenAtTheEnd) {
  Make(12, 7);
  Device& d = D();
  C().ShowArea(kAreaOutputs);
  C().ShowPage(kPageMeters);
  FromHardware(d.GetDeviceValue(kActiveIOID), 0xFF04);
  C().RadioButtonChosen(nullptr, 3, 0);
  C().WindowResized(394 + 82 * 5);
  fContents.reset();
  struct Expect {
    const char16_t* key;
    int32_t value;
  };
  for (Expect e : {Expect{u"ConsoleWindowWidth", 5}, Expect{u"ShowChannelTab", 2}, Expect{u"ShowPage", 3},
                   Expect{u"ActiveIOID", 4}, Expect{u"ActiveIOIDIsOutput", 1}, Expect{u"BandSelection", 3},
                   Expect{u"ActiveInID", 0}}) {
    int32_t v = -1;
    ASSERT_TRUE(Read(d, e.key, &v)) << UString(e.key).ToUTF8();
    EXPECT_EQ(v, e.value) << UString(e.key).ToUTF8();
  }
  // The next console starts from them.
  Open(9);
  EXPECT_EQ(C().Area(), kAreaOutputs);
  EXPECT_EQ(C().Page(), kPageMeters);
  EXPECT_TRUE(C().ActiveIsOutput());
  EXPECT_EQ(C().ActiveChannel(), 4);
}

TEST_F(ConsoleContentsTest, TheCloseCommandAsksTheManagerToClose) {
  Make(12);
  EXPECT_TRUE(C().CanHandle(Orvanta::CommandRecord{2, 2}));
  EXPECT_FALSE(C().CanHandle(Orvanta::CommandRecord{2, 3}));
  EXPECT_FALSE(C().HandleCommand(Orvanta::CommandRecord{8, 1}));
  EXPECT_TRUE(C().HandleCommand(Orvanta::CommandRecord{2, 2}));
  ASSERT_EQ(fManager.fClosed.size(), 1u);
  EXPECT_EQ(fManager.fClosed[0], C().GetView());
  EXPECT_TRUE(C().ResignTarget());
}

// Popups dim the contents; a closed popup takes the dimming away.
TEST_F(ConsoleContentsTest, PopupsDimTheContents) {
  Make(17);
  RecordingController controller(&D());
  EXPECT_FALSE(C().IsModalActive());
  C().ShowPopup(kPopupCommunicationError, &controller);
  EXPECT_TRUE(C().IsModalActive());
  C().PopupClosed(nullptr, true);
  EXPECT_FALSE(C().IsModalActive());
  C().ShowPopup(5, &controller);
  EXPECT_FALSE(C().IsModalActive()) << "no popup of kind 5";
  TearDown();
  Make(12);
  C().ShowPopup(kPopupLoadDefaults, nullptr);
  EXPECT_FALSE(C().IsModalActive()) << "the effects-mixer console has no load-defaults popup";
}

// The communication-error popup has no button: the USB contents end it when
// the interface answers again with its firmware, and only then.
TEST_F(ConsoleContentsTest, TheCommunicationErrorClosesWhenTheInterfaceAnswersAgain) {
  Make(17);
  RecordingController controller(&D());
  auto setFirmware = [&](uint32_t word) {
    float v;
    std::memcpy(&v, &word, sizeof v);
    FromHardware(D().GetDeviceValue(kFirmwareVersion), v);
  };
  setFirmware(0);
  C().ShowPopup(kPopupCommunicationError, &controller);
  ASSERT_NE(C().CommunicationError(), nullptr);
  EXPECT_EQ(C().CommunicationError()->GetMessageKind(), 1);
  C().DeviceChanged();
  EXPECT_TRUE(C().IsModalActive()) << "still no firmware: the popup stays";
  EXPECT_NE(C().CommunicationError()->GetFadeState(), kPopupFadingOut);

  setFirmware((1u << 20) | (2u << 16) | (3u << 12) | 8u);
  C().DeviceChanged();
  EXPECT_FALSE(C().IsModalActive());
  EXPECT_EQ(C().CommunicationError()->GetFadeState(), kPopupFadingOut);

  // A closed popup is not reopened or touched by later rebinds.
  C().DeviceChanged();
  EXPECT_FALSE(C().IsModalActive());
}

// The USB family: backgrounds, panels and the fifth tab.
TEST_F(ConsoleContentsTest, TheUSBFamilysDifferences) {
  Make(23, 6, [](Device& d) { Store(d, u"ShowChannelTab", 2); });
  const float p = C().PageOrigin();
  EXPECT_EQ(C().RightBackground(), GetUIImage(15)) << "BackgroundRightBlank";
  EXPECT_EQ(C().OutputMeter(), nullptr);
  EXPECT_EQ(C().Talkback()->GetFrame().x, 285 + p);
  EXPECT_EQ(C().Talkback()->GetFrame().y, 7);
  EXPECT_NE(dynamic_cast<TalkbackUIPennaplexII*>(C().Talkback()), nullptr);
  EXPECT_EQ(C().Monitor(), nullptr) << "no DSP monitor";
  EXPECT_EQ(C().SoloLight()->GetFrame().x, 17);
  EXPECT_NE(dynamic_cast<MixSelectMenuOneToMany*>(C().MixSelector()), nullptr);
  EXPECT_EQ(C().BandButtons()->GetFrame().y, 198) << "50 px lower in the outputs area";
  EXPECT_EQ(C().EQBandBackdropOrigin().y, 198);
  ASSERT_NE(C().SigGenPage(), nullptr);
  EXPECT_EQ(C().ReverbPage(), nullptr);
  // The fifth tab opens the signal generator.
  fBench->Show();
  fBench->Input().Click(static_cast<int>(216 + p + 25), 119 + 8);
  fBench->Pump();
  EXPECT_EQ(C().Page(), kPageReverb);
  EXPECT_TRUE(Shown(C().SigGenPage()));
  EXPECT_FALSE(Shown(C().ChannelPage()));
  TearDown();
  Make(17);
  EXPECT_EQ(C().RightBackground(), GetUIImage(17)) << "BackgroundRightNoTB";
  EXPECT_NE(C().OutputMeter(), nullptr);
  EXPECT_EQ(C().Talkback()->GetFrame().x, 288 + C().PageOrigin());
  EXPECT_NE(dynamic_cast<TalkbackUIPennaplex*>(C().Talkback()), nullptr);
}

// The fifth page tab's caption: "SIGGEN" on the USB family, "REVERBTAB" on
// the effects-mixer consoles; the two captions draw differently in the
// same rectangle over the same tab picture.
TEST_F(ConsoleContentsTest, TheFifthPageTabsCaption) {
  struct USBProbe : ConsoleUIPennaplex {
    using ConsoleUIPennaplex::ConsoleUIPennaplex;
    using ConsoleUIPennaplex::LastPageTabKey;
  };
  struct FXProbe : ConsoleUITavrikmk3 {
    using ConsoleUITavrikmk3::ConsoleUITavrikmk3;
    using ConsoleUITavrikmk3::LastPageTabKey;
  };
  std::vector<uint32_t> captions[2];
  for (int family = 0; family < 2; ++family) {
    SCOPED_TRACE(family);
    fBench = std::make_unique<ConsoleBench>(family == 0 ? 17 : 12, 1400, 520, u"Console contents",
                                            console_test::FreshUID());
    Device* d = &fBench->GetDevice();
    if (family == 0) {
      auto probe = std::make_unique<USBProbe>(nullptr, d, &fBench->Content(), &fManager, nullptr, 6);
      EXPECT_STREQ(probe->LastPageTabKey(), "SIGGEN");
      fContents = std::move(probe);
    } else {
      auto probe = std::make_unique<FXProbe>(nullptr, d, &fBench->Content(), &fManager, nullptr, 6);
      EXPECT_STREQ(probe->LastPageTabKey(), "REVERBTAB");
      fContents = std::move(probe);
    }
    C().BuildContents();
    C().DeviceChanged();
    fBench->Show();
    auto shot = fBench->Capture(family == 0 ? "tab-siggen" : "tab-reverb");
    ASSERT_GT(shot.Width(), 0);
    const Orvanta::Point o = fBench->Origin(*C().GetView());
    const int x0 = static_cast<int>(o.x + 220 + C().PageOrigin()), y0 = static_cast<int>(o.y + 123);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 44; ++x) captions[family].push_back(shot.At(x0 + x, y0 + y));
    TearDown();
  }
  EXPECT_NE(captions[0], captions[1]);
}

// The effects-mixer console's own panels and the area tabs in a window.
TEST_F(ConsoleContentsTest, TheTabsSwitchAreasAndPagesByTheirRectangles) {
  Make(12);
  EXPECT_NE(C().Monitor(), nullptr);
  EXPECT_EQ(C().Monitor()->GetFrame().x, 17);
  EXPECT_EQ(C().SoloLight()->GetFrame().x, 175);
  EXPECT_EQ(C().RightBackground(), GetUIImage(13)) << "BackgroundRight with the output panel";
  EXPECT_NE(dynamic_cast<TalkbackUImk3*>(C().Talkback()), nullptr);
  fBench->Show();
  struct Click {
    int x;
    int y;
    int area;
    int page;
  };
  const int p = static_cast<int>(C().PageOrigin());
  for (Click c : {Click{17, 76, 0, 0}, Click{172, 99, 1, 0}, Click{251, 80, 2, 0}, Click{p + 73, 119, 2, 1},
                  Click{p + 166, 136, 2, 2}, Click{p + 200, 125, 2, 3}, Click{p + 15, 125, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    fBench->Input().Click(c.x, c.y);
    fBench->Pump();
    EXPECT_EQ(C().Area(), c.area);
    EXPECT_EQ(C().Page(), c.page);
  }
}

}  // namespace

namespace {

// Mean luminance (0.299 R + 0.587 G + 0.114 B) of the columns [x0, x0 + 8)
// of a capture over the rows of the ground where no control lies at the
// seams: the top 60 and the bottom 8 of the 499.
double ColumnLuminance(const platform::ui::testing::WindowPixels& shot, int x0, int top) {
  double sum = 0;
  int n = 0;
  for (int x = x0; x < x0 + 8; ++x)
    for (int y = top; y < top + 499; ++y) {
      if (y >= top + 60 && y < top + 491) continue;
      const uint32_t p = shot.At(x, y);
      sum += 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
      ++n;
    }
  return sum / n;
}

}  // namespace

// The panels meet: the tile between the left panel and the right one has
// their brightness at both seams, so the mix area shows no pale band.
TEST_F(ConsoleContentsTest, ThePanelsAndTheTileBetweenThemMeetAtTheSameBrightness) {
  for (int type : {12, 17}) {
    SCOPED_TRACE(type);
    Make(type);
    C().ShowArea(kAreaMixes);
    fBench->Show();
    const auto shot = fBench->Capture("console-seams-" + std::to_string(type));
    ASSERT_GT(shot.Width(), 0);
    const Orvanta::Point o = fBench->Origin(*C().GetView());
    const int ox = static_cast<int>(o.x), oy = static_cast<int>(o.y);
    const int right = ox + static_cast<int>(C().PageOrigin());
    for (int seam : {ox + 263, right}) {
      const double left = ColumnLuminance(shot, seam - 8, oy);
      const double next = ColumnLuminance(shot, seam, oy);
      EXPECT_NEAR(left, next, 4.0) << "seam at " << seam - ox;
    }
    TearDown();
  }
}
