// The legacy console's contents and window managers: which panel each
// family gets, the strip count and the window's size, the talkback
// command, the Window menus, the pictures in a real window (the tiles, the
// right panels, the card's DSP load bar), and a user's pointer and fader
// gestures reaching the LCD and the core device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/ui/testing/WindowLook.h"
#include "framework/app/CommandRecord.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleUILegacy.h"
#include "mixer/console/InputsUILegacy.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/console/LegacyScopeSelect.h"
#include "mixer/console/MixUILegacy.h"
#include "mixer/console/TalkbackDialog.h"
#include "mixer/console/TalkbackUILegacy.h"
#include "mixer/console/WindowManagerFactory.h"
#include "mixer/console/WindowManagerLegacy.h"
#include "mixer/console/tests/legacy/LegacyTestSupport.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/pages/DSPMonitor.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/win32/testing/TestSupport.h"
#include "tools/console-images/ConsoleImageTable.h"
#include "mixer/strips/StripPreferences.h"

namespace {

using legacy_test::LaidOut;
using legacy_test::LegacyTestDevice;
using legacy_test::SetFromHardware;
using Orvanta::testing::AdvanceAndPump;

bool Shown(Orvanta::View& v) { return v.GetNode().IsVisible(); }

// ------------------------------------------------------------ window managers

class LegacyManagerTest : public console_test::ConsoleTest {
 protected:
  void Make(int type) {
    fBench = std::make_unique<ConsoleBench>(type, 100, 100, u"Manager bench", console_test::FreshUID());
    fController = std::make_unique<console_test::RecordingController>(&fBench->GetDevice());
    fManager = MakeWindowManager(fController.get(), nullptr, &fBench->GetDevice());
    ASSERT_NE(fManager, nullptr);
  }
  void TearDown() override {
    fManager.reset();
    fController.reset();
    fBench.reset();
  }
  WindowManagerWithAnalysisWindows& Manager() { return *static_cast<WindowManagerWithAnalysisWindows*>(fManager.get()); }
  Orvanta::Size ConsoleSize() { return Manager().ConsoleFrame()->GetWindowData()->GetContentSize(); }

  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<console_test::RecordingController> fController;
  std::unique_ptr<WindowManager> fManager;
};

TEST_F(LegacyManagerTest, TheFactoryPicksTheLegacyAndLorvakManagers) {
  for (int type : {2, 3, 4, 7, 8, 10, 11, 6, 9, 19, 21}) {
    SCOPED_TRACE(type);
    auto device = CreateBenchDevice(type);
    ASSERT_NE(device, nullptr);
    auto manager = MakeWindowManager(nullptr, nullptr, device.get());
    const bool lorvak = type == 6 || type == 9 || type == 19 || type == 21;
    EXPECT_NE(dynamic_cast<WindowManagerLegacy*>(manager.get()), nullptr);
    EXPECT_EQ(dynamic_cast<WindowManagerLorvak*>(manager.get()) != nullptr, lorvak);
  }
}

TEST_F(LegacyManagerTest, TheStoredStripCountSizesTheWindowAt473High) {
  struct Case {
    int32_t stored;  // INT32_MIN: none
    int strips;
    float width;
  };
  for (Case c : {Case{INT32_MIN, 6, 770}, Case{1, 2, 442}, Case{4, 4, 606}}) {
    SCOPED_TRACE(c.stored);
    Make(2);
    if (c.stored != INT32_MIN) console_test::Store(fBench->GetDevice(), u"ConsoleWindowWidth", c.stored);
    fManager->OpenWindows();
    ASSERT_NE(Manager().ConsoleFrame(), nullptr);
    auto* contents = dynamic_cast<ConsoleUILegacy*>(fManager->GetConsoleUI());
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->StripCount(), c.strips);
    EXPECT_EQ(ConsoleSize().width, c.width);
    EXPECT_EQ(ConsoleSize().height, 473);
    Manager().ConsoleWidthChanged(contents, 900);
    EXPECT_EQ(ConsoleSize().width, 900);
    EXPECT_EQ(ConsoleSize().height, 473);
    TearDown();
  }
}

