// The legacy console's LCD on the manual clock, its clients' fly-over
// entries, the PCI card's fader lines, the scope channel selector (with
// the simulated stream driver for real sources), the talkback panel and
// the talkback output dialog.
#include <gtest/gtest.h>

#include <memory>

#include "framework/app/ChainOfCommand.h"
#include "framework/ui/SubView.h"
#include "framework/app/CommandRecord.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/RequestHandler.h"
#include "framework/items/LocalizedString.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/console/LegacyScopeSelect.h"
#include "mixer/console/PennaplexSetup.h"
#include "mixer/console/TalkbackDialog.h"
#include "mixer/console/TalkbackUILegacy.h"
#include "mixer/console/tests/legacy/LegacyTestSupport.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/stream/tests/StreamTestSupport.h"
#include "mixer/pages/talkback/TalkbackButtons.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using legacy_test::LaidOut;
using legacy_test::LegacyTestDevice;
using legacy_test::SetFromHardware;
using legacy_test::U;
using Orvanta::testing::AdvanceAndPump;

class LegacyPanelsTest : public console_test::ConsoleTest {
 protected:
  // The host reads the stream drivers once per process, before the first
  // listener.
  static void SetUpTestSuite() { ASSERT_TRUE(stream_test::InstallDrivers()); }
  LegacyTestDevice& D() { return fLaid.fDevice; }
  platform::testing::ScopedManualClock fClock;
  LaidOut fLaid;
  // The LCD of panels on the bench: it outlives them (the bench's views go
  // first), as the console window's LCD outlives the panels that show on it.
  LCDLegacy fBenchLCD;
  ConsoleBench fBench{&fLaid.fDevice, 320, 300};
};

// ------------------------------------------------------------ the LCD

TEST_F(LegacyPanelsTest, PendingLinesShowHalfASecondAfterTheLastRestart) {
  LCDLegacy lcd;
  LCDClient client(&lcd);
  client.SetTitle(UString(u"In 1"), UString(u"Mic"));
  client.SetFlyoverEntry(0, 0, 40, 40, 2, 45, 40, 0);    // a trim
  client.SetFlyoverEntry(50, 0, 40, 40, 13, 45, 39, 43);  // a solo

  client.Hover(false, Orvanta::Point{10, 10});
  AdvanceAndPump(300);
  // Moving within the trim restarts nothing.
  client.Hover(false, Orvanta::Point{20, 30});
  AdvanceAndPump(199);
  EXPECT_FALSE(lcd.IsShowing());
  AdvanceAndPump(1);
  EXPECT_EQ(U(lcd.Line(0)), u"In 1");
  EXPECT_EQ(U(lcd.Line(1)), u"Mic");
  EXPECT_EQ(U(lcd.Line(4)), U(Orvanta::GetLocalizedString("LCDTrim")));
  EXPECT_EQ(U(lcd.Line(5)), U(Orvanta::GetLocalizedString("LCDWithCmd")));

  // Another control restarts the wait: the solo's help shows 0.5 s after it.
  client.Hover(false, Orvanta::Point{60, 10});
  AdvanceAndPump(300);
  EXPECT_EQ(U(lcd.Line(4)), U(Orvanta::GetLocalizedString("LCDTrim")));
  AdvanceAndPump(200);
  EXPECT_EQ(U(lcd.Line(4)), U(Orvanta::GetLocalizedString("LCDSolo")));

  // Leaving clears everything half a second later.
  client.Hover(true, Orvanta::Point{200, 200});
  EXPECT_EQ(lcd.CurrentClient(), nullptr);
  AdvanceAndPump(499);
  EXPECT_TRUE(lcd.IsShowing());
  AdvanceAndPump(1);
  EXPECT_FALSE(lcd.IsShowing());
}

TEST_F(LegacyPanelsTest, EqualRectanglesUpdateTheFirstAndOverlapsGoToTheFirstRegistered) {
  LCDLegacy lcd;
  LCDClient client(&lcd);
  client.SetFlyoverEntry(10, 10, 20, 20, 1, 0, 0, 0);
  client.SetFlyoverEntry(20, 20, 20, 20, 2, 0, 0, 0);
  // A negative size names the same rectangle once normalised.
  client.SetFlyoverEntry(30, 30, -20, -20, 3, 4, 0, 0);
  ASSERT_EQ(client.EntryCount(), 2u);
  EXPECT_EQ(client.Entry(0).help[0], 3);
  EXPECT_EQ(client.Entry(0).help[1], 4);
  EXPECT_EQ(client.FindEntryAt(25, 25), &client.Entry(0));
  EXPECT_EQ(client.FindEntryAt(35, 35), &client.Entry(1));
  EXPECT_EQ(client.FindEntryAt(30, 30), &client.Entry(0)) << "edges included";
  EXPECT_EQ(client.FindEntryAt(41, 41), nullptr);
}

