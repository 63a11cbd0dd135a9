// The routing rules on the booted card. Its driver offers no per-channel
// source routing (feature 0), so routing mode gives each pair of a bank
// one row with an input and an output check box: an output plays from the
// computer (-1) or not at all (-2), and both channels of a pair move
// together. Leaving routing mode makes every bank whole again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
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

}  // namespace