TEST_F(LegacyManagerTest, TheWindowMenuListsTheConsoleAloneOrWithTheAnalysisWindows) {
  // The older interfaces list the console alone; every Lorvak unit and the
  // card list the analysis windows after it.
  for (int type : {2, 3, 6, 9, 19, 21}) {
    SCOPED_TRACE(type);
    Make(type);
    const bool lorvak = type == 6 || type == 9 || type == 19 || type == 21;
    std::vector<WindowMenuItem> items;
    fManager->GetWindowMenuItems(items);
    ASSERT_EQ(items.size(), lorvak ? 6u : 1u);
    EXPECT_EQ(items[0].fKind, kWindowConsole);
    EXPECT_FALSE(items[0].fMarked);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].fKind, static_cast<int>(kWindowFFT + i - 1));
    fManager->OpenWindows();
    fManager->GetWindowMenuItems(items);
    EXPECT_TRUE(items[0].fMarked);
    TearDown();
  }
}

// ------------------------------------------------------------ contents

class LegacyContentsTest : public console_test::ConsoleTest {
 protected:
  ConsoleUILegacy& Make(LaidOut& laid, int strips, std::unique_ptr<ConsoleBench>& bench) {
    bench = std::make_unique<ConsoleBench>(&laid.fDevice, ConsoleContentWidth(strips, true), 473);
    auto contents = std::make_unique<ConsoleUILegacy>(nullptr, &laid.fDevice, &bench->Content(), &fManager,
                                                      &fController, strips);
    ConsoleUILegacy& ref = bench->Keep(std::move(contents));
    ref.DeviceChanged();
    return ref;
  }
  legacy_test::RecordingManager fManager;
  console_test::RecordingController fController;
};