TEST_F(LegacyPanelsTest, HelpIndexesOutsideTheTableAreIgnoredWhole) {
  LCDLegacy lcd;
  LCDClient client(&lcd);
  client.SetFlyoverEntry(0, 0, 10, 10, 2, 0, 0, 0);
  client.Hover(false, Orvanta::Point{5, 5});
  for (int32_t bad : {-1, -46, 46, INT32_MIN}) {
    SCOPED_TRACE(bad);
    lcd.ShowHelp(bad, 1, 1, 1);
    lcd.ShowHelp(1, 1, 1, bad);
  }
  AdvanceAndPump(500);
  EXPECT_EQ(U(lcd.Line(4)), U(Orvanta::GetLocalizedString("LCDTrim")));
  EXPECT_EQ(U(lcd.Line(5)), u"");
}

TEST_F(LegacyPanelsTest, ThePCILCDCountsTheFadersInUseAndTurnsRedWhenOverbooked) {
  auto& lcd = fBench.Add(std::make_unique<LCDLegacyPCI>(), 10, 10);
  SetFromHardware(D().GetDeviceValue(13), 10);
  SetFromHardware(D().GetDeviceValue(14), 8);
  SetFromHardware(D().GetDeviceValue(15), 24);
  lcd.SetDevice(&D());
  fBench.Show();
  UString a, b, c;
  bool over = true;
  lcd.FaderLines(&a, &b, &c, &over);
  const UString space(u" ");
  EXPECT_EQ(U(a), U(UString(u"18") + space + Orvanta::GetLocalizedString("outOf") + space + UString(u"24") + space +
                    Orvanta::GetLocalizedString("fadersInUse")));
  EXPECT_EQ(U(b), U(Orvanta::GetLocalizedString("SequencerUsing") + UString(u" 10 ") +
                    Orvanta::GetLocalizedString("faders")));
  EXPECT_FALSE(over);
  int cyan = 0, red = 0;
  auto shot = fBench.Capture("legacy-pci-lcd");
  legacy_test::CountColours(shot, 10 + 16, 10 + 96, 211, 32, &cyan, &red);
  EXPECT_GT(cyan, 100);
  EXPECT_EQ(red, 0);

  SetFromHardware(D().GetDeviceValue(13), 20);
  lcd.FaderLines(&a, &b, &c, &over);
  EXPECT_TRUE(over);
  fBench.Pump();
  shot = fBench.Capture("legacy-pci-lcd-over");
  // All three lines in the over-use colour: each line's box has red text.
  for (int line = 0; line < 3; ++line) {
    legacy_test::CountColours(shot, 10 + 16, 10 + 96 + 11 * line, 211, 10, &cyan, &red);
    EXPECT_GT(red, 30) << line;
    EXPECT_EQ(cyan, 0) << line;
  }
}

TEST_F(LegacyPanelsTest, RenamingTheActiveMixUnderThePointerChangesTheTitleAtOnce) {
  LCDLegacy lcd;
  LCDMixMasterClient client(&lcd);
  client.SetDevice(&D());
  client.SetFlyoverEntry(0, 0, 146, 35, 23, 0, 0, 0);
  client.Hover(false, Orvanta::Point{5, 5});
  AdvanceAndPump(500);
  EXPECT_EQ(U(lcd.Line(0)), u"Mix 1");
  EXPECT_EQ(U(lcd.Line(1)), u"Mix out 1");
  D().GetBusValue(0, 0, kBusName)->SetString(UString(u"Drums"), nullptr);
  EXPECT_EQ(U(lcd.Line(0)), u"Drums");
  // Another active mix is named as soon as it becomes active.
  SetFromHardware(D().GetDeviceValue(kActiveBus), 2);
  EXPECT_EQ(U(lcd.Line(0)), u"Mix 3");
  // A rename of a mix no longer shown reaches nothing.
  D().GetBusValue(0, 0, kBusName)->SetString(UString(u"Keys"), nullptr);
  EXPECT_EQ(U(lcd.Line(0)), u"Mix 3");
}

// ------------------------------------------------------------ the scope selector

class ScopeController : public console_test::RecordingController {
 public:
  using RecordingController::RecordingController;
  StreamListener* GetStreamListener() override { return fListener; }
  StreamListener* fListener = nullptr;
};

