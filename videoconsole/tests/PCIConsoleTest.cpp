// The PCI console's controls on the booted machine's Sarvex card: what they
// set reaches the card's keys through the library's configuration of the
// card, and what the card reports comes back through its poll.
#include <QtCore/Qt>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <thread>

#include "framework/text/OSTextEdit.h"
#include "platform/ui/menus.h"
#include "framework/ui/TextLayout.h"
#include "framework/ui/SubView.h"
#include "videoconsole/app/PCIConsole.h"
#include "videoconsole/app/PCIConsolePages.h"
#include "videoconsole/controls/ASCCDLControl.h"
#include "videoconsole/controls/AudioPage.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/PCIConsoleMenus.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/FactoryResetButton.h"
#include "videoconsole/controls/PCIRadioButtonView.h"
#include "videoconsole/controls/TimecodeOffsetView.h"
#include "videoconsole/controls/TimecodeView.h"
#include "videoconsole/controls/DigitPair.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/preview/PCIPreviewPage.h"
#include "videoconsole/tests/ConsoleMachine.h"
#include "framework/items/ResourceAccess.h"
#include "hardware/pcivideo/CardFlash.h"
#include "hardware/pcivideo/FirmwareImageFile.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "video/lib/pci/PCIFirmwareUpdater.h"
#include "platform/ui/testing/WindowPixels.h"
#include "video/lib/firewire/tests/ToolFiles.h"

namespace videoconsole_test {
namespace {

using Orvanta::PCIConsole::ASCCDLControl;
using Orvanta::PCIConsole::ASCCDLKnob;
using Orvanta::PCIConsole::ASCCDLSettings;
using Orvanta::PCIConsole::GetASCCDL;
using Orvanta::PCIConsole::PopupWindowFader;
using Orvanta::PCIConsole::SetASCCDL;

constexpr char kSarvex[] = "pcie Sarvex product=pcivideo model=1 unique=0x5A56000000000001\n";

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The card with the library's configuration of it, and a window for the
// controls.
class PCICardTest : public ConsoleMachineTest {
 protected:
  // `keys`: what the card holds before the library first reads it.
  explicit PCICardTest(std::initializer_list<std::pair<uint32_t, uint32_t>> keys = {}) : ConsoleMachineTest(kSarvex) {
    for (const auto& [key, value] : keys) Card().SetKey(key, value);
    Orvanta::LibraryVideoServices services;
    EXPECT_EQ(services.GetNumServices(), 1);
    fConfig = services.GetNthService(0).CreateVideoConfig();
    EXPECT_TRUE(fConfig && fConfig->GetPCIConfig());
    fWindowApp = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
    fWindow = std::make_unique<Orvanta::Window>(&fClient, UString(u"Card"), 700, 497, 0, nullptr);
    fPanel = std::make_unique<Orvanta::View>();
    fWindow->GetRootView().AddSubView(*fPanel, 0, 0);
    fPanel->SetFrameSize(700, 497);
    fPanel->SetVisible(true);
    fWindow->Show();
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fWindow->GetNativeWindow());
    platform::ui::testing::WindowInput::Pump();
  }
  ~PCICardTest() override {
    fInput.reset();
    fPanel.reset();
    fWindow.reset();
    fWindowApp.reset();
    fConfig.reset();
  }
  PCIVideoConfig& PCI() { return *fConfig->GetPCIConfig(); }
  // The playback direction's colour decision list as the card holds it:
  // a configuration of the library's own, made anew, reads it.
  ASCCDLSettings OnTheCard(bool playback = true) {
    Orvanta::LibraryVideoServices services;
    Orvanta::ConsoleVideoConfigPtr fresh = services.GetNthService(0).CreateVideoConfig();
    return GetASCCDL(*fresh->GetPCIConfig(), playback);
  }
  // The configuration's polls run (a tenth of a second each).
  void Poll(int times = 2) {
    for (int i = 0; i < times; ++i) {
      Settle();
      Step(110);
    }
  }
  static void Type(ASCCDLKnob& knob, const char16_t* text, char key = 13, int modifiers = 0) {
    knob.BeginTextEditing();
    knob.TextField().SetText(UString(text));
    knob.AcceptInput(&knob.TextField(), UString(key == 9 ? u"\t" : u"\r"), modifiers, key);
  }

  class Client : public Orvanta::Window::WindowEventClient {
   public:
    void CloseRequested(Orvanta::Window*) override {}
  };
  Orvanta::ConsoleVideoConfigPtr fConfig;
  Client fClient;
  std::unique_ptr<Orvanta::Application> fWindowApp;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<Orvanta::View> fPanel;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

class ColourCorrectionTest : public PCICardTest {
 protected:
  ASCCDLControl& Control() {
    if (!fControl) {
      fControl = std::make_unique<ASCCDLControl>(PCI(), true, true, fPanel.get());
      fPanel->AddSubView(*fControl, 100, 300);
    }
    return *fControl;
  }
  ~ColourCorrectionTest() override { fControl.reset(); }
  std::unique_ptr<ASCCDLControl> fControl;
};

TEST_F(ColourCorrectionTest, TypedValuesAreRoundedToHundredthsClampedAndWrittenToTheCard) {
  struct Case {
    int channel, parameter;  // parameter 3: saturation
    const char16_t* typed;
    float committed;
  } cases[] = {
      {0, 0, u"1.234", 1.23f}, {1, 0, u"20", 10.0f},    {2, 1, u"-0.004", 0.0f}, {0, 1, u"-5", -1.0f},
      {1, 2, u"0.01", 0.1f},   {2, 2, u"1.235", 1.24f}, {0, 0, u"", 1.0f},       {0, 1, u"", 0.0f},
      {0, 2, u"", 1.0f},       {0, 3, u"7", 7.0f},      {0, 3, u"", 1.0f},
  };
  ASCCDLControl& control = Control();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(UString(c.typed)));
    // Another value first, so that the default is a change.
    ASCCDLKnob& knob = c.parameter == 3 ? static_cast<ASCCDLKnob&>(control.Saturation())
                                        : control.Knob(c.channel, c.parameter);
    Type(knob, c.parameter == 1 ? u"0.5" : u"2");
    Type(knob, c.typed);
    Settle();
    const ASCCDLSettings card = OnTheCard();
    const float value = c.parameter == 3 ? card.saturation : card.sop[c.channel * 3 + c.parameter];
    EXPECT_NEAR(value, c.committed, c.parameter == 3 ? 1.0 / 8192 : 1e-6);
    EXPECT_FLOAT_EQ(knob.GetValue(), c.committed);
    if (c.committed == 0) {
      EXPECT_FALSE(std::signbit(value)) << "no negative zero";
      EXPECT_FALSE(std::signbit(knob.GetValue()));
    }
  }
  // The offset's text is "0.00", not "-0.00".
  Type(control.Knob(2, 1), u"-0.004");
  EXPECT_EQ(Narrow(control.Knob(2, 1).TextField().GetText()), "0.00");
  // The card's keys hold the floats: playback slope (key 156), red first.
  EXPECT_FLOAT_EQ(FloatOf(Card().Key(156)[1]), 10.0f) << "green slope";
}

TEST_F(ColourCorrectionTest, AnEditTurnsBypassOffAndResetWritesNeutralValuesWithBypassOn) {
  ASCCDLSettings start;
  start.sop[0] = 2;
  start.saturation = 3;
  start.bypass = true;
  SetASCCDL(PCI(), true, start);
  Settle();
  ASCCDLControl& control = Control();
  EXPECT_TRUE(control.Bypass().IsBypassShown());
  EXPECT_FLOAT_EQ(control.Knob(0, 0).GetValue(), 2.0f);
  Type(control.Knob(1, 2), u"1.5");
  Settle();
  EXPECT_FALSE(OnTheCard().bypass) << "an edit turns the correction on";
  EXPECT_FLOAT_EQ(OnTheCard().sop[0], 2.0f) << "the other values kept";
  // The bypass button hears of it at the configuration's poll.
  Poll();
  EXPECT_FALSE(control.Bypass().IsBypassShown());
  // The bypass button inverts the card's flag.
  const Orvanta::Point bypass = control.Bypass().ConvertToWindow(Orvanta::Point{4, 4});
  fInput->Click(static_cast<int>(bypass.x), static_cast<int>(bypass.y));
  Settle();
  EXPECT_TRUE(OnTheCard().bypass);
  EXPECT_TRUE(control.Bypass().IsBypassShown());

  // Reset pressed and released outside writes nothing.
  Orvanta::PCIConsole::ASCCDLResetButton& reset = control.Reset();
  const Orvanta::Point inside = reset.ConvertToWindow(Orvanta::Point{17, 6});
  fInput->Press(static_cast<int>(inside.x), static_cast<int>(inside.y));
  EXPECT_TRUE(reset.IsPressed());
  fInput->MoveBy(0, 40);
  EXPECT_FALSE(reset.IsPressed());
  fInput->Release();
  Settle();
  EXPECT_FLOAT_EQ(OnTheCard().sop[0], 2.0f);
  EXPECT_FLOAT_EQ(OnTheCard().sop[5], 1.5f);
  // Out and back in before the release resets.
  Type(control.Knob(1, 2), u"1.5");
  fInput->Press(static_cast<int>(inside.x), static_cast<int>(inside.y));
  fInput->MoveBy(0, 40);
  fInput->MoveBy(0, -40);
  EXPECT_TRUE(reset.IsPressed());
  fInput->Release();
  Settle();
  const ASCCDLSettings neutral = OnTheCard();
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_FLOAT_EQ(neutral.sop[channel * 3 + 0], 1.0f);
    EXPECT_FLOAT_EQ(neutral.sop[channel * 3 + 1], 0.0f);
    EXPECT_FLOAT_EQ(neutral.sop[channel * 3 + 2], 1.0f);
  }
  EXPECT_FLOAT_EQ(neutral.saturation, 1.0f);
  EXPECT_TRUE(neutral.bypass);
  // The fields follow through the configuration's poll.
  Poll();
  EXPECT_FLOAT_EQ(control.Knob(0, 0).GetValue(), 1.0f);
  EXPECT_TRUE(control.Bypass().IsBypassShown());
  // The capture direction was never touched.
  EXPECT_FLOAT_EQ(OnTheCard(false).sop[0], GetASCCDL(PCI(), false).sop[0]);
}

TEST_F(ColourCorrectionTest, TabMovesThroughSlopesOffsetsAndPowersAndSaturationOnlyCommits) {
  ASCCDLControl& control = Control();
  // Blue power, Tab: red slope.
  Type(control.Knob(2, 2), u"2.5", 9);
  EXPECT_TRUE(control.Knob(0, 0).IsEditing());
  EXPECT_FALSE(control.Knob(2, 2).IsEditing());
  Settle();
  EXPECT_FLOAT_EQ(OnTheCard().sop[8], 2.5f) << "Tab commits";
  // Red slope, Shift+Tab: blue power.
  Type(control.Knob(0, 0), u"1.1", 9, 0x200);
  EXPECT_TRUE(control.Knob(2, 2).IsEditing());
  // Red slope, Tab: green slope; blue slope: red offset.
  Type(control.Knob(0, 0), u"1.1", 9);
  EXPECT_TRUE(control.Knob(1, 0).IsEditing());
  Type(control.Knob(2, 0), u"1.1", 9);
  EXPECT_TRUE(control.Knob(0, 1).IsEditing());
  // Saturation: only the commit.
  Type(control.Saturation(), u"2", 9);
  Settle();
  EXPECT_FLOAT_EQ(OnTheCard().saturation, 2.0f);
  for (int channel = 0; channel < 3; ++channel)
    for (int parameter = 0; parameter < 3; ++parameter)
      EXPECT_FALSE(control.Knob(channel, parameter).IsEditing()) << channel << parameter;
}

