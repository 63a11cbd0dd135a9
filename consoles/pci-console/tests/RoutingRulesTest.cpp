// The routing rules on the booted card. Its driver offers no per-channel
// source routing (feature 0), so routing mode gives each pair of a bank
// one row with an input and an output check box: an output plays from the
// computer (-1) or not at all (-2), and both channels of a pair move
// together. Leaving routing mode makes every bank whole again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/window.h"

namespace {

using namespace pci_console;

constexpr uint32_t kSetInputEnabled = 65;
constexpr uint32_t kSetOutputEnabled = 79;

class RoutingRules : public ConsoleCardFixture {
 protected:
  struct Write {
    uint32_t op;
    uint32_t channel;
    int32_t value;
  };
  void SetUp() override {
    ConsoleCardFixture::SetUp();
    // The channel writes as they leave the console.
    zarn::Dispatcher().SetCallObserver([this](uint32_t opcode, const void* block, uint32_t) {
      if (opcode != kSetInputEnabled && opcode != kSetOutputEnabled) return;
      Write w{opcode, 0, 0};
      std::memcpy(&w.channel, static_cast<const uint8_t*>(block) + 8, 4);
      std::memcpy(&w.value, static_cast<const uint8_t*>(block) + 12, 4);
      std::lock_guard<std::mutex> lock(fLock);
      fWrites.push_back(w);
    });
  }
  void TearDown() override {
    zarn::Dispatcher().SetCallObserver(nullptr);
    ConsoleCardFixture::TearDown();
  }
  int Count(int32_t kind) {
    int n = 0;
    for (int32_t i = 0; i < Console().Controls().Count(); ++i)
      n += Console().Controls().Item<ControlRecord>(i).kind == kind;
    return n;
  }
  static int32_t Source(uint32_t k) {
    StatusBlock s{};
    uint32_t active = 0, source = 0;
    zarn::GetOutputInfo(&s, k, &active, &source);
    return static_cast<int8_t>(source & 0xFF);
  }
  static bool InputOn(uint32_t k) {
    StatusBlock s{};
    uint32_t active = 0, enabled = 0;
    zarn::GetInputInfo(&s, k, &active, &enabled, nullptr, 0);
    return enabled != 0;
  }
  std::vector<Write> Writes() {
    std::lock_guard<std::mutex> lock(fLock);
    return fWrites;
  }

  std::mutex fLock;
  std::vector<Write> fWrites;
};

TEST_F(RoutingRules, WithoutSourceRoutingEachPairIsOneRowOfTwoChecksAndOnlyComputerOrNoneIsWritten) {
  BootWithBoxes({{0, Nano({8}, 8)}});
  OpenRouting();
  ASSERT_FALSE(Console().RoutingSupported());
  EXPECT_EQ(Count(SLConsole::kInputCheck), 4);
  EXPECT_EQ(Count(SLConsole::kOutputCheck), 4);
  EXPECT_EQ(Count(SLConsole::kSourceCombo), 0);
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(fDialog, kMonoCheck), GWL_STYLE) & WS_VISIBLE, 0) << "no mono routing without source routing";
  fWrites.clear();
  // Each pair's checks, off and on again: the rows are made anew after
  // each change, under new ids.
  for (int32_t pair : {0, 2, 4, 6}) {
    SCOPED_TRACE(pair);
    const auto k = static_cast<uint32_t>(pair);
    Click(Console().ControlOf(SLConsole::kOutputCheck, pair), false);
    EXPECT_EQ(Source(k), -2);
    EXPECT_EQ(Source(k + 1), -2) << "the odd output follows its pair";
    Click(Console().ControlOf(SLConsole::kOutputCheck, pair), true);
    EXPECT_EQ(Source(k), -1);
    EXPECT_EQ(Source(k + 1), -1);
    Click(Console().ControlOf(SLConsole::kInputCheck, pair), false);
    EXPECT_FALSE(InputOn(k));
    EXPECT_FALSE(InputOn(k + 1)) << "the odd input follows its pair";
    Click(Console().ControlOf(SLConsole::kInputCheck, pair), true);
    EXPECT_TRUE(InputOn(k));
    EXPECT_TRUE(InputOn(k + 1));
  }
  const std::vector<Write> writes = Writes();
  ASSERT_FALSE(writes.empty());
  for (const Write& w : writes) {
    if (w.op == kSetOutputEnabled) EXPECT_TRUE(w.value == -1 || w.value == -2) << w.channel << ": " << w.value;
    else EXPECT_TRUE(w.value == 0 || w.value == 1) << w.channel << ": " << w.value;
    EXPECT_LT(w.channel, 8u) << "a write outside the box's bank";
  }
}