TEST_F(LegacyPanelsTest, TheScopeMenusShowOnlyChannelsTheComputerHas) {
  D().fSupported = {5, 8};
  ScopeController controller(&D());
  StreamListener listener(&D());
  controller.fListener = &listener;
  LCDLegacy lcd;
  LegacyScopeSelect select(&D(), &controller, &lcd);
  select.Rebind(&D());
  Value* left = D().GetDeviceValue(kScopeLHostInID);
  SetFromHardware(left, 2);
  EXPECT_EQ(U(select.Left().ShownName()), u"Host 3");
  SetFromHardware(left, 4);
  EXPECT_EQ(U(select.Left().ShownName()), u"") << "channel 4 of 4 does not exist";
  EXPECT_EQ(select.Left().fSelected, 4u);

  // A channel the listener does not list (it has no driver open) changes
  // only the menu's index.
  SetFromHardware(left, 0);
  select.Left().Rebuild();
  select.Left().MenuItemSelected(&select.Left(), 3, 2);
  EXPECT_EQ(select.Left().fSelected, 2u);
  EXPECT_EQ(left->GetValue(), 0.0f);
  EXPECT_EQ(select.Client().EntryCount(), 3u);
  EXPECT_EQ(select.Client().Entry(0).help[0], 37);
  EXPECT_EQ(select.Client().Entry(1).help[0], 38);
}

TEST_F(LegacyPanelsTest, OneChannelToTheComputerNeverPopsTheMenuUp) {
  int popUps = 0;
  platform::ui::SetPopupMenuHandler([&](HMENU, UINT, int, int, HWND) -> UINT {
    ++popUps;
    return 0;
  });
  struct Case {
    uint32_t channels;
    int popUps;
  };
  for (Case c : {Case{1, 0}, Case{4, 1}}) {
    LaidOut laid;
    laid.fDevice.fSupported = {5, 8};
    laid.fDevice.SetHostInputCount(c.channels);
    LCDLegacy lcd;
    ConsoleBench bench(&laid.fDevice, 200, 100);
    Orvanta::SetPopUpOwnerWindow(bench.GetNativeWindow());
    auto& select = bench.Add(std::make_unique<LegacyScopeSelect>(&laid.fDevice, nullptr, &lcd), 0, 0);
    select.Rebind(&laid.fDevice);
    bench.Show();
    popUps = 0;
    select.Left().MouseDown(Orvanta::Point{5, 5}, 0, false);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    EXPECT_EQ(popUps, c.popUps) << c.channels;
    EXPECT_EQ(select.Left().ItemCount(), static_cast<int>(c.channels));
  }
  platform::ui::SetPopupMenuHandler(nullptr);
}

TEST_F(LegacyPanelsTest, AListedChoiceBecomesTheListenersSourceAndItsParameter) {
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath));
  ASSERT_NE(module, nullptr);
  auto configure = reinterpret_cast<simasio::ConfigureFunction>(GetProcAddress(module, "ZarnSimAsioConfigure"));
  ASSERT_NE(configure, nullptr);
  simasio::Config config;
  config.sampleRate = 48000.0;
  config.inputs = 4;
  config.outputs = 2;
  configure(&config);
  D().fSupported = {5, 8};
  ScopeController controller(&D());
  auto listener = std::make_unique<StreamListener>(&D());
  listener->AttachSelectorValues();
  DeviceInfo driver;
  driver.fName = UString(u"ZARN Audio ASIO");
  ASSERT_TRUE(listener->Open(driver));
  ASSERT_EQ(listener->ChannelList().size(), 4u);
  controller.fListener = listener.get();
  LCDLegacy lcd;
  {
    LegacyScopeSelect select(&D(), &controller, &lcd);
    select.Rebind(&D());
    select.Left().MenuItemSelected(&select.Left(), 3, 2);
    EXPECT_EQ(D().GetDeviceValue(kScopeLHostInID)->GetValue(), 2.0f);
    EXPECT_TRUE(listener->LeftSource().SameChannel(listener->ChannelList()[2]));
    select.Right().MenuItemSelected(&select.Right(), 4, 3);
    EXPECT_EQ(D().GetDeviceValue(kScopeRHostInID)->GetValue(), 3.0f);
    EXPECT_TRUE(listener->RightSource().SameChannel(listener->ChannelList()[3]));
    EXPECT_EQ(select.Right().fSelected, 3u);
  }
  listener.reset();
}

// ------------------------------------------------------------ the talkback panel