TEST_F(ColourCorrectionTest, SaturationIsKeptInSteps1Over4096AndStillShows123) {
  ASCCDLControl& control = Control();
  Type(control.Saturation(), u"1.23");
  Settle();
  const float back = OnTheCard().saturation;
  EXPECT_NE(back, 1.23f);
  EXPECT_FLOAT_EQ(back * 4096, std::round(back * 4096)) << back;
  EXPECT_NEAR(back, 1.23, 1.0 / 8192);
  Poll();
  EXPECT_EQ(Narrow(control.Saturation().TextField().GetText()), "1.23");
}

TEST_F(ColourCorrectionTest, ACurveIsRecomputedOnlyForItsOwnChannel) {
  ASCCDLControl& control = Control();
  Poll();
  const int red = control.Graph(0).GetRebuildCount(), green = control.Graph(1).GetRebuildCount(),
            blue = control.Graph(2).GetRebuildCount();
  Type(control.Knob(1, 0), u"2");
  Type(control.Knob(1, 2), u"0.5");
  Poll();
  EXPECT_EQ(control.Graph(0).GetRebuildCount(), red);
  EXPECT_GT(control.Graph(1).GetRebuildCount(), green);
  EXPECT_EQ(control.Graph(2).GetRebuildCount(), blue);
  // The green curve is (2x)^0.5, clamped to the graph by its plot.
  const GraphData& data = control.Graph(1).GetData();
  ASSERT_EQ(data.count, 62u);
  for (uint32_t i = 0; i < data.count; ++i) {
    EXPECT_NEAR(data.x[i], i / 61.0, 1e-6);
    EXPECT_NEAR(data.y[i], std::sqrt(2.0 * data.x[i]), 1e-5);
  }
  // Saturation and bypass leave every graph alone.
  const int greenNow = control.Graph(1).GetRebuildCount();
  Type(control.Saturation(), u"3");
  Poll();
  EXPECT_EQ(control.Graph(0).GetRebuildCount(), red);
  EXPECT_EQ(control.Graph(1).GetRebuildCount(), greenNow);
  // A negative base lies on the floor, not a gap of NaNs.
  EXPECT_EQ(Orvanta::PCIConsole::SOPCurve(0.1, 1, -0.5, 2), 0.0);
}

TEST_F(ColourCorrectionTest, FadesTakeThreeTicksInAndFifteenOutAndTurnBack) {
  // Built hidden without an owner: stays hidden.
  ASCCDLControl orphan(PCI(), false, false, nullptr);
  EXPECT_FALSE(orphan.GetNode().IsVisible());
  orphan.FadeIn();
  EXPECT_EQ(orphan.GetFadeState(), PopupWindowFader::kHidden);
  orphan.FadeOut();
  EXPECT_EQ(orphan.GetFadeState(), PopupWindowFader::kFadingOut) << "out needs no owner";
  orphan.Stop();

  ASCCDLControl capture(PCI(), false, false, fPanel.get());
  fPanel->AddSubView(capture, 100, 100);
  capture.FadeIn();
  EXPECT_TRUE(capture.IsShown());
  for (int tick = 1; tick <= 3; ++tick) {
    EXPECT_EQ(capture.GetFadeState(), PopupWindowFader::kFadingIn) << tick;
    capture.TimerFired();
  }
  EXPECT_EQ(capture.GetFadeState(), PopupWindowFader::kShown);
  EXPECT_FLOAT_EQ(capture.GetOpacity(), 1.0f);
  capture.FadeOut();
  for (int tick = 1; tick <= 15; ++tick) {
    EXPECT_TRUE(capture.IsShown()) << tick;
    capture.TimerFired();
  }
  EXPECT_EQ(capture.GetFadeState(), PopupWindowFader::kHidden);
  EXPECT_FALSE(capture.GetNode().IsVisible());
  // In during a fade-out turns back from the alpha reached.
  capture.FadeIn();
  capture.TimerFired();
  capture.TimerFired();
  capture.TimerFired();
  capture.FadeOut();
  for (int tick = 0; tick < 5; ++tick) capture.TimerFired();
  const float reached = capture.GetOpacity();
  EXPECT_NEAR(reached, 1.0f - 5.0f / 15, 1e-4);
  capture.FadeIn();
  capture.TimerFired();
  EXPECT_NEAR(capture.GetOpacity(), reached + 1.0f / 3, 1e-4);
  capture.TimerFired();
  EXPECT_EQ(capture.GetFadeState(), PopupWindowFader::kShown);
  // On the clock: a fade-in from hidden is done within a tenth of a second.
  capture.FadeOut();
  Run(600);
  EXPECT_EQ(capture.GetFadeState(), PopupWindowFader::kHidden);
  capture.FadeIn();
  Run(110);
  EXPECT_EQ(capture.GetFadeState(), PopupWindowFader::kShown);
  capture.RemoveFromSuperView();
}


// ------------------------------------------------------------ radio groups

class PCIRadioGroupTest : public PCICardTest {
 protected:
  void ClickButton(Orvanta::PCIRadioButtonView& group, int index) {
    const Orvanta::Point at = group.GetButton(index).ConvertToWindow(Orvanta::Point{5, 5});
    fInput->Click(static_cast<int>(at.x), static_cast<int>(at.y));
    Settle();
  }
  uint32_t PauseRegister() { return Card().Key(792)[0]; }
  size_t Writes() {
    size_t writes = 0;
    for (const auto& command : Card().Commands()) writes += command.read ? 0 : 1;
    return writes;
  }
};

TEST_F(PCIRadioGroupTest, FieldTwoThenFullFrameLeavesBit13SetAndShowsFullFrame) {
  Orvanta::PCIConsole::PausedInterlacedModeBtn pause(*fPanel, 20, 20, PCI(), true);
  EXPECT_EQ(pause.GetSelection(), 1);
  ASSERT_EQ(pause.GetButtonCount(), 3);
  ClickButton(pause, 3);
  EXPECT_EQ(pause.GetSelection(), 3);
  EXPECT_EQ(PauseRegister() & 0x3000u, 0x3000u) << "single field, field 2, in one write";
  ClickButton(pause, 2);
  EXPECT_EQ(PauseRegister() & 0x3000u, 0x1000u);
  ClickButton(pause, 3);
  ClickButton(pause, 1);
  EXPECT_EQ(PauseRegister() & 0x3000u, 0x2000u) << "only bit 12 is cleared";
  EXPECT_EQ(pause.GetSelection(), 1);
  EXPECT_TRUE(pause.GetButton(1).IsSelected());
  EXPECT_FALSE(pause.GetButton(3).IsSelected());
  // The card changed elsewhere: the group follows at the poll.
  PCI().SetPausedInterlaceMode(0x1000, VideoConfig::kWriteAlways);
  Poll();
  EXPECT_EQ(pause.GetSelection(), 3);
  pause.RemoveFromSuperView();
}

TEST_F(PCIRadioGroupTest, AReleaseOutsideAndAReChoiceChangeNothing) {
  Orvanta::PCIConsole::DefaultOperationModeButton mode(*fPanel, 20, 20, PCI(), 110);
  EXPECT_EQ(mode.GetFrameSize().height, 110);
  EXPECT_EQ(mode.GetSelection(), PCI().IsDefaultModePlayback() ? 2 : 1);
  ClickButton(mode, 1);
  ClickButton(mode, 2);
  EXPECT_EQ(Card().Key(772)[0] & 1u, 1u) << "playback by default";
  EXPECT_TRUE(PCI().IsDefaultModePlayback());
  // Pressed on Capture, released outside every button.
  const size_t before = Writes();
  const Orvanta::Point capture = mode.GetButton(1).ConvertToWindow(Orvanta::Point{5, 5});
  fInput->Press(static_cast<int>(capture.x), static_cast<int>(capture.y));
  EXPECT_TRUE(mode.GetButton(1).IsSelected()) << "the pressed button lights";
  EXPECT_FALSE(mode.GetButton(2).IsSelected());
  fInput->MoveTo(static_cast<int>(capture.x) + 300, static_cast<int>(capture.y));
  EXPECT_TRUE(mode.GetButton(2).IsSelected()) << "outside, the selection shows again";
  fInput->Release();
  Settle();
  EXPECT_EQ(mode.GetSelection(), 2);
  EXPECT_TRUE(mode.GetButton(2).IsSelected());
  // The selected one chosen again.
  ClickButton(mode, 2);
  EXPECT_EQ(Writes(), before);
  EXPECT_EQ(Card().Key(772)[0] & 1u, 1u);
  mode.RemoveFromSuperView();
}

TEST_F(PCIRadioGroupTest, ATitleWiderThan143UnitsWidensTheGroup) {
  Orvanta::PCIRadioButtonView narrow(*fPanel, UString(u"Mode"), 2, 0, 0, false);
  narrow.AddButton(UString(u"A"), UString());
  EXPECT_EQ(narrow.GetFrameSize().width, 175) << "laid out only after the last button";
  narrow.AddButton(UString(u"B"), UString());
  EXPECT_EQ(narrow.GetFrameSize().width, 175);
  EXPECT_EQ(narrow.GetFrameSize().height, 16 + 28 * 3);
  EXPECT_EQ(narrow.GetButton(2).GetFrameOrigin().y, 8 + 28 * 2);
  const UString longTitle(u"An interlace pause mode title of some length");
  const float titleWidth = Orvanta::MeasureConsoleText(longTitle, 0, 12);
  ASSERT_GT(titleWidth, 143);
  Orvanta::PCIRadioButtonView wide(*fPanel, longTitle, 3, 0, 100, true);
  for (const char16_t* text : {u"1", u"2", u"3"}) wide.AddButton(UString(text), UString());
  EXPECT_FLOAT_EQ(wide.GetFrameSize().width, std::max(titleWidth + 32, 12.0f + 154 * 3));
  EXPECT_EQ(wide.GetFrameSize().height, 72);
  EXPECT_EQ(wide.GetButton(3).GetFrameOrigin().x, 12 + 154 * 2);
  Orvanta::PCIRadioButtonView wideColumn(*fPanel, longTitle, 1, 0, 200, false);
  wideColumn.AddButton(UString(u"1"), UString());
  EXPECT_FLOAT_EQ(wideColumn.GetFrameSize().width, titleWidth + 32);
  EXPECT_GT(wideColumn.GetFrameSize().width, 175);
  narrow.RemoveFromSuperView();
  wide.RemoveFromSuperView();
  wideColumn.RemoveFromSuperView();
}

// ------------------------------------------------------------ factory reset and versions