TEST_F(RoutingRules, LeavingRoutingMakesEveryMixedBankWholeAndLeavesWholeBanksAlone) {
  BootWithBoxes({{0, Nano({8, 8, 8}, 24)}});
  OpenRouting();
  // A fresh card plays the box's first bank (channels 0-7) and leaves the
  // others (8-15, 16-23) off.
  for (uint32_t k = 0; k < 24; ++k) {
    ASSERT_EQ(Source(k), k < 8 ? -1 : -2) << k;
    ASSERT_EQ(InputOn(k), k < 8) << k;
  }
  // Bank 1: one output pair off. Bank 2: one input pair on. Bank 3 stays
  // whole.
  Click(Console().ControlOf(SLConsole::kOutputCheck, 2), false);
  Click(Console().ControlOf(SLConsole::kInputCheck, 10), true);
  ASSERT_EQ(Source(2), -2);
  ASSERT_TRUE(InputOn(10));
  fWrites.clear();
  Click(kRoutingCheck, false);
  ASSERT_FALSE(Console().RoutingEnabled());
  for (uint32_t k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Source(k), -1) << "a bank with anything on comes back whole and on";
    EXPECT_TRUE(InputOn(k));
  }
  for (uint32_t k = 16; k < 24; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Source(k), -2);
    EXPECT_FALSE(InputOn(k));
  }
  for (const Write& w : Writes()) EXPECT_LT(w.channel, 16u) << "the whole bank was written to";
}