class RecordingTarget : public Orvanta::RequestHandler {
 public:
  bool CanHandle(const Orvanta::CommandRecord&) override { return true; }
  bool HandleCommand(const Orvanta::CommandRecord& command) override {
    fCommands.push_back(command);
    return true;
  }
  std::vector<Orvanta::CommandRecord> fCommands;
};

TEST_F(LegacyPanelsTest, TheHotSpotOpensTheTalkbackDialogNotThePeakClear) {
  LCDLegacy lcd;
  TalkbackUILegacy panel(&lcd);
  RecordingTarget target;
  auto& chain = Orvanta::ChainOfCommand::Instance();
  Orvanta::RequestHandler* saved = chain.GetTarget();
  ASSERT_TRUE(chain.SetTarget(&target));
  for (Orvanta::Point p : {Orvanta::Point{74, 88}, Orvanta::Point{81, 95}, Orvanta::Point{67, 81},
                           Orvanta::Point{82, 88}, Orvanta::Point{66, 88}})
    panel.MouseDown(p, 0, false);
  chain.SetTarget(saved);
  ASSERT_EQ(target.fCommands.size(), 3u) << "inside and on the edges only";
  for (const auto& c : target.fCommands) {
    EXPECT_EQ(c.menuID, 8);
    EXPECT_EQ(c.item, 1);
  }
  EXPECT_EQ(panel.fClient->Entry(7).help[0], 35);
  EXPECT_EQ(U(panel.fClient->Title()), U(Orvanta::GetLocalizedString("TalkbackConsole")));
}

TEST_F(LegacyPanelsTest, ThePressAndHoldTalkButtonChangesItsValueWithoutCommitting) {
  auto& panel = fBench.Add(std::make_unique<TalkbackUILegacy>(&fBenchLCD), 10, 10);
  panel.SetDevice(&D());
  panel.AttachValues();
  fBench.Show();
  Value* talk = D().GetDeviceValue(kTalkbackEnable);
  const int commits = fLaid.fCore.fCommits;
  const Orvanta::Point at = fBench.Origin(*panel.fTalk);
  fBench.Input().Press(static_cast<int>(at.x) + 10, static_cast<int>(at.y) + 10);
  fBench.Pump();
  EXPECT_EQ(talk->GetValue(), 1.0f);
  fBench.Input().Release();
  fBench.Pump();
  EXPECT_EQ(talk->GetValue(), 0.0f);
  EXPECT_EQ(fLaid.fCore.fCommits, commits);
  EXPECT_FALSE(fLaid.fCore.SetsOf(talk->GetParamID()).empty());
}

// ------------------------------------------------------------ the dialog

class RecordingPopupClient : public PopupWindowClient {
 public:
  void PopupClosed(PopupWindow* popup, bool cancelled) override {
    fClosed.push_back(popup);
    fCancelled.push_back(cancelled);
  }
  std::vector<PopupWindow*> fClosed;
  std::vector<bool> fCancelled;
};

class TalkbackDialogTest : public console_test::ConsoleTest {
 protected:
  std::unique_ptr<TalkbackDialog> Make(LaidOut& laid) {
    auto dialog = std::make_unique<TalkbackDialog>(&fHost, &fClient);
    // Every output its own assignment id; mix m feeds output 2m.
    LegacyTestDevice& d = laid.fDevice;
    for (uint32_t o = 0; o < d.OutputChannelCount(); ++o) SetFromHardware(d.GetOutputValue(o, 0, kOutputAssignID), 100 + o);
    for (uint32_t m = 0; m < d.BusCount(); ++m) SetFromHardware(d.GetBusValue(m, 0, kBusAssign), 100 + 2 * m);
    dialog->Bind(&d);
    return dialog;
  }
  Orvanta::View fHost;
  RecordingPopupClient fClient;
};