TEST(PCIVersionTextTest, VersionWordsAndDates) {
  struct Case {
    uint32_t version, year, month, day;
    const char* text;
  } cases[] = {
      {0x150603, 0, 0, 0, "1.5b3"},     {0x211000, 0, 0, 0, "2.11"},
      {0x102200, 0, 0, 0, "1.02d"},     {0x100000, 0, 0, 0, "1.0"},
      {0x123602, 2010, 5, 6, "1.23b2 (2010/05/06)"}, {0x123600, 2010, 5, 6, "1.23b"},
      {0x123602, 2010, 0, 6, "1.23b2"}, {0xF00400, 0, 0, 0, "15.0a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(Orvanta::FormatFirmwareVersion(c.version, c.year, c.month, c.day)), c.text) << c.text;
  EXPECT_EQ(Narrow(Orvanta::FormatVersion(0x123602)), "1.23b2");
  EXPECT_EQ(Narrow(Orvanta::ReplaceFirst(UString(u"* and *"), UString(u"*"), UString(u"X"))), "X and *");
  EXPECT_EQ(Narrow(Orvanta::ReplaceAll(UString(u"# or #"), UString(u"#"), UString(u"a#"))), "a# or a#");
  EXPECT_EQ(Narrow(Orvanta::ReplaceAll(UString(u"none"), UString(u"#"), UString(u"x"))), "none");
}

TEST(PCIVersionTextTest, AnEmptyDriverVersionDropsTheDriverAndANewerFirmwareIsRed) {
  using Orvanta::PCIConsole::VersionInfoView;
  auto texts = [](const std::vector<VersionInfoView::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(Narrow(line.label) + Narrow(line.value));
    return out;
  };
  const uint32_t newer = 0x160000;
  EXPECT_EQ(texts(VersionInfoView::LinesOf(UString(), 0x150603, nullptr, 0x102200)),
            (std::vector<std::string>{"Firmware: 1.5b3", "Bootloader: 1.02d"}));
  const auto lines = VersionInfoView::LinesOf(UString(u"1.0.2.7"), 0x150603, &newer, 0x102200);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"Driver: 1.0.2.7", "Firmware: 1.5b3", "New Firmware: 1.6",
                                                    "Bootloader: 1.02d"}));
  EXPECT_EQ(lines[2].colour, (Orvanta::Color{1.0f, 0.0f, 0.1f, 1.0f}));
  EXPECT_EQ(lines[1].colour, (Orvanta::Color{0.8f, 0.8f, 0.8f, 1.0f}));
}

class FactoryResetTest : public PCICardTest {
 protected:
  FactoryResetTest() : PCICardTest({{72, 0x150603}, {76, 0x102200}}) {}
  // The card was told to restore its factory settings.
  bool ResetSent() {
    for (const auto& command : Card().Commands())
      if (!command.read && command.code == PCIVideoConfig::kCommand && command.args[0] == 0x4000) return true;
    return false;
  }
};

TEST_F(FactoryResetTest, OnlyOKResetsTheCardAndCancelIsTheDefault) {
  Card().SetKey(772, 1);
  Orvanta::PCIConsole::FactoryResetButton reset(*fPanel, 20, 20, PCI());
  const Orvanta::Point button = reset.ConvertToWindow(Orvanta::Point{14, 11});
  // Pressed, dragged out and released outside: no box, nothing written.
  fInput->Press(static_cast<int>(button.x), static_cast<int>(button.y));
  EXPECT_TRUE(reset.IsPressed());
  fInput->MoveBy(200, 0);
  EXPECT_FALSE(reset.IsPressed());
  fInput->Release();
  Settle();
  EXPECT_TRUE(fBoxes.Boxes().empty());
  // Cancel.
  fBoxes.Answer(IDCANCEL);
  fInput->Click(static_cast<int>(button.x), static_cast<int>(button.y));
  Settle();
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].style & 0xFFFFu, 0x131u);
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption)), "Factory Reset");
  EXPECT_NE(Narrow(UString(fBoxes.Boxes()[0].text)).find("Sarvex"), std::string::npos);
  EXPECT_EQ(Card().Key(772)[0], 1u) << "Cancel leaves the card untouched";
  EXPECT_FALSE(ResetSent());
  // Out and back in, then OK: the card forgets what it was told.
  fBoxes.Answer(IDOK);
  fInput->Press(static_cast<int>(button.x), static_cast<int>(button.y));
  fInput->MoveBy(200, 0);
  fInput->MoveBy(-200, 0);
  fInput->Release();
  Settle();
  ASSERT_EQ(fBoxes.Boxes().size(), 2u);
  EXPECT_TRUE(ResetSent());
  EXPECT_NE(Card().Key(772)[0], 1u) << "the card forgot it";
  reset.RemoveFromSuperView();
}

TEST_F(FactoryResetTest, TheVersionLineListsDriverFirmwareAndBootloaderRightAligned) {
  Orvanta::PCIConsole::VersionInfoView line(*fPanel, false, PCI(), 665, 480);
  std::vector<std::string> texts;
  for (const auto& l : line.GetLines()) texts.push_back(Narrow(l.label) + Narrow(l.value));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].rfind("Driver: ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "Firmware: 1.5b3");
  EXPECT_EQ(texts[2], "Bootloader: 1.02d");
  EXPECT_TRUE(line.GetNewFirmwareMessage().IsEmpty()) << "no firmware file, no message";
  const Orvanta::Rect frame = line.GetFrame();
  EXPECT_FLOAT_EQ(frame.x + frame.width, 665);
  EXPECT_EQ(frame.height, 10);
  // Each value follows its label; 5 between the entries.
  const auto& lines = line.GetLines();
  EXPECT_FLOAT_EQ(lines[1].labelRect.x, lines[0].valueRect.x + lines[0].valueRect.width + 5);
  // A click on a line without newer firmware shows nothing.
  const Orvanta::Point at = line.ConvertToWindow(Orvanta::Point{2, 2});
  fInput->Click(static_cast<int>(at.x), static_cast<int>(at.y));
  EXPECT_TRUE(fBoxes.Boxes().empty());
  line.RemoveFromSuperView();
}


// ------------------------------------------------------------ the console window

using Orvanta::PCIConsole::PCIConsolePanel;

constexpr char kGantrel[] = "pcie Gantrel-SDI product=pcivideo model=2 unique=0x5A56000000000002\n";

class PCIConsoleWindowTest : public ConsoleMachineTest {
 protected:
  explicit PCIConsoleWindowTest(const char* units = kSarvex) : ConsoleMachineTest(units) {}
  PCIConsolePanel& Console() { return *dynamic_cast<PCIConsolePanel*>(fApp->GetServiceWindow(0).GetPanel()); }
  HWND Native() { return fApp->GetServiceWindow(0).GetWindow()->GetNativeWindow(); }
  void ClickAt(Orvanta::View& view, float x, float y) {
    platform::ui::testing::WindowInput input(Native());
    const Orvanta::Point at = view.ConvertToWindow(Orvanta::Point{x, y});
    input.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    Settle();
  }
  PCIConsolePanel::TabButtonView::Button& Tab(int index) {
    for (auto* button : Console().GetTabs().GetButtons())
      if (button->GetIndex() == index) return *button;
    throw std::runtime_error("no such tab");
  }
  Orvanta::PCIConsole::SetupPage& SetupPageOf() {
    return *dynamic_cast<Orvanta::PCIConsole::SetupPage*>(Console().GetTabs().GetPage(0));
  }
};

TEST_F(PCIConsoleWindowTest, TheSarvexHasThreeTabsAndNoPlaybackPage) {
  Start(2);
  ASSERT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Sarvex"});
  PCIConsolePanel& console = Console();
  std::vector<std::pair<int, float>> tabs;
  for (auto* button : console.GetTabs().GetButtons()) tabs.emplace_back(button->GetIndex(), button->GetFrameOrigin().x);
  EXPECT_EQ(tabs, (std::vector<std::pair<int, float>>{{0, 55}, {2, 166}, {3, 277}}));
  EXPECT_EQ(console.GetTabs().GetPage(1), nullptr);
  EXPECT_EQ(console.GetTabs().GetSelectedTab(), 0);
  console.SelectPage(32);
  EXPECT_EQ(console.GetTabs().GetSelectedTab(), 0) << "no Playback tab to go to";
  console.SelectPage(64);
  EXPECT_EQ(console.GetTabs().GetSelectedTab(), 3);
  console.SelectPage(16);
  EXPECT_EQ(console.GetTabs().GetSelectedTab(), 0);
  // A click on a tab shows its page alone.
  ClickAt(Tab(3), 20, 10);
  EXPECT_EQ(console.GetTabs().GetSelectedTab(), 3);
  EXPECT_TRUE(Tab(3).IsSelected());
  EXPECT_FALSE(Tab(0).IsSelected());
  EXPECT_TRUE(console.GetTabs().GetPage(3)->IsShown());
  EXPECT_FALSE(console.GetTabs().GetPage(0)->IsShown());
}

TEST_F(PCIConsoleWindowTest, ARestartOpensOnTheLastTabButNeverOnPreview) {
  Start(2);
  ClickAt(Tab(3), 20, 10);
  fApp.reset();
  Start(2);
  EXPECT_EQ(Console().GetTabs().GetSelectedTab(), 3) << "the Audio tab is kept";
  ClickAt(Tab(2), 20, 10);
  EXPECT_EQ(Console().GetTabs().GetSelectedTab(), 2);
  fApp.reset();
  Start(2);
  EXPECT_EQ(Console().GetTabs().GetSelectedTab(), 0) << "after Preview, Setup";
}

TEST_F(PCIConsoleWindowTest, TheSarvexSetupPageHoldsThePauseModeAndTheColourCorrection) {
  Start(2);
  Orvanta::PCIConsole::SetupPage& setup = SetupPageOf();
  ASSERT_NE(setup.fPauseMode, nullptr);
  ASSERT_NE(setup.fColourCorrection, nullptr);
  EXPECT_EQ(setup.fColourCorrection->GetFrameOrigin().x, 112);
  EXPECT_EQ(setup.fColourCorrection->GetFrameOrigin().y, 290);
  EXPECT_TRUE(setup.fColourCorrection->IsShown());
  const Orvanta::Rect versions = setup.fVersions->GetFrame();
  EXPECT_FLOAT_EQ(versions.x + versions.width, 665);
  EXPECT_EQ(versions.y, 375);
  // Clicks in the real window reach the card's keys.
  ClickAt(setup.fPauseMode->GetButton(3), 5, 5);
  EXPECT_EQ(Card().Key(792)[0] & 0x3000u, 0x3000u);
  ClickAt(setup.fDefaultMode->GetButton(2), 5, 5);
  EXPECT_EQ(Card().Key(772)[0] & 1u, 1u);
  ClickAt(setup.fDefaultMode->GetButton(1), 5, 5);
  EXPECT_EQ(Card().Key(772)[0] & 1u, 0u);
  // The red slope field dragged: the playback slope on the card follows,
  // and the correction is on.
  Orvanta::PCIConsole::SOPKnob& slope = setup.fColourCorrection->Knob(0, 0);
  const float before = slope.GetValue();
  platform::ui::testing::WindowInput input(Native());
  const Orvanta::Point at = slope.ConvertToWindow(Orvanta::Point{19, 6});
  input.Press(static_cast<int>(at.x), static_cast<int>(at.y));
  input.MoveBy(0, -30);
  input.Release();
  Settle();
  EXPECT_NE(slope.GetValue(), before);
  EXPECT_FLOAT_EQ(FloatOf(Card().Key(PCIVideoConfig::kPlaybackSlope)[0]), slope.GetValue());
  EXPECT_NE(Card().Key(PCIVideoConfig::kColorEnable)[0] & (1u << 3), 0u);
}