TEST_F(LegacyContentsTest, EachFamilyGetsItsPanel) {
  struct Case {
    int type;
    std::set<int> features;
    int background;
    float lcdY;
    bool dsp, scope, pci;
  };
  const Case cases[] = {
      {19, {5, 13, 14, 15, 16}, 18, 9, true, true, true},
      {6, {5, 8, 9}, 14, 33, false, true, false},
      {2, {8, 16}, 16, 33, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LaidOut laid(c.type);
    laid.fDevice.fSupported = c.features;
    std::unique_ptr<ConsoleBench> bench;
    ConsoleUILegacy& console = Make(laid, 4, bench);
    const float l = 4 * 82 + 11;
    EXPECT_EQ(console.PanelOrigin(), l);
    EXPECT_EQ(console.RightBackground(), GetUIImage(c.background));
    EXPECT_EQ(console.LCD()->GetFrameOrigin().x, l + 11);
    EXPECT_EQ(console.LCD()->GetFrameOrigin().y, c.lcdY);
    EXPECT_EQ(dynamic_cast<LCDLegacyPCI*>(console.LCD()) != nullptr, c.pci);
    EXPECT_EQ(console.LCD()->GetFrameSize().height, c.pci ? 136 : 112);
    EXPECT_EQ(console.DSPIndicator() != nullptr, c.dsp);
    EXPECT_EQ(console.ScopeSelect() != nullptr, c.scope);
    if (console.ScopeSelect()) {
      EXPECT_EQ(console.ScopeSelect()->GetFrameOrigin().x, l + 104);
    }
    EXPECT_EQ(console.Talkback()->GetFrameOrigin().x, l + 104);
    EXPECT_EQ(console.SoloLight()->GetFrameOrigin().x, l + 195);
    EXPECT_EQ(console.MixSelector()->GetFrameOrigin().x, l + 219);
    EXPECT_EQ(console.MixSelector()->fTriangle, 0);
    EXPECT_EQ(console.GetFrameSize().width, 4 * 82 + 278);
    EXPECT_EQ(console.GetFrameSize().height, 473);
  }
}

TEST_F(LegacyContentsTest, ResizingSnapsToWholeStripsAndNeverBelowTwo) {
  LaidOut laid;
  std::unique_ptr<ConsoleBench> bench;
  ConsoleUILegacy& console = Make(laid, 6, bench);
  struct Case {
    int width, strips;
  };
  for (Case c : {Case{300, 2}, Case{441, 2}, Case{442, 2}, Case{600, 3}, Case{606, 4}, Case{5000, 8}}) {
    SCOPED_TRACE(c.width);
    console.WindowResized(c.width);
    EXPECT_EQ(console.StripCount(), c.strips);
    EXPECT_EQ(console.PreferredStripCount(), c.strips);
    EXPECT_EQ(console.PanelOrigin(), c.strips * 82 + 11);
    EXPECT_EQ(console.Talkback()->GetFrameOrigin().x, c.strips * 82 + 11 + 104);
    EXPECT_EQ(console.Inputs()->ShownColumns(), c.strips);
  }
  EXPECT_EQ(fManager.fWidths.back(), 8 * 82 + 278);
  // SetStripCount keeps the user's choice.
  console.SetStripCount(1);
  EXPECT_EQ(console.StripCount(), 2);
  EXPECT_EQ(console.PreferredStripCount(), 8);
}

TEST_F(LegacyContentsTest, TheTalkbackCommandOpensTheDialogUnlessAPopupDimsTheConsole) {
  platform::testing::ScopedManualClock clock;
  LaidOut laid;
  std::unique_ptr<ConsoleBench> bench;
  ConsoleUILegacy& console = Make(laid, 4, bench);
  bench->Show();
  const uint32_t metal = bench->Capture("legacy-undimmed").At(5, 466);
  const Orvanta::CommandRecord talkback{8, 1};
  EXPECT_FALSE(console.CanHandle(Orvanta::CommandRecord{1, 8}));
  EXPECT_FALSE(console.CanHandle(Orvanta::CommandRecord{2, 2})) << "the close command is not the contents'";
  ASSERT_TRUE(console.CanHandle(talkback));
  EXPECT_TRUE(console.HandleCommand(talkback));
  EXPECT_TRUE(console.IsModalActive());
  EXPECT_NE(console.Dialog()->GetFadeState(), kPopupHidden);
  EXPECT_EQ(Orvanta::SubView::GetFocusedNode(), &console.Dialog()->GetNode());
  EXPECT_FALSE(console.CanHandle(talkback)) << "refused while a popup dims the console";
  // Faded in over the dimmed console: the list box's white, the metal darkened.
  for (int step = 0; step < 12; ++step) AdvanceAndPump(30);
  EXPECT_EQ(console.Dialog()->GetFadeState(), kPopupShown);
  auto shot = bench->Capture("legacy-talkback-dialog");
  const Orvanta::Point at = bench->Origin(*console.Dialog());
  const uint32_t box = shot.At(static_cast<int>(at.x) + 18 + 4, static_cast<int>(at.y) + 19 + 170);
  EXPECT_GT(legacy_test::Red(box), 200);
  EXPECT_LT(legacy_test::Red(shot.At(5, 466)), legacy_test::Red(metal) / 2);
  EXPECT_FALSE(console.HandleCommand(talkback));
  // Done: the dimmer goes and the command works again.
  console.Dialog()->ButtonClicked(&console.Dialog()->DoneButton(), 0);
  EXPECT_FALSE(console.IsModalActive());
  EXPECT_TRUE(console.CanHandle(talkback));
  // A configuration popup dims the console too.
  console.ShowPopup(kPopupCreateNew, nullptr);
  EXPECT_TRUE(console.IsModalActive());
  EXPECT_FALSE(console.CanHandle(talkback));
}

TEST_F(LegacyContentsTest, AreasPagesAndEffectsChangeNothing) {
  LaidOut laid;
  std::unique_ptr<ConsoleBench> bench;
  ConsoleUILegacy& console = Make(laid, 4, bench);
  bench->Show();
  auto before = bench->Capture("legacy-before");
  console.ShowArea(kAreaInputs);
  console.ShowArea(kAreaOutputs);
  console.ShowPage(kPageEQ);
  console.EffectSwitchedOn(BuildParamID(kInputProperty, 1, kEQ, kEQEnable));
  bench->Pump();
  auto after = bench->Capture("legacy-after");
  ASSERT_EQ(before.Width(), after.Width());
  int differing = 0;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) differing += before.At(x, y) != after.At(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(console.StripCount(), 4);
  EXPECT_EQ(laid.fCore.fSets.size(), 0u);
}

TEST_F(LegacyContentsTest, TheCardsLoadBarFillsItsShareOfTheBarAndNoMore) {
  LaidOut laid(19);
  laid.fDevice.fSupported = {5, 13, 14, 15, 16};
  std::unique_ptr<ConsoleBench> bench;
  ConsoleUILegacy& console = Make(laid, 2, bench);
  bench->Show();
  Value* load = laid.fDevice.GetDeviceValue(kDSPResourcePercent);
  const int x0 = static_cast<int>(console.PanelOrigin()) + 132;
  auto litAt = [&](const platform::ui::testing::WindowPixels& shot) {
    // Columns of the bar's middle row in the bar's light blue, and any lit
    // column past the bar's right end.
    int lit = 0;
    for (int x = x0 - 3; x < x0 + 65 + 4; ++x) {
      const uint32_t p = shot.At(x, 175);
      if (legacy_test::Blue(p) > 200 && legacy_test::Green(p) > 170 && legacy_test::Red(p) > 100 &&
          legacy_test::Red(p) < 180) {
        if (x < x0 || x >= x0 + 65) return -1;
        ++lit;
      }
    }
    return lit;
  };
  struct Case {
    float reading;
    int lit;
  };
  for (Case c : {Case{0.5f, 32}, Case{0.0f, 0}, Case{1.0f, 65}, Case{1.8f, 65}, Case{-0.4f, 0}}) {
    SCOPED_TRACE(c.reading);
    SetFromHardware(load, c.reading);
    bench->Pump();
    EXPECT_EQ(litAt(bench->Capture("legacy-dsp")), c.lit);
  }
}

// The tiles cover the ground between the left panel and the right panel
// at every strip count: the bottom rows show the brushed panel, no gap.
TEST_F(LegacyContentsTest, TheTilesLeaveNoGapAndThePanelsSitWhereTheyBelong) {
  for (int strips : {2, 3, 7}) {
    SCOPED_TRACE(strips);
    LaidOut laid;
    std::unique_ptr<ConsoleBench> bench;
    ConsoleUILegacy& console = Make(laid, strips, bench);
    bench->Show();
    auto shot = bench->Capture("legacy-tiles");
    const int l = static_cast<int>(console.PanelOrigin());
    int gaps = 0;
    for (int x = 0; x < l + 267 - 16; ++x) {
      const uint32_t p = shot.At(x, 466);
      const int r = legacy_test::Red(p), g = legacy_test::Green(p), b = legacy_test::Blue(p);
      // Brushed aluminium: light and grey.
      if (r < 120 || std::abs(r - b) > 20 || std::abs(g - b) > 20) ++gaps;
    }
    EXPECT_EQ(gaps, 0);
    // The LCD's idle glass lies at (L + 11, 33): dark blue-green under the
    // glare's upper half.
    const uint32_t glass = shot.At(l + 11 + 20, 33 + 90);
    EXPECT_LT(legacy_test::Red(glass), 40);
    EXPECT_GT(legacy_test::Blue(glass), legacy_test::Red(glass) + 15);
  }
}


TEST_F(LegacyContentsTest, TheGrowBoxDragsTheStripCountAndTheCountIsStoredAtClose) {
  LaidOut laid;
  const UString uid = laid.fDevice.GetUID();
  {
    std::unique_ptr<ConsoleBench> bench;
    ConsoleUILegacy& console = Make(laid, 5, bench);
    bench->Show();
    const int w = console.ContentWidth();
    bench->Input().Drag(w - 7, 465, w - 7 - 3 * 82, 465, 6);
    bench->Pump();
    EXPECT_EQ(console.StripCount(), 2);
    EXPECT_EQ(fManager.fWidths.back(), 442);
    // Far to the left the console stays at two strips.
    bench->Input().Drag(442 - 7, 465, 10, 465, 4);
    bench->Pump();
    EXPECT_EQ(console.StripCount(), 2);
    bench->Input().Drag(442 - 7, 465, 442 - 7 + 2 * 82, 465, 4);
    bench->Pump();
    EXPECT_EQ(console.StripCount(), 3) << "599 - 278 = 321 holds three whole strips";
    EXPECT_EQ(console.PreferredStripCount(), 3);
    EXPECT_EQ(fManager.fWidths, (std::vector<int>{606, 524, 442, 524}));
  }
  EXPECT_EQ(ReadStripPreference(uid, UString(u"ConsoleWindowWidth"), -1), 3);
}

TEST_F(LegacyContentsTest, RevealingAMixInputScrollsItsStripIntoView) {
  LaidOut laid;
  std::unique_ptr<ConsoleBench> bench;
  ConsoleUILegacy& console = Make(laid, 3, bench);
  EXPECT_EQ(console.Inputs()->FirstInput(), 0);
  console.RevealParameter(BuildParamID(kBusInputProperty, 0, 6, kChannelDisplayedFader));
  EXPECT_EQ(console.Inputs()->FirstInput(), 4) << "strip 6 becomes the last one shown";
  EXPECT_EQ(console.Inputs()->InputColumn(2).Strip(), 6u);
  console.RevealParameter(BuildParamID(kBusInputProperty, 0, 1, kInputSolo));
  EXPECT_EQ(console.Inputs()->FirstInput(), 1);
  // Other kinds are not the legacy console's to reveal.
  console.RevealParameter(BuildParamID(kInputProperty, 7, kInput, kInputTrim));
  EXPECT_EQ(console.Inputs()->FirstInput(), 1);
}

// The pictures are drawn at the legacy geometry: the right panels reach
// from L to the contents' right edge, the tile steps by its width over the
// whole height, the LCD's pictures fit the LCD and the dialog's pictures
// hold its headings, list and scroll bar.
TEST_F(LegacyContentsTest, ThePicturesFitTheLegacyGeometry) {
  auto entry = [](int number) {
    for (const auto& e : console_images::kImages)
      if (e.number == number) return e;
    return console_images::ImageEntry{};
  };
  for (int n : {14, 16, 18}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(entry(n).width, kConsoleLegacyExtraWidth - 11);
    EXPECT_EQ(entry(n).height, kConsoleLegacyHeight);
  }
  EXPECT_EQ(entry(22).width, 100) << "tiles are drawn at x = 100, 200, ...";
  EXPECT_EQ(entry(22).height, kConsoleLegacyHeight);
  EXPECT_EQ(entry(10).height, kConsoleLegacyHeight);
  EXPECT_GE(entry(10).width, 100) << "the left panel reaches the first tile";
  for (int n : {70, 72}) {
    EXPECT_EQ(entry(n).width, LCDLegacy::kWidth);
    EXPECT_EQ(entry(n).height, LCDLegacy::kHeight);
  }
  const auto window = entry(131);
  EXPECT_EQ(window.width, 303);
  EXPECT_EQ(window.height, 241);
  const auto box = entry(129);
  // The headings (29, 24), the clip view (27, 41, 244, 151) and the bar at
  // (271, 40), 153 long, all inside the list box drawn at (18, 19).
  EXPECT_GE(18 + box.width, 271 + 15);
  EXPECT_GE(19 + box.height, 41 + 151);
  EXPECT_GE(19 + box.height, 40 + 153);
  EXPECT_LE(18 + box.width, window.width);
  EXPECT_LE(19 + box.height, 205) << "the Done button sits below the list";
}

// ------------------------------------------------------------ end to end

TEST_F(LegacyContentsTest, APointerOnATrimShowsItsHelpHalfASecondLaterAndAFaderDragReachesTheCore) {
  platform::testing::ScopedManualClock clock;
  LaidOut laid;
  std::unique_ptr<ConsoleBench> bench;
  ConsoleUILegacy& console = Make(laid, 4, bench);
  bench->Show();
  LCDLegacy& lcd = *console.LCD();
  const Orvanta::Point lcdAt = bench->Origin(lcd);
  auto lcdPixels = [&] {
    auto shot = bench->Capture("legacy-lcd");
    std::vector<uint32_t> pixels;
    for (int y = 8; y < 104; ++y)
      for (int x = 8; x < 235; ++x) pixels.push_back(shot.At(static_cast<int>(lcdAt.x) + x, static_cast<int>(lcdAt.y) + y));
    return pixels;
  };
  // Pixels of the text area that differ by more than the compositing's
  // rounding between two pictures.
  auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const int d = std::max({std::abs(legacy_test::Red(a[i]) - legacy_test::Red(b[i])),
                              std::abs(legacy_test::Green(a[i]) - legacy_test::Green(b[i])),
                              std::abs(legacy_test::Blue(a[i]) - legacy_test::Blue(b[i]))});
      n += d > 12;
    }
    return n;
  };
  const auto idle = lcdPixels();
  InputUILegacy& column = console.Inputs()->InputColumn(1);
  ASSERT_TRUE(Shown(*column.fTrim));
  const Orvanta::Point trim = bench->Origin(*column.fTrim);
  bench->Input().MoveTo(static_cast<int>(trim.x) + 20, static_cast<int>(trim.y) + 15);
  bench->Pump();
  AdvanceAndPump(400);
  EXPECT_EQ(differing(lcdPixels(), idle), 0) << "not before half a second";
  AdvanceAndPump(100);
  EXPECT_EQ(legacy_test::U(lcd.Line(4)), legacy_test::U(lcd.HelpText(2)));
  EXPECT_EQ(legacy_test::U(lcd.Line(0)), u"In 2");
  const auto help = lcdPixels();
  EXPECT_GT(differing(help, idle), 300);
  // Leaving the column: the idle picture half a second later.
  bench->Input().MoveTo(static_cast<int>(console.PanelOrigin()) + 50, 100);
  bench->Pump();
  AdvanceAndPump(400);
  EXPECT_EQ(differing(lcdPixels(), help), 0);
  AdvanceAndPump(100);
  EXPECT_EQ(differing(lcdPixels(), idle), 0);

  // A drag on column 2's fader writes its displayed fader to the core device.
  MixUILegacy& mix = console.Inputs()->MixColumn(2);
  Value* fader = laid.fDevice.GetBusInputValue(0, 2, kChannelDisplayedFader);
  ASSERT_EQ(mix.fFader->fValue, fader);
  laid.fCore.ClearLog();
  const Orvanta::Point f = bench->Origin(*mix.fFader);
  const int capY = static_cast<int>(f.y) + FaderCapTop(0.0f) + 20;
  bench->Input().Drag(static_cast<int>(f.x) + 11, capY, static_cast<int>(f.x) + 11, capY - 100);
  bench->Pump();
  EXPECT_GT(fader->GetValue(), 0.4f);
  const auto sets = laid.fCore.SetsOf(fader->GetParamID());
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back().value, fader->GetValue());
}

