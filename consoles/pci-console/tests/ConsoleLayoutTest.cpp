// The panel's layout on the booted card, with self-describing boxes whose
// banks have the shapes a case needs: columns of eight rows per bank, the
// panel's growth in routing and mono mode, the controls' places and the
// ids the console gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/WindowsSLGuiAdapter.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace pci_console;
using Model = hardware::BreakoutBox::Model;

class ConsoleLayout : public ConsoleCardFixture {
 protected:
  RECT Panel() {
    RECT r{};
    fAdapter->GetPanelRect(&r);
    return r;
  }
  int Count(int32_t kind) {
    int n = 0;
    for (int32_t i = 0; i < Console().Controls().Count(); ++i) n += Console().Controls().Item<ControlRecord>(i).kind == kind;
    return n;
  }
};

// Columns per bank: eight rows to a column, the panel's width shared out
// among all columns.
TEST_F(ConsoleLayout, BanksTakeAColumnPerEightUsableChannels) {
  struct Case {
    const char* what;
    std::vector<uint8_t> counts;
    int present;
    std::vector<int> firstColumns;  // per bank
    int columns;
  } const cases[] = {
      {"one bank of 24", {24}, 24, {0}, 3},
      {"one bank of 9: 8 rows, then 1", {9}, 9, {0}, 2},
      {"two banks of 8 share the panel in halves", {8, 8}, 16, {0, 1}, 2},
      {"a bank with no usable channel takes no column", {8, 4}, 8, {0, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootWithBoxes({{0, Nano(c.counts, c.present)}});
    OpenConsole();
    if (!Console().RoutingEnabled()) Click(kRoutingCheck, true);
    ASSERT_TRUE(Console().RoutingEnabled());
    EXPECT_EQ(Console().ColumnWidth(), fMetrics.PanelWidth / c.columns);
    for (size_t bank = 0; bank < c.firstColumns.size(); ++bank) {
      const int32_t label = Console().ControlOf(SLConsole::kBankLabel, static_cast<int32_t>(bank));
      ASSERT_NE(label, 0) << bank;
      EXPECT_EQ(Rect(label).left, c.firstColumns[bank] * Console().ColumnWidth() + fMetrics.BankLabelLeft) << bank;
    }
    // The ninth channel of a bank starts the bank's second column, in its
    // first row.
    if (c.counts[0] > 8) {
      const int32_t ninth = Console().ControlOf(SLConsole::kInputCheck, 8);
      ASSERT_NE(ninth, 0);
      const int32_t first = Console().ControlOf(SLConsole::kInputCheck, 0);
      EXPECT_EQ(Rect(ninth).left - Rect(first).left, Console().ColumnWidth());
      EXPECT_EQ(Rect(ninth).top, Rect(first).top);
    }
    fAdapter.reset();
    DestroyWindow(fDialog);
    fDialog = nullptr;
    CardMachineFixture::TearDown();
    CardMachineFixture::SetUp();
  }
}

TEST_F(ConsoleLayout, RoutingAndMonoGrowThePanelAndMoveTheLowerControls) {
  BootWithBoxes({{0, Nano({8, 8}, 16)}});
  OpenConsole();
  ASSERT_FALSE(Console().RoutingEnabled());
  const RECT panel = Panel();
  const int ids[] = {kLoadButton, kSaveButton, kRefreshButton, kOptionsButton, kStatusLine, kLowerSeparator,
                     kWaveRtCheck};
  std::vector<RECT> before;
  for (int id : ids) before.push_back(Rect(id));
  Click(kRoutingCheck, true);
  ASSERT_EQ(Console().LayoutState(), 1);
  EXPECT_EQ(Panel().bottom - panel.bottom, fMetrics.RoutingExtraHeight);
  for (size_t i = 0; i < std::size(ids); ++i)
    EXPECT_EQ(Rect(ids[i]).top - before[i].top, fMetrics.RoutingExtraHeight) << ids[i];
  // Stereo: one row per pair, "3-4" for channels 3 and 4.
  EXPECT_EQ(Count(SLConsole::kInputCheck), 8);
  Click(kMonoCheck, true);
  ASSERT_TRUE(Console().MonoRouting());
  EXPECT_EQ(Console().LayoutState(), 2);
  EXPECT_EQ(Panel().bottom - panel.bottom, fMetrics.RoutingExtraHeight + fMetrics.MonoExtraHeight);
  EXPECT_EQ(Rect(kStatusLine).top - before[4].top, fMetrics.RoutingExtraHeight + fMetrics.MonoExtraHeight);
  EXPECT_EQ(Count(SLConsole::kInputCheck), 16) << "a row per channel";
  // Back to bank mode: everything where it was.
  Click(kRoutingCheck, false);
  EXPECT_EQ(Console().LayoutState(), 0);
  EXPECT_EQ(Panel().bottom, panel.bottom);
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(Rect(ids[i]).top, before[i].top) << ids[i];
}

TEST_F(ConsoleLayout, RowsStandInTheirColumnsAndTheLinkLabelNamesTheSlot) {
  BootWithBoxes({{0, Nano({8}, 8)}, {1, Nano({8, 8}, 16)}});
  OpenConsole();
  Click(kRoutingCheck, true);
  ASSERT_TRUE(Console().RoutingEnabled());
  // Without source choice each active output has a check box 90 pixels
  // (of the 8-point font, grown with the dialog's) into its column.
  const int32_t output = Console().ControlOf(SLConsole::kOutputCheck, 2);
  ASSERT_NE(output, 0);
  EXPECT_EQ(Rect(output).left, 90 * fMetrics.PanelWidth / 564);
  const int32_t row = Console().ControlOf(SLConsole::kRowLabel, 2);
  char text[32] = {};
  GetWindowTextA(GetDlgItem(fDialog, row), text, sizeof text);
  EXPECT_STREQ(text, "3-4");
  // The second slot: its label read by id 17, though the template's
  // separator carries an id too.
  Console().OnComboSelect(kInterfaceCombo, 2);
  Idle();
  EXPECT_EQ(Console().ShownSlot(), 1);
  char link[32] = {};
  GetWindowTextA(GetDlgItem(fDialog, kLinkLabel), link, sizeof link);
  EXPECT_STREQ(link, "Strandlok: 2");
  // Ids keep growing from one rebuild to the next, none used twice.
  std::set<int32_t> ids;
  for (int32_t i = 0; i < Console().Controls().Count(); ++i) {
    const int32_t id = Console().Controls().Item<ControlRecord>(i).id;
    EXPECT_GT(id, 100);
    EXPECT_TRUE(ids.insert(id).second);
  }
}

// After many rebuilds the ids reach the largest a notification carries:
// from there the ids freed by destroyed controls come back, never one of
// the template's and never one in use.
// The first panel's ids run from 101 up; each rebuild takes new ones above
// all given before, while they last.
TEST_F(ConsoleLayout, DynamicIdsStartAt101AndEachRebuildTakesNewOnes) {
  BootWithBoxes({{0, Nano({8, 8}, 16)}});
  OpenConsole(false);
  ASSERT_GT(Console().Controls().Count(), 0);
  int32_t last = 100;
  for (int32_t i = 0; i < Console().Controls().Count(); ++i) {
    const int32_t id = Console().Controls().Item<ControlRecord>(i).id;
    EXPECT_EQ(id, last + 1);
    last = id;
  }
  // The sign-in's events may have the panel read anew; then routing on,
  // off and on again.
  Idle();
  for (int32_t i = 0; i < Console().Controls().Count(); ++i)
    last = std::max(last, Console().Controls().Item<ControlRecord>(i).id);
  const std::function<void()> rebuilds[] = {
      [&] { Click(kRoutingCheck, true); },
      [&] { Click(kRoutingCheck, false); },
      [&] { Click(kRoutingCheck, true); },
  };
  for (size_t r = 0; r < std::size(rebuilds); ++r) {
    SCOPED_TRACE(r);
    rebuilds[r]();
    int32_t lowest = 65536, highest = 0;
    for (int32_t i = 0; i < Console().Controls().Count(); ++i) {
      const int32_t id = Console().Controls().Item<ControlRecord>(i).id;
      lowest = std::min(lowest, id);
      highest = std::max(highest, id);
    }
    EXPECT_GT(lowest, last) << "an id given before came back";
    last = highest;
  }
  EXPECT_TRUE(Console().RoutingEnabled());
}

TEST_F(ConsoleLayout, IdsPastTheLastANotificationCarriesComeBackFromTheFreedOnes) {
  BootWithBoxes({{0, Nano({8, 8}, 16)}});
  OpenConsole();
  Console().StartIdsAt(65530);
  Click(kRoutingCheck, true);
  ASSERT_TRUE(Console().RoutingEnabled());
  std::set<int32_t> ids;
  bool recycled = false;
  for (int32_t i = 0; i < Console().Controls().Count(); ++i) {
    const int32_t id = Console().Controls().Item<ControlRecord>(i).id;
    EXPECT_GT(id, 100);
    EXPECT_LE(id, 65535);
    EXPECT_TRUE(ids.insert(id).second) << id;
    EXPECT_NE(GetDlgItem(fDialog, id), nullptr) << id;
    recycled |= id < 65530;
  }
  EXPECT_TRUE(recycled);
  // A click on a recycled check box reaches its channel.
  const int32_t input = Console().ControlOf(SLConsole::kInputCheck, 8);
  ASSERT_NE(input, 0);
  StatusBlock s{};
  uint32_t active = 0, before = 0, after = 0;
  zarn::GetInputInfo(&s, 8, &active, &before, nullptr, 0);
  Click(input, before == 0);
  zarn::GetInputInfo(&s, 8, &active, &after, nullptr, 0);
  EXPECT_NE(after, before);
}

// What a user sees: the panel in routing mode drawn by the window system,
// kept as a picture for review.
TEST_F(ConsoleLayout, TheRoutingPanelDrawsItsBanksRowsAndChecks) {
  BootWithBoxes({{0, Nano({8, 8}, 16)}});
  OpenConsole();
  Click(kRoutingCheck, true);
  ShowWindow(fDialog, SW_SHOW);
  const auto pixels = platform::ui::testing::WindowPixels::Capture(fDialog, "pci-console-routing");
  ASSERT_GT(pixels.Width(), 0);
  // The controls drawn where the layout put them: dark text pixels inside
  // the first bank label's and a row label's rectangles, none in the empty
  // strip between the two banks' headers.
  auto dark = [&](const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = pixels.At(x, y);
        n += ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96;
      }
    return n;
  };
  auto onDialog = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(fDialog, id), &r);
    MapWindowPoints(nullptr, fDialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  for (int32_t id : {Console().ControlOf(SLConsole::kBankLabel, 0), Console().ControlOf(SLConsole::kBankLabel, 1),
                     Console().ControlOf(SLConsole::kRowLabel, 2)})
    EXPECT_GT(dark(onDialog(id)), 4) << id;
  const RECT a = onDialog(Console().ControlOf(SLConsole::kBankLabel, 0));
  RECT gap = a;
  gap.top = a.bottom + 2;
  gap.bottom = gap.top + 3;
  EXPECT_EQ(dark(gap), 0);
  // The hidden controls draw nothing: the stored-pair list and the
  // interrupts box.
  for (int id : {kStoredPairCombo, kInterruptsCheck}) EXPECT_EQ(dark(onDialog(id)), 0) << id;
}

}  // namespace