TEST_F(PCIConsoleWindowTest, CaptureFromTheReferenceOnAnotherInputAsksForSDI) {
  // The card loses its lock.
  Card().SetInputFlags(false, false);
  Settle(true);
  Start(2);
  PCIConsolePanel& console = Console();
  // Capture from the reference on the composite input.
  PCIVideoConfig& pci = *console.GetVideoConfig()->GetPCIConfig();
  pci.SetOperationMode(0, VideoConfig::kWriteAlways);
  pci.SetCaptureClockSource(0x20000, VideoConfig::kWriteAlways);
  pci.SetInputSource(1, VideoConfig::kWriteAlways);
  Settle();
  Step(110);
  console.UpdateStatus();
  EXPECT_EQ(Narrow(console.GetGenlockPanel().GetText()), "Genlock OFF");
  EXPECT_EQ(Narrow(console.GetMessagePanel().GetText()), "Capture REF In not SDI");
  EXPECT_EQ(Narrow(console.GetSignalPanel().GetText()), "");
}

TEST(PCIConsoleTextTest, ReferenceCompatibilityAndFormatNames) {
  using Orvanta::PCIConsole::IsReferenceCompatible;
  struct Case {
    uint32_t reference, video;
    bool compatible;
  } cases[] = {
      {0x2000, 0x5000, true},  {0x3000, 0x6000, true},  {0x3000, 0x7000, false}, {0x2400, 0x2200, true},
      {0x5000, 0x2000, false}, {0x6000, 0x3000, false}, {0x3000, 0x4000, false}, {0x0300, 0x0200, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsReferenceCompatible(c.reference, c.video), c.compatible) << std::hex << c.reference << " " << c.video;
  EXPECT_EQ(Narrow(Orvanta::PCIConsole::FormatName(0x3400)), "1080i 29.97");
  EXPECT_EQ(Narrow(Orvanta::PCIConsole::FormatName(0x3000)), "486i 29.97");
  EXPECT_EQ(Narrow(Orvanta::PCIConsole::FormatName(0x7200)), "720p 60");
  EXPECT_EQ(Narrow(Orvanta::PCIConsole::FormatName(0x7300)), "");
}

TEST_F(PCIConsoleWindowTest, AMessageTallerThanThePanelIsDrawnSmallerDownTo8) {
  Start(2);
  PCIConsolePanel::StatusPanel& panel = Console().GetMessagePanel();
  std::unique_ptr<Orvanta::TextLayout> measure(Orvanta::TextLayout::Create());
  ASSERT_TRUE(measure);
  measure->SetWidth(300);
  measure->SetWraps(true);
  auto heightAt = [&](const UString& text, int size) {
    measure->SetText(text);
    measure->SetFont(0, size);
    return measure->MeasureHeight();
  };
  const UString three(u"A status message long enough to take four lines of the panel at twelve points, "
                      u"so that a smaller size has to be found for it to fit in the height of the panel, "
                      u"which holds three lines of twelve points at the most");
  ASSERT_GT(heightAt(three, 12), 45);
  panel.SetText(three);
  const int size = panel.GetFontSize();
  EXPECT_LT(size, 12);
  EXPECT_GE(size, 8);
  EXPECT_LE(heightAt(three, size), 45);
  if (size < 11) EXPECT_GT(heightAt(three, size + 1), 45) << "the largest that fits";
  UString endless;
  for (int i = 0; i < 12; ++i) endless += three;
  ASSERT_GT(heightAt(endless, 8), 45);
  panel.SetText(endless);
  EXPECT_EQ(panel.GetFontSize(), 8);
  panel.SetText(UString(u"Short"));
  EXPECT_EQ(panel.GetFontSize(), 12);
}

class GantrelConsoleWindowTest : public PCIConsoleWindowTest {
 protected:
  GantrelConsoleWindowTest() : PCIConsoleWindowTest(kGantrel) {}
};

TEST_F(GantrelConsoleWindowTest, FourTabsAndThePlaybackPageHoldsThePauseModeAndColourCorrection) {
  Start(2);
  ASSERT_EQ(Visible(), std::vector<std::string>{"ZARN Video - Gantrel-SDI"});
  std::vector<float> xs;
  for (auto* button : Console().GetTabs().GetButtons()) xs.push_back(button->GetFrameOrigin().x);
  EXPECT_EQ(xs, (std::vector<float>{0, 111, 222, 333}));
  Orvanta::PCIConsole::SetupPage& setup = SetupPageOf();
  EXPECT_EQ(setup.fPauseMode, nullptr);
  EXPECT_EQ(setup.fColourCorrection, nullptr);
  const Orvanta::Rect versions = setup.fVersions->GetFrame();
  EXPECT_FLOAT_EQ(versions.x + versions.width, 665);
  EXPECT_EQ(versions.y, 365);
  Console().SelectPage(32);
  EXPECT_EQ(Console().GetTabs().GetSelectedTab(), 1);
  auto* playback = dynamic_cast<Orvanta::PCIConsole::PlaybackPage*>(Console().GetTabs().GetPage(1));
  ASSERT_NE(playback, nullptr);
  ASSERT_NE(playback->fPauseMode, nullptr);
  ASSERT_NE(playback->fColourCorrection, nullptr);
  EXPECT_EQ(playback->fColourCorrection->GetFrameOrigin().y, 248);
  EXPECT_EQ(playback->fPauseMode->GetFrameSize().height, 72) << "one row";
  ClickAt(playback->fPauseMode->GetButton(2), 5, 5);
  EXPECT_EQ(Card().Key(792)[0] & 0x3000u, 0x1000u);
}


// ------------------------------------------------------------ menus

class PCIMenusTest : public PCIConsoleWindowTest {
 protected:
  explicit PCIMenusTest(const char* units = kSarvex) : PCIConsoleWindowTest(units) {}
  ~PCIMenusTest() override { platform::ui::SetPopupMenuHandler(nullptr); }
  // The menu popped up by a click on its box, answered with the item at
  // the position.
  void Choose(Orvanta::PagePopupMenuView& menu, int position) {
    platform::ui::SetPopupMenuHandler(
        [position](HMENU handle, UINT, int, int, HWND) -> UINT { return GetMenuItemID(handle, position); });
    ClickAt(menu, 20, 24);
    platform::ui::SetPopupMenuHandler(nullptr);
    Settle();
  }
  static std::vector<std::string> Items(const Orvanta::PagePopupMenuView& menu) {
    std::vector<std::string> items;
    for (int i = 1; i <= menu.GetItemCount(); ++i) items.push_back(Narrow(menu.GetItemText(i)));
    return items;
  }
  size_t WritesOf(uint32_t key) {
    size_t writes = 0;
    for (const auto& command : Card().Commands()) writes += !command.read && command.code == key;
    return writes;
  }
  PCIVideoConfig& PCI() { return *Console().GetVideoConfig()->GetPCIConfig(); }
  void Poll() {
    for (int i = 0; i < 3; ++i) {
      Settle();
      Step(110);
    }
  }
};

TEST_F(PCIMenusTest, TheSarvexOffersNoSDIInputAndNoReferenceClocks) {
  Start(2);
  EXPECT_EQ(Items(Console().GetInputMenu()),
            (std::vector<std::string>{"HDMI", "Component YPbPr", "Component RGB", "Composite (front)",
                                      "S-Video (front)", "Composite (rear)", "S-Video (rear)"}));
  Orvanta::PCIConsole::SetupPage& setup = SetupPageOf();
  EXPECT_EQ(Items(*setup.fCaptureClock), (std::vector<std::string>{"Input", "Internal"}));
  EXPECT_EQ(Items(*setup.fPlaybackClock),
            (std::vector<std::string>{"Input", "Internal"}));
  EXPECT_EQ(setup.fTimecodeSource, nullptr);
  EXPECT_EQ(setup.fSDIPatchThru, nullptr);
}

TEST_F(PCIMenusTest, ChoosingTheCurrentInputWritesNothingAndAnotherSetsTheCard) {
  Start(2);
  Orvanta::PCIConsole::InputSrcMenu& input = Console().GetInputMenu();
  const uint32_t current = input.Current();
  const int position = input.FindItemByUserData(current) - 1;
  ASSERT_GE(position, 0);
  const size_t before = WritesOf(48);
  Choose(input, position);
  EXPECT_EQ(WritesOf(48), before) << "the current input chosen again";
  // HDMI, the first item.
  Choose(input, current == 4 ? 1 : 0);
  EXPECT_EQ(Card().Key(48)[0] & 0xFu, current == 4 ? 2u : 4u);
  EXPECT_EQ(WritesOf(48), before + 1);
}

TEST_F(PCIMenusTest, NTSCSetupAndComponentLevelsOnlyFor486i) {
  Start(2);
  Orvanta::PCIConsole::SetupPage& setup = SetupPageOf();
  Orvanta::PCIConsole::FormatMenu& format = Console().GetFormatMenu();
  Choose(format, format.FindItemByUserData(0x3400) - 1);
  Poll();
  EXPECT_EQ(format.Current(), 0x3400u);
  EXPECT_FALSE(setup.fNTSCSetup->IsEnabled());
  EXPECT_FALSE(setup.fComponentLevels->IsEnabled());
  Choose(format, format.FindItemByUserData(0x3000) - 1);
  Poll();
  EXPECT_EQ(format.Current(), 0x3000u);
  EXPECT_EQ(Card().Key(48)[0] & 0x7F00u, 0x3000u) << "486i 29.97 on the card";
  EXPECT_TRUE(setup.fNTSCSetup->IsEnabled());
  EXPECT_TRUE(setup.fComponentLevels->IsEnabled());
  // Sony Beta (4): bits 2-4 of register 516.
  Choose(*setup.fComponentLevels, 1);
  EXPECT_EQ(Card().Key(516)[0] & 0x1Cu, 4u);
}

TEST_F(PCIMenusTest, DVISetsBit2AndClearsBits0And1InOneForcedWrite) {
  Start(2);
  Orvanta::PCIConsole::HDMIOutputMenu& hdmi = *SetupPageOf().fHDMI;
  Choose(hdmi, 0);  // YCbCr first, so that DVI is a change of both fields
  const size_t before532 = WritesOf(532), before560 = WritesOf(560);
  Choose(hdmi, 2);
  EXPECT_EQ(Card().Key(532)[0] & 0xFu, 4u);
  EXPECT_EQ(WritesOf(532), before532 + 1) << "both fields in one write";
  EXPECT_EQ(WritesOf(560), before560) << "its copy is only cached";
  EXPECT_EQ(hdmi.Current(), 4u);
  EXPECT_EQ(Narrow(hdmi.GetShownText()), "DVI");
  // The same again is written again: the write is forced.
  Choose(hdmi, 2);
  EXPECT_EQ(WritesOf(532), before532 + 2);
}


TEST_F(PCIMenusTest, WhileAnotherProgramHoldsTheCardOnlyTheFormatAndItsTwinAreOffered) {
  Start(2);
  Orvanta::PCIConsole::FormatMenu& format = Console().GetFormatMenu();
  Choose(format, format.FindItemByUserData(0x2500) - 1);  // 1080psf 25
  Poll();
  ASSERT_EQ(format.Current(), 0x2500u);
  // Another client of the card takes its video engine.
  Orvanta::LibraryVideoServices services;
  Orvanta::ConsoleVideoConfigPtr other = services.GetNthService(0).CreateVideoConfig();
  unsigned long taken = 1;
  RunWhile([&] { taken = other->GetPCIConfig()->SetIsochPriority(2); });
  ASSERT_EQ(taken, 0u);
  ASSERT_NE(PCI().GetIsochPriority(), 0u);
  std::vector<std::string> offered;
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int, int, HWND) -> UINT {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      if (!(state & MF_GRAYED) && !(state & MF_SEPARATOR)) offered.push_back(Narrow(format.GetItemText(i + 1)));
    }
    return 0;
  });
  ClickAt(format, 20, 24);
  platform::ui::SetPopupMenuHandler(nullptr);
  EXPECT_EQ(offered, (std::vector<std::string>{"1080p 25", "1080psf 25"}));
  EXPECT_TRUE(format.IsRestricted());
  // The card free again: every format.
  RunWhile([&] { other->GetPCIConfig()->SetIsochPriority(0); });
  offered.clear();
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int, int, HWND) -> UINT {
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_SEPARATOR)))
        offered.push_back(Narrow(format.GetItemText(i + 1)));
    return 0;
  });
  ClickAt(format, 20, 24);
  platform::ui::SetPopupMenuHandler(nullptr);
  EXPECT_FALSE(format.IsRestricted());
  EXPECT_EQ(offered.size(), 23u);
}