TEST_F(LegacyContentsTest, BenchConsolesOfAnOlderInterfaceAndTheCardOpenInARealWindow) {
  for (int type : {2, 19}) {
    SCOPED_TRACE(type);
    ConsoleBench bench(type, ConsoleContentWidth(4, true), 473, u"Legacy console", console_test::FreshUID());
    auto contents = std::make_unique<ConsoleUILegacy>(nullptr, &bench.GetDevice(), &bench.Content(), &fManager,
                                                      &fController, 4);
    ConsoleUILegacy& console = bench.Keep(std::move(contents));
    console.DeviceChanged();
    bench.Show();
    auto shot = bench.Capture(type == 2 ? "legacy-console-older" : "legacy-console-card");
    const int l = static_cast<int>(console.PanelOrigin());
    // The LCD's glass at its place for the family.
    const int lcdY = type == 19 ? 9 : 33;
    const uint32_t glass = shot.At(l + 11 + 120, lcdY + 100);
    EXPECT_LT(legacy_test::Red(glass), 40) << std::hex << glass;
    if (type == 19) {
      // The card's LCD is 136 high: below its 112-px glare the glass goes
      // on to the LCD's last row, and the metal frame starts right after.
      const int lcdX = l + 11;
      auto isGlass = [](uint32_t p) {
        return legacy_test::Red(p) < 40 && legacy_test::Blue(p) - legacy_test::Red(p) > 25;
      };
      for (int y = lcdY + 112; y < lcdY + 136; ++y)
        for (int x : {120, 230}) EXPECT_TRUE(isGlass(shot.At(lcdX + x, y))) << "LCD row " << y - lcdY << " column " << x;
      for (int x : {120, 230}) EXPECT_FALSE(isGlass(shot.At(lcdX + x, lcdY + 136))) << "below the LCD, column " << x;
      // Its third fader line is drawn in that lower part.
      int cyan = 0, red = 0;
      legacy_test::CountColours(shot, lcdX + 16, lcdY + 118, 211, 10, &cyan, &red);
      EXPECT_GT(cyan, 30);
      EXPECT_EQ(red, 0);
    }
    // The talkback panel's frame line at (L + 100, 250) is darker than the metal beside it.
    EXPECT_LT(legacy_test::Red(shot.At(l + 100, 250)), legacy_test::Red(shot.At(l + 96, 250)) - 30);
    // The grow box at the bottom right stands out from the metal beside it.
    const int w = ConsoleContentWidth(4, true);
    int differing = 0;
    for (int y = 458; y < 473; ++y)
      for (int x = 0; x < 15; ++x) differing += shot.At(w - 15 + x, y) != shot.At(w - 40 + x, y);
    EXPECT_GT(differing, 20);
    EXPECT_EQ(console.Inputs()->ShownColumns(), 4);
    EXPECT_EQ(type == 19, console.DSPIndicator() != nullptr);
  }
}

}  // namespace