// A streaming client holds the card: every change the panel makes is
// refused with application error 2 before anything reaches the card.
TEST_F(RoutingRules, AStreamingClientStopsEveryChangeBeforeItIsWritten) {
  BootWithBoxes({{0, Nano({8, 8}, 16)}});
  OpenRouting();
  StatusBlock s{};
  const uint32_t player = zarn::RegisterClient(&s, 1, ClientTarget{});
  ASSERT_NE(player, 0u) << s.text;
  zarn::StartClientAudio(&s, player);
  ASSERT_EQ(s.code, 0u) << s.text;
  // The panel hears of the new client before the user clicks.
  Idle();
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"output check", [&] { Console().OnCheckBox(Console().ControlOf(SLConsole::kOutputCheck, 0), false); }},
      {"input check", [&] { Console().OnCheckBox(Console().ControlOf(SLConsole::kInputCheck, 2), false); }},
      {"routing off", [&] { Console().OnCheckBox(kRoutingCheck, false); }},
      {"format", [&] { Console().OnComboSelect(Console().ControlOf(SLConsole::kFormatCombo, 1), 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fWrites.clear();
    uint32_t thrown = 0;
    try {
      c.act();
    } catch (uint32_t code) {
      thrown = code;
    }
    EXPECT_EQ(thrown, SLConsole::kCardInUse);
    EXPECT_TRUE(Writes().empty()) << Writes().size() << " channel write(s)";
    EXPECT_EQ(Source(0), -1);
    EXPECT_TRUE(InputOn(2));
  }
  zarn::StopClientAudio(&s, player);
  zarn::UnregisterClient(&s, player);
  Idle();
  // With the card free again the same click goes through.
  Click(Console().ControlOf(SLConsole::kOutputCheck, 0), false);
  EXPECT_EQ(Source(0), -2);
  EXPECT_EQ(Source(1), -2);
}

// The same rules with per-output source choice. The driver of this card
// family answers feature 0 as absent, so here the console is told it is
// present; every other call, and every source the console writes, goes
// to the booted card, which keeps each output's source as it is written.
class SourceRouting : public RoutingRules {
 protected:
  void SetUp() override {
    RoutingRules::SetUp();
    AnswerSourceRouting();
    // Inputs and outputs 0-6 on link 0 (7 is absent), and a box of 24 on
    // the last link, so the card's last input (95) is there.
    BootWithBoxes({{0, Nano({8}, 7)}, {3, Nano({8, 8, 8}, 24)}});
    OpenRouting();
    ASSERT_TRUE(Console().RoutingSupported());
  }
  static void SetSource(uint32_t k, int32_t v) {
    StatusBlock s{};
    zarn::SetOutputEnabled(&s, k, static_cast<uint32_t>(v), 0);
    ASSERT_EQ(s.code, 0u) << s.text;
  }
  // The card's state changed behind the console: showing the first slot
  // again makes its rows from what the card holds now.
  void Reread() {
    ASSERT_EQ(ComboTexts(kInterfaceCombo).size(), 2u);
    Console().OnComboSelect(kInterfaceCombo, 1);
    Idle();
    ASSERT_EQ(Console().ShownSlot(), 0);
  }
  // The user picks input (or -1, -2) `v` in the source combo of channel ch.
  void PickSource(int ch, int32_t v) {
    const int32_t combo = Console().ControlOf(SLConsole::kSourceCombo, ch);
    ASSERT_NE(combo, 0) << "channel " << ch << " has no source combo";
    const GrowableArray& items = Console().Items(combo);
    int n = 0;
    for (int32_t i = 0; i < items.Count() && n == 0; ++i)
      if (items.Item<ComboItem>(i).id == v) n = i + 1;
    ASSERT_GT(n, 0) << v << " is not offered";
    SendMessageA(GetDlgItem(fDialog, combo), CB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
    Console().OnComboSelect(combo, n);
    Idle();
  }
  // What the source combo of channel ch shows: an item's id, or -200 for
  // no selection.
  int32_t ShownSource(int ch) {
    const int32_t combo = Console().ControlOf(SLConsole::kSourceCombo, ch);
    if (combo == 0) return -300;
    const LRESULT n = SendMessageA(GetDlgItem(fDialog, combo), CB_GETCURSEL, 0, 0);
    if (n < 0) return -200;
    return Console().Items(combo).Item<ComboItem>(static_cast<int32_t>(n)).id;
  }
};

TEST_F(SourceRouting, InStereoThePartnerTakesTheNeighbouringInput) {
  EXPECT_FALSE(Console().MonoRouting());
  EXPECT_EQ(Count(SLConsole::kOutputCheck), 0);
  EXPECT_GT(Count(SLConsole::kSourceCombo), 0);
  EXPECT_NE(GetWindowLongPtrW(GetDlgItem(fDialog, kMonoCheck), GWL_STYLE) & WS_VISIBLE, 0);
  const struct {
    int32_t even, odd;  // the pair's sources before the choice
    int32_t chosen;     // for the even output
    int32_t partner;    // the odd output's source after it
    int32_t shown;      // what the pair's combo shows when read anew
  } cases[] = {
      {-1, -1, 4, 5, 4},
      {-1, -1, 94, 95, 94},
      // Input 7 is absent: both outputs play input 6, which read anew is
      // not a stereo pair.
      {-1, -1, 6, 6, -200},
      {4, 5, -2, -2, -2},
      {-2, -2, -1, -1, -1},
      {-2, -2, 2, 3, 2},
  };
  for (uint32_t pair : {0u, 2u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "output " << pair << ": " << c.even << "/" << c.odd << " -> " << c.chosen);
      SetSource(pair, c.even);
      SetSource(pair + 1, c.odd);
      Reread();
      PickSource(static_cast<int>(pair), c.chosen);
      EXPECT_EQ(Source(pair), c.chosen);
      EXPECT_EQ(Source(pair + 1), c.partner);
      Reread();
      EXPECT_EQ(ShownSource(static_cast<int>(pair)), c.shown);
    }
  }
}

TEST_F(SourceRouting, APairWhoseOddOutputDoesNotFollowShowsNoSource) {
  const struct {
    int32_t even, odd;
    int32_t shown;
  } cases[] = {
      {4, 5, 4}, {4, 7, -200}, {4, -1, -200}, {-2, -2, -2}, {-2, -1, -200}, {-2, 3, -200}, {-1, -1, -1},
      // The even output plays from the computer: shown as such (the odd
      // one should too; the console only traces it).
      {-1, -2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.even << "/" << c.odd);
    SetSource(0, c.even);
    SetSource(1, c.odd);
    Reread();
    EXPECT_EQ(ShownSource(0), c.shown);
    EXPECT_EQ(ShownSource(1), -300) << "stereo rows have one combo per pair";
  }
}

TEST_F(SourceRouting, InMonoThePartnerFollowsOnlyIntoAndOutOfTheComputer) {
  Click(kMonoCheck, true);
  ASSERT_TRUE(Console().MonoRouting());
  const struct {
    int32_t two, three;  // outputs 2 and 3 before the choice
    int ch;              // the output chosen for
    int32_t chosen;
    int32_t partner;     // the other output of the pair after it
  } cases[] = {
      {-1, -1, 2, -2, -2},
      {4, 6, 2, 1, 6},
      {5, 80, 2, 1, 80},
      {4, -2, 2, 1, -2},
      {-1, -1, 2, 4, 5},
      // Input 7 is absent.
      {-1, -1, 2, 6, 6},
      // Past the last input the neighbour is input 0, below input 0 the
      // last one.
      {-1, -1, 2, 95, 0},
      {-1, -1, 3, 0, 95},
      {-2, 4, 3, -1, -1},
      {-1, -1, 3, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.two << "/" << c.three << ": output " << c.ch << " -> " << c.chosen);
    SetSource(2, c.two);
    SetSource(3, c.three);
    Reread();
    const uint32_t k = static_cast<uint32_t>(c.ch), partner = k % 2 ? k - 1 : k + 1;
    PickSource(c.ch, c.chosen);
    EXPECT_EQ(Source(k), c.chosen);
    EXPECT_EQ(Source(partner), c.partner);
    EXPECT_EQ(ShownSource(static_cast<int>(partner)), c.partner) << "the partner's combo follows";
  }
}

TEST_F(SourceRouting, InputsChangeInPairsInEveryMode) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "stereo");
    if (mono != Console().MonoRouting()) Click(kMonoCheck, mono);
    ASSERT_EQ(Console().MonoRouting(), mono);
    // Stereo rows carry the even channel's check box; mono rows each
    // channel's own.
    const struct {
      int ch;
      bool on;
    } clicks[] = {{5, false}, {4, true}, {4, false}, {5, true}};
    for (const auto& c : clicks) {
      const int row = mono ? c.ch : c.ch - c.ch % 2;
      SCOPED_TRACE(c.ch);
      Click(Console().ControlOf(SLConsole::kInputCheck, row), c.on);
      EXPECT_EQ(InputOn(4), c.on);
      EXPECT_EQ(InputOn(5), c.on);
      EXPECT_EQ(Console().ControlOf(SLConsole::kInputCheck, 5) != 0, mono);
    }
  }
}

}  // namespace