class GantrelMenusTest : public PCIMenusTest {
 protected:
  GantrelMenusTest() : PCIMenusTest(kGantrel) {}
};

TEST_F(GantrelMenusTest, NinePinTimecodeInCaptureDisablesTheDestinationAndTypeMenus) {
  Start(2);
  EXPECT_EQ(Items(Console().GetInputMenu()).front(), "SDI");
  EXPECT_EQ(Items(Console().GetInputMenu()).back(), "S-Video (BNC)");
  Orvanta::PCIConsole::SetupPage& setup = SetupPageOf();
  EXPECT_EQ(Items(*setup.fCaptureClock).back(), "REF In");
  PCI().SetOperationMode(0, VideoConfig::kWriteAlways);
  Choose(*setup.fTimecodeSource, 1);  // LTC
  Poll();
  EXPECT_EQ(Card().Key(12)[0] & 0xFu, 1u);
  EXPECT_TRUE(setup.fTimecodeDest->IsEnabled());
  // The deck's timecode, chosen in the menu: on the card too.
  Choose(*setup.fTimecodeSource, 0);
  Poll();
  EXPECT_EQ(Card().Key(12)[0] & 0xFu, 0u);
  EXPECT_EQ(Narrow(setup.fTimecodeSource->GetShownText()), "Sony 9-Pin");
  EXPECT_FALSE(setup.fTimecodeDest->IsEnabled());
  EXPECT_FALSE(setup.fSDITimecodeType->IsEnabled());
  EXPECT_EQ(Narrow(setup.fTimecodeDest->GetNode().GetToolTip()), "HELP-TimecodeDestDisabled");
  EXPECT_EQ(Narrow(setup.fSDITimecodeType->GetNode().GetToolTip()), "HELP-TimecodeTypeDisabled");
  PCI().SetOperationMode(0x40000000, VideoConfig::kWriteAlways);
  Poll();
  EXPECT_TRUE(setup.fTimecodeDest->IsEnabled()) << "playback needs a destination";
  EXPECT_EQ(Narrow(setup.fTimecodeDest->GetNode().GetToolTip()), "HELP-TimecodeDest");
}


std::string ShownOffset(Orvanta::TimecodeView& view) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", view.GetField(0).GetValue(), view.GetField(1).GetValue(),
                view.GetField(2).GetValue(), view.GetField(3).GetValue());
  return text;
}

// The Playback page's timecode offset box: the editor shows the card's
// offset and writes a field typed into it; the rate menu changes only the
// rate; the drop-frame menu the numbering bit.
TEST_F(GantrelMenusTest, ThePlaybackOffsetEditorAndItsRateAndDropFrameMenusWriteTheCard) {
  Start(2);
  Console().SelectPage(32);
  auto* playback = dynamic_cast<Orvanta::PCIConsole::PlaybackPage*>(Console().GetTabs().GetPage(1));
  ASSERT_NE(playback, nullptr);
  ASSERT_NE(playback->fTimecodeOffset, nullptr);
  ASSERT_NE(playback->fOffsetRate, nullptr);
  ASSERT_NE(playback->fDropFrame, nullptr);
  Orvanta::TimecodeOffsetView& offset = *playback->fTimecodeOffset;
  Orvanta::PCIConsole::TCOffsetTypeMenu& rate = *playback->fOffsetRate;
  Orvanta::PCIConsole::DropFrameMenu& drop = *playback->fDropFrame;
  // In the box at (112, 140); a menu stands 2 above its given y.
  const Orvanta::Point page = playback->ConvertToWindow(Orvanta::Point{0, 0});
  const Orvanta::Point inPage = offset.ConvertToWindow(Orvanta::Point{0, 0});
  EXPECT_EQ(inPage.x - page.x, 112 + 15);
  EXPECT_EQ(inPage.y - page.y, 140 + 20);
  EXPECT_EQ(offset.GetFrameOrigin(), (Orvanta::Point{15, 20}));
  EXPECT_EQ(rate.GetFrameOrigin(), (Orvanta::Point{122, 17}));
  EXPECT_EQ(drop.GetFrameOrigin(), (Orvanta::Point{272, 18}));
  EXPECT_EQ(Narrow(rate.GetNode().GetToolTip()), "HELP-TCOffsetType");
  EXPECT_EQ(Narrow(drop.GetNode().GetToolTip()), "HELP-TCDropFrame");
  EXPECT_EQ(Items(rate), (std::vector<std::string>{"23.976 fps", "24 fps", "25 fps", "29.97 fps", "29.97 fps drop",
                                                   "30 fps"}));
  auto* display = dynamic_cast<Orvanta::PCITimecodeView*>(offset.GetDisplay());
  ASSERT_NE(display, nullptr) << "the PCI skin";
  // A card the library set up first: one hour at 29.97 fps, drop frame.
  EXPECT_EQ(ShownOffset(*display), "01:00:00:00");
  EXPECT_EQ(Narrow(rate.GetShownText()), "29.97 fps");
  EXPECT_EQ(Narrow(drop.GetShownText()), "Drop Frame");
  EXPECT_EQ(Card().Key(792)[0] & 0x100u, 0x100u);
  // 1, 2 typed into the minutes and Return: 01:12:00:00 on the card.
  platform::ui::testing::WindowInput input(Native());
  const Orvanta::Point minutes = display->GetField(1).ConvertToWindow(Orvanta::Point{7, 10});
  input.Click(static_cast<int>(minutes.x), static_cast<int>(minutes.y));
  input.Key(Qt::Key_1, u"1");
  input.Key(Qt::Key_2, u"2");
  input.Key(Qt::Key_Return);
  Settle();
  EXPECT_EQ(ShownOffset(*display), "01:12:00:00");
  EXPECT_EQ(Card().Key(800)[0], 0x010C0000u);
  EXPECT_EQ(Card().Key(796)[0], 3u);
  // 25 fps: the rate on the card, the time kept; the editor counts 25
  // frames now.
  const size_t valueWrites = WritesOf(800);
  Choose(rate, 2);
  EXPECT_EQ(Card().Key(796)[0], 2u);
  EXPECT_EQ(Card().Key(800)[0], 0x010C0000u);
  EXPECT_EQ(WritesOf(800), valueWrites) << "the time is not written again";
  Poll();
  EXPECT_EQ(Narrow(rate.GetShownText()), "25 fps");
  EXPECT_EQ(display->GetRateCode(), 2u);
  EXPECT_EQ(display->GetField(3).GetMaximum(), 24);
  {
    VideoConfigPtr fresh = LibraryConfigOf(2);
    ASSERT_NE(fresh.get(), nullptr);
    TCOffset read{};
    fresh->GetTCOffset(read);
    EXPECT_EQ(read.rate, 2u);
    EXPECT_EQ(read.time.minutes, 12);
  }
  // Non-drop frame: bit 8 of register 792 cleared, and marked.
  Choose(drop, 1);
  EXPECT_EQ(Card().Key(792)[0] & 0x100u, 0u);
  Poll();
  EXPECT_EQ(Narrow(drop.GetShownText()), "Non-Drop Frame");
  Choose(drop, 0);
  EXPECT_EQ(Card().Key(792)[0] & 0x100u, 0x100u);
}

// ------------------------------------------------------------ the audio page

class AudioPageTest : public PCIMenusTest {
 protected:
  explicit AudioPageTest(const char* units = kGantrel) : PCIMenusTest(units) {}
  Orvanta::AudioPage& Audio() { return *dynamic_cast<Orvanta::AudioPage*>(Console().GetTabs().GetPage(3)); }
  // The page's controls hear the configuration at its poll.
  void Poll() {
    Settle();
    Step(110);
    Step(110);
  }
  void ChooseFormatOnTheCard(uint32_t code) {
    Orvanta::PCIConsole::FormatMenu& format = Console().GetFormatMenu();
    Choose(format, format.FindItemByUserData(code) - 1);
    Poll();
    ASSERT_EQ(format.Current(), code);
    ASSERT_EQ(Card().Key(48)[0] & 0x7F00u, code);
  }
  void Banks(uint32_t first, uint32_t second) {
    PCI().SetAudioInputBank(1, first, VideoConfig::kWriteAlways);
    PCI().SetAudioInputBank(2, second, VideoConfig::kWriteAlways);
    Poll();
  }
};

TEST_F(AudioPageTest, WhatBankOneTakesIsGreyedInBankTwo) {
  Start(2);
  Console().SelectPage(64);
  ASSERT_EQ(Audio().fBankMenus.size(), 2u);
  Orvanta::AudioInputBankMenu& second = *Audio().fBankMenus[1];
  Banks(Orvanta::kInputBNCRCA, Orvanta::kInputNone);
  EXPECT_FALSE(second.IsItemEnabled(Orvanta::kInputTRS));
  EXPECT_FALSE(second.IsItemEnabled(Orvanta::kInputAES));
  EXPECT_FALSE(second.IsItemEnabled(Orvanta::kInputBNCRCA));
  EXPECT_TRUE(second.IsItemEnabled(Orvanta::kInputEmbedded));
  EXPECT_EQ(Narrow(Audio().fBankMenus[0]->GetShownText()), "BNC + RCA (short)");
  for (uint32_t embedded : {Orvanta::kInputEmbedded, Orvanta::kInputHDMI}) {
    Banks(embedded, Orvanta::kInputNone);
    EXPECT_FALSE(second.IsItemEnabled(Orvanta::kInputEmbedded)) << embedded;
    EXPECT_TRUE(second.IsItemEnabled(Orvanta::kInputBNCRCA)) << embedded;
    EXPECT_TRUE(second.IsItemEnabled(Orvanta::kInputTRS)) << embedded;
  }
  // A choice in the menu reaches the card's bank register.
  Choose(second, 0);  // TRS
  EXPECT_EQ(PCI().GetAudioInputBank(2), Orvanta::kInputTRS);
  EXPECT_EQ((Card().Key(0x2000004)[0] >> 4) & 7u, Orvanta::kInputTRS) << "bank 2 on the card";
}