TEST_F(TalkbackDialogTest, EightRowsFitAndANinthScrollsByWholeRows) {
  {
    LaidOut laid(2, 8);
    auto dialog = Make(laid);
    EXPECT_EQ(dialog->RowCount(), 8u);
    EXPECT_EQ(dialog->ScrollBar().fThumbShown, 0);
    EXPECT_EQ(dialog->ScrollBar().fFirst->fEnabled, 0);
    EXPECT_EQ(dialog->ScrollBar().fMaximum, 0u);
    EXPECT_EQ(dialog->ListView().GetFrameOrigin().y, 6);
    EXPECT_EQ(dialog->ListView().GetFrameOrigin().x, 0);
  }
  LaidOut laid(2, 9);
  auto dialog = Make(laid);
  EXPECT_EQ(dialog->RowCount(), 9u);
  EXPECT_EQ(dialog->ScrollBar().fThumbShown, 1);
  EXPECT_EQ(dialog->ScrollBar().fSecond->fEnabled, 1);
  EXPECT_EQ(dialog->ScrollBar().fMaximum, 1u);
  EXPECT_EQ(dialog->ListView().GetFrameSize().height, 9 * 18);
  dialog->ScrollBarValueChanged(&dialog->ScrollBar(), 1);
  EXPECT_EQ(dialog->ListView().GetFrameOrigin().y, -12);
  dialog->ScrollBarTracking(&dialog->ScrollBar(), 0.5);
  EXPECT_EQ(dialog->ListView().GetFrameOrigin().y, 6 - 9);
  // Rows and check boxes bound to the output strips.
  EXPECT_EQ(U(dialog->Row(3).fOutputName), u"Out 4");
  EXPECT_EQ(U(dialog->Row(2).fMixName), u"Mix 2");
  EXPECT_EQ(dialog->Row(3).fTalkback->GetValue(), laid.fDevice.GetOutputValue(3, 13, kTalkbackOutput));
  EXPECT_EQ(dialog->Row(3).fListenback->GetValue(), laid.fDevice.GetOutputValue(3, 13, kListenbackOutput));
  EXPECT_EQ(dialog->Row(1).GetFrameOrigin().y, 18);
}

TEST_F(TalkbackDialogTest, RoutingAMixRebuildsTheRowsAndRenamesChangeThemInPlace) {
  LaidOut laid(2, 10);
  LegacyTestDevice& d = laid.fDevice;
  auto dialog = Make(laid);
  dialog->ScrollBarValueChanged(&dialog->ScrollBar(), 2);
  TalkbackOutput* row4 = &dialog->Row(4);
  EXPECT_EQ(U(row4->fMixName), u"Mix 3");
  // A rename reaches the row without a rebuild.
  d.GetBusValue(2, 0, kBusName)->SetString(UString(u"Vocals"), nullptr);
  d.GetOutputValue(4, 0, kOutputName)->SetString(UString(u"Booth"), nullptr);
  EXPECT_EQ(&dialog->Row(4), row4);
  EXPECT_EQ(U(row4->fMixName), u"Vocals");
  EXPECT_EQ(U(row4->fOutputName), u"Booth");
  // Mix 3 moves to output 7: rebuilt, the old row loses it, back to the top.
  SetFromHardware(d.GetBusValue(2, 0, kBusAssign), 107);
  EXPECT_EQ(U(dialog->Row(4).fMixName), u"");
  EXPECT_EQ(U(dialog->Row(7).fMixName), u"Vocals");
  EXPECT_EQ(dialog->ListView().GetFrameOrigin().y, 6);
  EXPECT_EQ(dialog->ScrollBar().fValue, 0u);
}

TEST_F(TalkbackDialogTest, TwoMixesOnOneOutputShowTheLater) {
  LaidOut laid(2, 10);
  LegacyTestDevice& d = laid.fDevice;
  SetFromHardware(d.GetBusValue(1, 0, kBusAssign), 106);
  auto dialog = Make(laid);
  SetFromHardware(d.GetBusValue(1, 0, kBusAssign), 106);  // mixes 2 and 4 both on output 7
  EXPECT_EQ(U(dialog->Row(6).fMixName), u"Mix 4");
  d.GetBusValue(1, 0, kBusName)->SetString(UString(u"Earlier"), nullptr);
  EXPECT_EQ(U(dialog->Row(6).fMixName), u"Mix 4") << "it follows only the later mix";
}

TEST_F(TalkbackDialogTest, EnterEscapeAndDoneCloseWithResultZero) {
  LaidOut laid;
  auto dialog = Make(laid);
  EXPECT_TRUE(dialog->KeyDown(UString(u"a"), 0, 'a'));
  EXPECT_TRUE(fClient.fClosed.empty()) << "other keys are swallowed";
  EXPECT_TRUE(dialog->KeyDown(UString(), 0, 13));
  EXPECT_TRUE(dialog->KeyDown(UString(), 0, 27));
  dialog->ButtonClicked(&dialog->DoneButton(), 0);
  ASSERT_EQ(fClient.fClosed.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fClient.fClosed[i], static_cast<PopupWindow*>(dialog.get()));
    EXPECT_FALSE(fClient.fCancelled[i]);
  }
  // Without a core device the list is empty.
  laid.fDevice.SetCoreDevice(nullptr);
  dialog->Bind(&laid.fDevice);
  EXPECT_EQ(dialog->RowCount(), 0u);
  EXPECT_FALSE(dialog->ListView().GetNode().IsVisible());
}

}  // namespace