namespace {

// The older interfaces' consoles, the card's and the Lorvak family's, with
// two strips (the narrowest window) and four, as a person reads them: no
// bare key, no caption cut by its box, no control over another (pictures
// left under ZARN_SCREENSHOT as "legacy-look-*").
TEST_F(LegacyContentsTest, EveryFamilysConsoleReadsAsItShouldAtTwoStripsAndMore) {
  const struct {
    int type;
    std::set<int> features;
    const char* name;
  } families[] = {{19, {5, 13, 14, 15, 16}, "card"}, {6, {5, 8, 9}, "lorvak"}, {2, {8, 16}, "legacy"}};
  for (const auto& family : families) {
    for (int strips : {2, 4}) {
      SCOPED_TRACE(std::string(family.name) + " " + std::to_string(strips));
      LaidOut laid(family.type);
      laid.fDevice.fSupported = family.features;
      std::unique_ptr<ConsoleBench> bench;
      Make(laid, strips, bench);
      bench->Show();
      // The glass over the LCD is a translucent picture laid over it.
      const auto look = platform::ui::testing::WindowLook::Look(
          bench->GetNativeWindow(), std::string("legacy-look-") + family.name + "-" + std::to_string(strips),
          {{"LCDGlareOverlay", "*"}});
      EXPECT_FALSE(look.Texts().empty());
      EXPECT_TRUE(look.Faults().empty()) << look.Report();
    }
  }
}

}  // namespace