TEST_F(AudioPageTest, TrimsIgnoreValuesOutOfRangeAndLinkingCopiesTheLeftTrim) {
  Start(2);
  Console().SelectPage(64);
  Banks(Orvanta::kInputTRS, Orvanta::kInputNone);
  Orvanta::TrimKnobPairView& pair = *Audio().fTrims[0];
  EXPECT_TRUE(pair.IsShown());
  EXPECT_FALSE(Audio().fTrims[4]->IsShown()) << "no BNC+RCA bank";
  PCI().SetAudioTrim(false, 0, 5, VideoConfig::kWriteAlways);
  Poll();
  EXPECT_EQ(pair.Left().GetValue(), 5);
  // -13 is below the TRS range: the knob stays. (The card's driver clamps
  // what is written to it, so the value is the library's alone.)
  PCI().SetAudioTrim(false, 0, static_cast<uint8_t>(-13), VideoConfig::kStoreOnly);
  Poll();
  EXPECT_EQ(pair.Left().GetValue(), 5);
  PCI().SetAudioTrim(false, 0, static_cast<uint8_t>(-7), VideoConfig::kWriteAlways);
  PCI().SetAudioTrim(false, 1, 3, VideoConfig::kWriteAlways);
  Poll();
  EXPECT_EQ(pair.Left().GetValue(), -7);
  EXPECT_EQ(pair.Right().GetValue(), 3);
  ClickAt(pair.Pair(), 3, 3);
  EXPECT_TRUE(pair.Pair().IsLinked());
  EXPECT_EQ(static_cast<int8_t>(PCI().GetAudioTrim(false, 0)), -7);
  EXPECT_EQ(static_cast<int8_t>(PCI().GetAudioTrim(false, 1)), -7) << "the right channel takes the left trim";
  EXPECT_TRUE(PCI().GetStereoLink(false, 0));
  EXPECT_EQ(Card().Key(808)[0] & 1u, 1u) << "the link of the first pair on the card";
  EXPECT_EQ(pair.Right().GetValue(), -7);
  EXPECT_EQ(Card().Key(0x2000003)[0] & 0xFFFFu, 0xF9F9u) << "both trims on the card";
  // Texts: the minus sign, rounding half away from zero, no sign for 0.
  EXPECT_EQ(pair.Left().FormatValue(-0.5f).Units(), u"\u22121");
  EXPECT_EQ(Narrow(pair.Left().FormatValue(0.4f)), "0");
  EXPECT_EQ(Narrow(pair.Left().FormatValue(3.5f)), "+4");
  // Neither bank on TRS or BNC+RCA: no trims at all.
  Banks(Orvanta::kInputAES, Orvanta::kInputNone);
  for (auto* trim : Audio().fTrims) EXPECT_FALSE(trim->IsShown());
  EXPECT_FALSE(Audio().fTrimBackground->IsShown());
  // Bank 2 takes BNC+RCA only beside embedded audio in bank 1.
  Banks(Orvanta::kInputEmbedded, Orvanta::kInputBNCRCA);
  EXPECT_EQ(PCI().GetAudioInputBank(2), Orvanta::kInputBNCRCA);
  EXPECT_TRUE(Audio().fTrims[4]->IsShown());
  EXPECT_TRUE(Audio().fTrimBackground->IsShown());
}

// The card's rate set through its audio object: at 96000 Hz the SDI
// output cannot carry the audio and its selector is disabled, with the
// "-Disabled" help and no button tips; the HDMI output shows the stereo
// captions only for standard definition at 88200 Hz and above.
TEST_F(AudioPageTest, TheRateDisablesTheSDIOutputAndGivesSDHDMIItsStereoCaptions) {
  Start(2);
  Console().SelectPage(64);
  ASSERT_EQ(Audio().fOutputs.size(), 4u);
  Orvanta::AudioOutputBankControl& hdmi = *Audio().fOutputs[2];
  Orvanta::AudioOutputBankControl& sdi = *Audio().fOutputs[3];
  auto rate = [&](uint32_t hz) {
    RunWhile([&] { PCI().SetAudioSampleRate(hz); });
    Poll();
    Poll();
  };
  auto buttonTips = [](Orvanta::OutputBankSelectorView& selector) {
    std::vector<std::string> tips;
    for (int i = 0; i < 3; ++i) tips.push_back(Narrow(selector.GetButton(i).GetNode().GetToolTip()));
    return tips;
  };
  ASSERT_EQ(PCI().GetAudioSampleRate(), 48000u);
  EXPECT_TRUE(sdi.IsEnabled());
  EXPECT_EQ(Narrow(sdi.GetNode().GetToolTip()), "HELP-Output-SDI");
  EXPECT_FALSE(buttonTips(sdi)[0].empty());
  rate(96000);
  EXPECT_EQ((Card().Key(0x2000001)[0] >> 8) & 3u, 3u) << "96000 Hz on the card";
  EXPECT_EQ(PCI().GetAudioSampleRate(), 96000u);
  EXPECT_FALSE(sdi.IsEnabled());
  EXPECT_EQ(Narrow(sdi.GetNode().GetToolTip()), "HELP-Output-SDI-Disabled");
  EXPECT_EQ(buttonTips(sdi), (std::vector<std::string>{"", "", ""})) << "a disabled selector has no tips";
  EXPECT_TRUE(hdmi.IsEnabled());
  // 1080 lines at 88200 Hz: HDMI keeps its plain captions.
  ChooseFormatOnTheCard(0x3400);
  rate(88200);
  EXPECT_EQ(PCI().GetAudioSampleRate(), 88200u);
  EXPECT_FALSE(sdi.IsEnabled());
  EXPECT_FALSE(hdmi.IsStereo());
  EXPECT_EQ(Narrow(hdmi.GetButton(0).GetCaption()), "1");
  // Standard definition at 88200 Hz: the stereo captions and tips.
  ChooseFormatOnTheCard(0x3000);
  EXPECT_TRUE(hdmi.IsStereo());
  EXPECT_EQ(Narrow(hdmi.GetButton(0).GetCaption()), "S1");
  EXPECT_EQ(Narrow(hdmi.GetButton(1).GetCaption()), "S2");
  EXPECT_NE(buttonTips(hdmi)[0].find("-Stereo"), std::string::npos);
  // Back at 48000 Hz: SDI enabled again, HDMI plain.
  rate(48000);
  EXPECT_EQ((Card().Key(0x2000001)[0] >> 8) & 3u, 1u);
  EXPECT_TRUE(sdi.IsEnabled());
  EXPECT_EQ(Narrow(sdi.GetNode().GetToolTip()), "HELP-Output-SDI");
  EXPECT_FALSE(buttonTips(sdi)[0].empty());
  EXPECT_FALSE(hdmi.IsStereo());
}

TEST_F(AudioPageTest, AnOutputSelectorReleasedOutsideKeepsItsBank) {
  Start(2);
  Console().SelectPage(64);
  Orvanta::AudioOutputBankControl& analog = *Audio().fOutputs[0];
  ClickAt(analog.GetButton(1), 5, 5);
  EXPECT_EQ(PCI().GetAudioFieldBits(8), 2u) << "bank 2 to the analog outputs";
  EXPECT_EQ((Card().Key(0x2000004)[0] >> 8) & 3u, 2u) << "on the card";
  platform::ui::testing::WindowInput input(Native());
  const Orvanta::Point off = analog.GetButton(2).ConvertToWindow(Orvanta::Point{5, 5});
  input.Press(static_cast<int>(off.x), static_cast<int>(off.y));
  EXPECT_TRUE(analog.GetButton(2).IsSelected());
  input.MoveBy(0, 200);
  input.Release();
  Settle();
  EXPECT_EQ(analog.GetSelection(), 2u);
  EXPECT_TRUE(analog.GetButton(1).IsSelected());
  EXPECT_EQ(PCI().GetAudioFieldBits(8), 2u);
}

// ------------------------------------------------------------ the preview page

class PCIPreviewPageTest : public PCIMenusTest {
 protected:
  ~PCIPreviewPageTest() override {
    if (fApp) WhileTheClockRuns([] {
        for (Orvanta::PreviewView* view : Orvanta::PCIConsole::PreviewView::AllPreviews()) view->SetPreviewActive(false);
      });
  }
  // Stopping a capture waits two frame periods of the card on the UI
  // thread, as the console does on a machine whose clock runs by itself:
  // here the clock moves on a thread of its own meanwhile, each step once
  // the card has worked up to the clock and the machine's threads are idle.
  template <typename F>
  void WhileTheClockRuns(F work) {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        // The card's own work up to now first: a clock that runs ahead of
        // the card's thread times its commands out and loses the card.
        fBuses->SettlePciWork();
        platform::wdm::SettleKernel(true, 20);
        if (!done) platform::Clock::AdvanceMs(1);
      }
    });
    work();
    done = true;
    clock.join();
    Settle();
  }
  void Show(int tab) {
    WhileTheClockRuns([&] {
      platform::ui::testing::WindowInput input(Native());
      const Orvanta::Point at = Tab(tab).ConvertToWindow(Orvanta::Point{20, 10});
      input.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    });
  }
  Orvanta::PCIConsole::Screen& Screen() {
    return dynamic_cast<Orvanta::PCIConsole::PreviewPage*>(Console().GetTabs().GetPage(2))->GetScreen();
  }
  Orvanta::PCIConsole::PreviewView& Preview() { return Screen().GetPreview(); }
  // Steps of 1 ms until the condition holds; the milliseconds it took (-1
  // when it did not within the limit).
  template <typename F>
  int MsUntil(F condition, int limit = 1000) {
    for (int ms = 0; ms <= limit; ++ms) {
      if (condition()) return ms;
      Settle();
      Step(1);
    }
    return -1;
  }
  void ChooseFormat(uint32_t code) {
    Orvanta::PCIConsole::FormatMenu& format = Console().GetFormatMenu();
    WhileTheClockRuns([&] { Choose(format, format.FindItemByUserData(code) - 1); });
    Poll();
    ASSERT_EQ(format.Current(), code);
  }
  void ChooseInput(uint32_t input) {
    Orvanta::PCIConsole::InputSrcMenu& menu = Console().GetInputMenu();
    WhileTheClockRuns([&] { Choose(menu, menu.FindItemByUserData(input) - 1); });
    ASSERT_EQ(menu.Current(), input);
  }
};

TEST_F(PCIPreviewPageTest, TheCaptureRunsOnlyWhileThePreviewTabShowsAndRestartsWithinATick) {
  Start(2);
  EXPECT_FALSE(Preview().IsPreviewRunning()) << "the console opens on Setup";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Show(2);
    ASSERT_TRUE(Preview().IsPreviewRunning());
    const int ms = MsUntil([&] { return Preview().IsCapturing(); });
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 33) << "at the first tick";
    Show(3);
    EXPECT_FALSE(Preview().IsPreviewRunning()) << "the Audio tab stops it";
    Run(200);
    EXPECT_FALSE(Preview().IsPreviewRunning());
  }
}

// A view of the process whose format the card does not run stays stopped
// when an input change ends; the page's own view restarts.
TEST_F(PCIPreviewPageTest, AnInputChangeRestartsOnlyThePreviewsWhoseFormatIsCurrent) {
  Start(2);
  ChooseFormat(0x3000);
  Show(2);
  ASSERT_GE(MsUntil([&] { return Preview().IsCapturing(); }), 0);
  const VideoConfigPtr config(&PCI());
  Orvanta::PCIConsole::PreviewView stale(config);
  Screen().AddSubView(stale, 0, 0);
  stale.SetFrameSize(40, 30);
  stale.SetFormat(VideoFormat(config, 0x32767579, 0x08));  // a 720p preview
  stale.SetVisible(true);
  ASSERT_TRUE(stale.IsPreviewRunning());
  const VideoFormat sd = Orvanta::PCIConsole::PreviewFormatFor(config);
  EXPECT_EQ(Preview().GetFormat(), sd);
  ChooseInput(Console().GetInputMenu().Current() == 0 ? 1 : 0);
  EXPECT_TRUE(Preview().IsPreviewRunning()) << "its format did not change";
  EXPECT_FALSE(stale.IsPreviewRunning());
}

// The input already chosen, chosen again: nothing is written and the
// running capture goes on (it is not stopped and started again).
TEST_F(PCIPreviewPageTest, ChoosingTheCurrentInputKeepsThePreviewCapturing) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(4);
  Show(2);
  ASSERT_GE(MsUntil([&] { return Preview().HasPicture(); }, 2000), 0);
  ASSERT_GE(MsUntil([&] { return Preview().GetFramesDrawn() >= 2; }, 2000), 0);
  const unsigned long drawn = Preview().GetFramesDrawn();
  const size_t writes = WritesOf(48);
  ChooseInput(4);
  EXPECT_EQ(WritesOf(48), writes);
  EXPECT_GE(Preview().GetFramesDrawn(), drawn) << "a restarted preview counts from 0";
  EXPECT_TRUE(Preview().IsCapturing()) << "no restart pending";
  EXPECT_TRUE(Preview().HasPicture()) << "the picture stays";
}

TEST_F(PCIPreviewPageTest, AnotherProgramAtPriorityTwoRemovesThePreviewAndPriorityZeroBringsItBack) {
  Start(2);
  Show(2);
  ASSERT_GE(MsUntil([&] { return Preview().IsCapturing(); }), 0);
  // The preview lets go of the card (disabled, so that the card's freedom
  // does not start it again at once) and the other program takes it.
  Orvanta::LibraryVideoServices services;
  Orvanta::ConsoleVideoConfigPtr other = services.GetNthService(0).CreateVideoConfig();
  Preview().SetEnabled(false);
  WhileTheClockRuns([&] { Preview().SetPreviewActive(false); });
  Poll();
  unsigned long taken = 1;
  RunWhile([&] { taken = other->GetPCIConfig()->SetIsochPriority(2); });
  ASSERT_EQ(taken, 0u);
  Preview().SetEnabled(true);
  Preview().SetPreviewActive(true);
  ASSERT_TRUE(Preview().IsPreviewRunning());
  Poll();
  EXPECT_GE(PCI().GetIsochPriority(), 2u);
  EXPECT_FALSE(Preview().IsPreviewRunning()) << "the other program's priority took it away";
  RunWhile([&] { other->GetPCIConfig()->SetIsochPriority(0); });
  Poll();
  EXPECT_TRUE(Preview().IsPreviewRunning());
  EXPECT_GE(MsUntil([&] { return Preview().IsCapturing(); }), 0);
}

TEST_F(PCIPreviewPageTest, HDFillsTheScreenWithoutKnobsAndSDIsCentredWithKnobsForTheAnalogInputs) {
  struct Case {
    const char* name;
    uint32_t format, input;
    Orvanta::Rect preview;
    bool group, knobs;
  };
  const Case cases[] = {
      {"1080i, HDMI", 0x3400, 4, {0, 0, 700, 394}, false, false},
      {"720p, composite", 0x6200, 0, {0, 0, 700, 394}, false, false},
      {"486i, composite", 0x3000, 0, {104, 13, 492, 369}, true, true},
      {"486i, S-Video rear", 0x3000, 7, {104, 13, 492, 369}, true, true},
      {"486i, component", 0x3000, 2, {104, 13, 492, 369}, true, false},
      {"576i, HDMI", 0x2100, 4, {104, 13, 492, 369}, true, false},
  };
  Start(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(3);
    ChooseFormat(c.format);
    if (Console().GetInputMenu().Current() != c.input) ChooseInput(c.input);
    Poll();
    Show(2);
    Orvanta::PCIConsole::PreviewView& preview = Preview();
    EXPECT_EQ(preview.GetFrameOrigin().x, c.preview.x);
    EXPECT_EQ(preview.GetFrameOrigin().y, c.preview.y);
    EXPECT_EQ(preview.GetFrameSize().width, c.preview.width);
    EXPECT_EQ(preview.GetFrameSize().height, c.preview.height);
    EXPECT_TRUE(preview.IsPreviewRunning());
    Orvanta::PCIConsole::SDPictureControls& knobs = Screen().GetKnobs();
    EXPECT_EQ(knobs.IsShown(), c.group);
    for (auto* knob : {knobs.fBrightness, knobs.fContrast, knobs.fHue}) EXPECT_EQ(knob->IsShown(), c.knobs);
  }
}

// A picture knob turned writes its value of 0 to 255 to the card, and a
// value the card reports turns the knob.
TEST_F(PCIPreviewPageTest, APictureKnobWritesItsValueAndFollowsTheCard) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(0);
  Show(2);
  Orvanta::PCIConsole::SDPictureControls& knobs = Screen().GetKnobs();
  knobs.fContrast->GetKnob().ValueChanged(0.5f);
  Poll();
  EXPECT_EQ(PCI().GetSDContrast(), 127u);
  PCI().SetSDBrightness(51, VideoConfig::kWriteAlways);
  Poll();
  EXPECT_FLOAT_EQ(knobs.fBrightness->GetKnob().GetValue(), 0.2f);
}

// The colour-correction panel dragged by a press inside it stays on the
// screen and, with the knobs showing for an analog input, left of them.
TEST_F(PCIPreviewPageTest, TheColourCorrectionPanelIsKeptOffTheKnobsAndOnTheScreen) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(0);
  Show(2);
  Orvanta::PCIConsole::Screen& screen = Screen();
  Orvanta::PCIConsole::ASCCDLControl& panel = screen.GetColourCorrection();
  panel.SetVisible(true);
  ASSERT_TRUE(panel.IsShown());
  ASSERT_TRUE(screen.GetKnobs().IsShown());
  const Orvanta::Size size = panel.GetFrameSize();
  const Orvanta::Point start = panel.GetFrameOrigin();
  screen.MouseDown(Orvanta::Point{start.x + 10, start.y + 10}, 0, false);
  ASSERT_TRUE(screen.IsDragging());
  struct Case {
    float x, y, wantX, wantY;
  };
  const Case cases[] = {
      {start.x + 30, start.y - 20, start.x + 20, start.y - 30},  // free
      {900, 900, 605 - size.width, 394 - size.height},       // under the knobs, off the bottom
      {-50, -50, 0, 0},                                     // off the top left
  };
  for (const Case& c : cases) {
    screen.MouseDragged(Orvanta::Point{c.x, c.y}, 0);
    EXPECT_EQ(panel.GetFrameOrigin().x, c.wantX) << c.x;
    EXPECT_EQ(panel.GetFrameOrigin().y, c.wantY) << c.y;
  }
  screen.MouseUp(0);
  EXPECT_FALSE(screen.IsDragging());
  screen.MouseDragged(Orvanta::Point{300, 100}, 0);
  EXPECT_EQ(panel.GetFrameOrigin().x, 0) << "released, it stays";
  // Without knobs (HDMI) the whole width is the panel's; a press outside it
  // drags nothing.
  Show(3);
  ChooseInput(4);
  Show(2);
  screen.MouseDown(Orvanta::Point{size.width + 5, 1}, 0, false);
  EXPECT_FALSE(screen.IsDragging());
  screen.MouseDown(Orvanta::Point{1, 1}, 0, false);
  screen.MouseDragged(Orvanta::Point{900, 1}, 0);
  EXPECT_EQ(panel.GetFrameOrigin().x, 700 - size.width);
  screen.MouseUp(0);
}

// The pointer in the window: over the picture the colour-correction panel
// fades in; over the knobs, beside the picture, it fades out; back over
// the picture it comes again, and leaving the screen for the tab row fades
// it out once more.
TEST_F(PCIPreviewPageTest, TheColourCorrectionPanelFadesInOverThePictureAndOutWhenThePointerLeavesIt) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(0);
  Show(2);
  Orvanta::PCIConsole::Screen& screen = Screen();
  Orvanta::PCIConsole::ASCCDLControl& panel = screen.GetColourCorrection();
  ASSERT_EQ(panel.GetFadeState(), PopupWindowFader::kHidden);
  ASSERT_FALSE(panel.IsShown());
  platform::ui::testing::WindowInput input(Native());
  auto moveTo = [&](float x, float y) {
    const Orvanta::Point at = screen.ConvertToWindow(Orvanta::Point{x, y});
    input.MoveTo(static_cast<int>(at.x), static_cast<int>(at.y));
    Settle();
  };
  moveTo(300, 100);  // the picture, above the panel
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kFadingIn);
  EXPECT_TRUE(panel.IsShown());
  Run(110);
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kShown);
  moveTo(305, 120);  // still over it: nothing changes
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kShown);
  moveTo(650, 200);  // the knobs
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kFadingOut);
  Run(600);
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kHidden);
  EXPECT_FALSE(panel.IsShown());
  moveTo(300, 100);
  Run(110);
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kShown);
  const Orvanta::Point above = screen.ConvertToWindow(Orvanta::Point{300, -5});
  ASSERT_GE(above.y, 0) << "the tab row above the screen";
  moveTo(300, -5);
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kFadingOut);
  Run(600);
  EXPECT_EQ(panel.GetFadeState(), PopupWindowFader::kHidden);
}

// The picture stays while frames come; when the card loses its lock no
// frame is copied, and after more than four ticks (of 31.25 ms) without
// one the placeholder comes back.
TEST_F(PCIPreviewPageTest, ThePlaceholderReturnsAfterMoreThanFourTicksWithoutAFrame) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(4);
  Show(2);
  ASSERT_GE(MsUntil([&] { return Preview().HasPicture(); }, 2000), 0);
  EXPECT_GE(MsUntil([&] { return Preview().GetFramesDrawn() >= 2; }, 2000), 0);
  MsUntil([] { return false; }, 200);
  EXPECT_TRUE(Preview().HasPicture()) << "frames keep coming";
  // The lock is lost just after a frame was copied (and drawn): the four
  // ticks after it keep the picture, the fifth clears it (a frame the
  // machine's load delays only puts that off).
  const unsigned long drawn = Preview().GetFramesDrawn();
  ASSERT_GE(MsUntil([&] { return Preview().GetFramesDrawn() > drawn; }, 500), 0);
  Card().SetInputFlags(false, false);
  const int ms = MsUntil([&] { return !Preview().HasPicture(); }, 2000);
  EXPECT_GE(ms, 4 * 31 - 10) << "four ticks without a frame keep the picture";
  EXPECT_LE(ms, 400);
  EXPECT_TRUE(Preview().IsPreviewRunning()) << "only the picture goes";
}

// The preview in the real window: the card captures a smooth picture that
// ffmpeg made (486 lines of 8-bit 4:2:2, the SD preview's '2vuy') from its
// component input (HDMI and the other 480-line inputs fill only 480 of
// the 486 lines), and the preview's rectangle (492 x 369) matches that
// frame as ffmpeg scales one field of it to the rectangle.
TEST_F(PCIPreviewPageTest, ThePreviewRectangleShowsTheCardsFrameAsFfmpegScalesIt) {
  fwtools::ScratchFolder folder;
  constexpr int kW = 720, kH = 486, kPreviewW = 492, kPreviewH = 369;
  const std::string source = (folder / "source.uyvy").string();
  std::string output;
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=size=720x486,format=yuv444p,"
                           "geq=lum='110+60*sin(X/70)*cos(Y/45)':cb='128+60*sin(Y/60)':cr='128+55*cos(X/80)'\" "
                           "-frames:v 1 -pix_fmt uyvy422 -f rawvideo '" + source + "'",
                           &output))
      << output;
  ASSERT_EQ(fwtools::ReadFile(source).size(), size_t{kW} * kH * 2);
  Card().SetCaptureSource(hardware::PciVideoCard::Source::kFile, source);
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(2);
  Show(2);
  ASSERT_EQ(Preview().GetFrameSize().width, kPreviewW);
  ASSERT_GE(MsUntil([&] { return Preview().GetFramesDrawn() >= 3; }, 5000), 0);
  Orvanta::PCIConsole::ASCCDLControl& panel = Screen().GetColourCorrection();
  ASSERT_FALSE(panel.IsShown()) << "nothing over the picture";
  const platform::ui::testing::WindowPixels shot = platform::ui::testing::WindowPixels::Capture(Native(), "pci-preview");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point at = Preview().ConvertToWindow(Orvanta::Point{0, 0});
  // The preview draws the first field, which in the 525-line raster
  // carries the odd picture lines: ffmpeg's bottom field.
  const std::string reference = (folder / "reference.bgra").string();
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s 720x486 -i '" + source +
                           "' -vf field=bottom,scale=" + std::to_string(kPreviewW) + ":" + std::to_string(kPreviewH) +
                           ":flags=bilinear -pix_fmt bgra -f rawvideo '" + reference + "'",
                           &output))
      << output;
  const std::vector<uint8_t> want = fwtools::ReadFile(reference);
  ASSERT_EQ(want.size(), size_t{kPreviewW} * kPreviewH * 4);
  // The outline the preview draws round its picture is left out.
  double squared = 0;
  int samples = 0;
  for (int y = 1; y < kPreviewH - 1; ++y)
    for (int x = 1; x < kPreviewW - 1; ++x) {
      const uint32_t got = shot.At(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
      const uint8_t* ref = &want[(static_cast<size_t>(y) * kPreviewW + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>((got >> (8 * c)) & 0xFF) - ref[c];
        squared += d * d;
        ++samples;
      }
    }
  const double mse = squared / samples;
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 40.0) << "mean squared error " << mse;
}

// A knob turned in the window and a knob's value set in code both reach
// the card's picture register 544 (hue bits 0-7, brightness 8-15,
// contrast 16-23).
TEST_F(PCIPreviewPageTest, APictureKnobsValueReachesCardKey544) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(0);
  Show(2);
  Orvanta::PCIConsole::SDPictureControls& knobs = Screen().GetKnobs();
  knobs.fContrast->GetKnob().ValueChanged(0.5f);
  Poll();
  EXPECT_EQ((Card().Key(544)[0] >> 16) & 0xFFu, 127u);
  knobs.fHue->GetKnob().ValueChanged(1.0f);
  Poll();
  EXPECT_EQ(Card().Key(544)[0] & 0xFFu, 255u);
  EXPECT_EQ((Card().Key(544)[0] >> 16) & 0xFFu, 127u) << "the contrast kept";
  // The brightness knob dragged up in the window.
  const uint32_t before = (Card().Key(544)[0] >> 8) & 0xFFu;
  Orvanta::PCIKnobView& brightness = knobs.fBrightness->GetKnob();
  const Orvanta::Size size = brightness.GetFrameSize();
  const Orvanta::Point at = brightness.ConvertToWindow(Orvanta::Point{size.width / 2, size.height / 2});
  platform::ui::testing::WindowInput input(Native());
  input.Drag(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.x), static_cast<int>(at.y) - 40, 8);
  Poll();
  const uint32_t after = (Card().Key(544)[0] >> 8) & 0xFFu;
  EXPECT_GT(after, before) << "up turns it up";
  EXPECT_EQ(after, PCI().GetSDBrightness());
  EXPECT_EQ(static_cast<uint32_t>(brightness.GetValue() * 255), after);
}

// A format chosen while the preview captures is set on the card, and the
// preview comes back in the new format.
TEST_F(PCIPreviewPageTest, AFormatChosenWhileThePreviewCapturesTakesOnTheCard) {
  Start(2);
  ChooseFormat(0x3000);
  ChooseInput(4);
  Show(2);
  ASSERT_GE(MsUntil([&] { return Preview().IsCapturing(); }), 0);
  ASSERT_EQ(Card().Key(48)[0] & 0x7F00u, 0x3000u);
  // The console's own preview holds the engine: every format is offered.
  Poll();
  EXPECT_TRUE(PCI().HoldsVideoEngine());
  EXPECT_EQ(Narrow(Console().GetMessagePanel().GetText()), "Previewing");
  ChooseFormat(0x3400);
  EXPECT_FALSE(Console().GetFormatMenu().IsRestricted());
  EXPECT_EQ(Card().Key(48)[0] & 0x7F00u, 0x3400u) << "1080i 29.97 on the card";
  const VideoConfigPtr config(&PCI());
  EXPECT_EQ(Preview().GetFormat(), Orvanta::PCIConsole::PreviewFormatFor(config));
  EXPECT_EQ(Preview().GetFrameSize().width, 700);
  EXPECT_TRUE(Preview().IsPreviewRunning());
  EXPECT_GE(MsUntil([&] { return Preview().IsCapturing(); }), 0);
  Poll();
  EXPECT_EQ(Card().Key(48)[0] & 0x7F00u, 0x3400u) << "the restarted preview keeps it";
}

// ------------------------------------------------------------ firmware

// The library's updater of a Sarvex in its updater loop, on the console's
// booted machine: an image that differs from the flash in one external
// page is written and the update ends done, with the flash holding it.
class PCIFirmwareOnTheMachineTest : public ConsoleMachineTest {
 protected:
  PCIFirmwareOnTheMachineTest()
      : ConsoleMachineTest("pcie Sarvex product=pcivideo model=1 firmware=update unique=0x5A56000000000001\n") {}
};

TEST_F(PCIFirmwareOnTheMachineTest, TheLibrarysUpdaterWritesTheCardsFlashAndEndsDone) {
  using hardware::CardFlash;
  using hardware::FirmwareImageFile;
  constexpr uint32_t kPage = CardFlash::kExternalPageBytes;
  FirmwareImageFile image;
  image.version = 0x00020007;
  image.year = 26;
  image.month = 12;
  image.day = 3;
  image.sections.push_back({5, false, 0, FirmwareImageFile::Pattern(50, 64)});
  image.sections.push_back({1, false, 1000, FirmwareImageFile::Pattern(10, 3000)});
  image.sections.push_back({2, true, 100, FirmwareImageFile::Pattern(20, 40 * kPage)});
  image.sections.push_back({7, true, 1500, FirmwareImageFile::Pattern(70, 1 * kPage)});
  Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
  resources.Initialize(UString(u"Video\\Adobe Support"));
  resources.SetLanguage(Orvanta::LanguageCode());
  const std::u16string folder = resources.GetResourcesFolder().GetPath().c_str();
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::vector<uint8_t> bytes = image.Bytes();
  ASSERT_TRUE(platform::WriteFileAtomically(platform::HostPath(folder + u"\\Sarvex_FullImageRun.bin"),
                                            std::string(bytes.begin(), bytes.end())));
  image.Burn(Card().Flash());
  Card().Flash().External()[(100 + 7) * kPage + 1] ^= 1;
  CompleteVideoServiceFactory factory;
  ASSERT_EQ(factory.GetNumServices(), 1u);
  ASSERT_TRUE(factory.GetNthService(0).InFirmwareUpdateMode());
  std::unique_ptr<FirmwareUpdater> updater = factory.GetNthService(0).CreateFirmwareUpdater();
  ASSERT_NE(updater, nullptr);
  RunWhile([&] { updater->Update(); });
  EXPECT_EQ(updater->GetState(), PCIFirmwareUpdater::kDone);
  EXPECT_GT(Card().Flash().CrcCommands(), 0u);
  const std::vector<uint8_t>& external = Card().Flash().External();
  EXPECT_TRUE(std::equal(image.sections[2].data.begin(), image.sections[2].data.end(),
                         external.begin() + static_cast<std::ptrdiff_t>(100 * kPage)))
      << "the flash holds the image";
  updater.reset();
}

}  // namespace
}  // namespace videoconsole_test

namespace videoconsole_test {
namespace {

// The PCI console's previews are a list of their own: a change of the
// FireWire console's format (which pauses the FireWire previews) leaves
// the card's capture running, and the card's own pause stops it.
TEST_F(PCIPreviewPageTest, TheFireWirePreviewsPauseWithoutStoppingThePCIPreview) {
  Start(2);
  ChooseFormat(0x3000);
  Show(2);
  ASSERT_GE(MsUntil([&] { return Preview().IsCapturing(); }), 0);
  const auto& pci = Orvanta::PCIConsole::PreviewView::AllPreviews();
  const auto& fireWire = Orvanta::PreviewView::AllPreviews();
  EXPECT_NE(std::find(pci.begin(), pci.end(), &Preview()), pci.end());
  EXPECT_EQ(std::find(fireWire.begin(), fireWire.end(), &Preview()), fireWire.end());
  WhileTheClockRuns([&] {
    Orvanta::PreviewView::WithPreviewDisabled fireWireFormatChange;
    EXPECT_TRUE(Preview().IsCapturing()) << "not stopped";
  });
  EXPECT_TRUE(Preview().IsCapturing()) << "not started again either";
  WhileTheClockRuns([&] {
    Orvanta::PCIConsole::PreviewView::WithPreviewDisabled cardFormatChange;
    EXPECT_FALSE(Preview().IsPreviewRunning());
  });
  EXPECT_TRUE(Preview().IsPreviewRunning()) << "its format is still the card's";
}

}  // namespace
}  // namespace videoconsole_test
