// The console model against the stand-in card: every user action as the
// driver calls it makes, the refresh after driver events, the displays and
// lamps on the 100 ms idle step, and the clock list of card and interfaces.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "clientapi/sl/ZARN_Exception.h"
#include "clientapi/tests/PollUntil.h"
#include "consoles/smpte-console/console/tests/ConsoleFixture.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/win32/clock.h"

namespace smpte_console::testing {
namespace {

using clientapi_testing::FakeCard;
using Write = FakeCard::Write;
constexpr uint32_t kClient = FakeCard::kClientId;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class SMPTEConsoleTest : public ConsoleFixture {};

TEST_F(SMPTEConsoleTest, FreewheelDurationsKeepTheClockAtLeastAsLongAsTheAddress) {
  Open();
  Choose(fConsole->fAddress, 8);  // "infinite"
  ASSERT_EQ(LastMenu().size(), 9u);
  EXPECT_EQ(LastMenu()[8], u"infinite");
  EXPECT_EQ(fFake.WritesOf(34).back(), (Write{34, kInfinite, kInfinite, 0}));
  EXPECT_EQ(fConsole->fAddress.Text(), u"infinite");
  EXPECT_EQ(fConsole->ClockIndex(), 9);

  Choose(fConsole->fAddress, 5);  // "2 seconds"; the clock stays infinite
  EXPECT_EQ(fFake.WritesOf(34).back(), (Write{34, 2000, kInfinite, 0}));
  Choose(fConsole->fClock, 1);  // "1 second" lowers the address to it
  ASSERT_EQ(LastMenu().size(), 10u);
  EXPECT_EQ(fFake.WritesOf(34).back(), (Write{34, 1000, 1000, 0}));
  EXPECT_EQ(fConsole->AddressIndex(), 4);
  // Dismissed: the marked item comes back and is sent again unchanged.
  fFake.TakeWrites();
  Choose(fConsole->fClock, -1);
  EXPECT_EQ(fFake.WritesOf(34), (std::vector<Write>{{34, 1000, 1000, 0}}));
}

struct RateCase {
  int item;
  uint32_t rate;
  uint32_t format;
  bool drop;
  const char16_t* label;
};

TEST_F(SMPTEConsoleTest, FrameRatesSendTheirRateAndFormatUnderTheTimecodeRole) {
  Open();
  for (const RateCase& c : {RateCase{3, 2, 3, false, u"29.97 fps Non-Drop"}, RateCase{2, 2, 2, true, u"29.97 fps Drop"},
                            RateCase{4, 3, 3, false, u"30 fps"}, RateCase{0, 0, 0, false, u"24 fps"}}) {
    SCOPED_TRACE(c.item);
    fFake.TakeWrites();
    Choose(fConsole->fFrameRate, c.item);
    EXPECT_EQ(fFake.writes, (std::vector<Write>{{29, kClient, 1, 0}, {31, kClient, c.rate, c.format}, {29, kClient, 0, 0}}));
    EXPECT_EQ(fFake.smpteOwner, -1);
    ASSERT_TRUE(fFake.PostEvent(6));
    ASSERT_TRUE(PollUntil([&] { return fConsole->RefreshRequested(); }));
    fConsole->Idle();
    EXPECT_FALSE(fConsole->RefreshRequested());
    EXPECT_EQ(fConsole->fReaderDisplay.IsDropFrame(), c.drop);
    EXPECT_EQ(fConsole->fGeneratorDisplay.IsDropFrame(), c.drop);
    EXPECT_EQ(fConsole->fFrameRate.Text(), c.label);
    EXPECT_EQ(fConsole->FrameRateIndex(), c.item);
  }
}

TEST_F(SMPTEConsoleTest, AFailedFrameRateChangeGivesTheTimecodeRoleBack) {
  Open();
  fFake.failOp = 31;
  fFake.failCode = 14;
  try {
    Choose(fConsole->fFrameRate, 1);
    ADD_FAILURE() << "the driver's error did not reach the window";
  } catch (const zarn::ZARN_Exception& e) {
    EXPECT_EQ(e.code, 14);
  }
  EXPECT_EQ(fFake.smpteOwner, -1);
  EXPECT_EQ(fFake.WritesOf(29).back(), (Write{29, kClient, 0, 0}));
}

TEST_F(SMPTEConsoleTest, WithTheRoleOwnedElsewhereFrameRateOnlySaysWho) {
  Open();
  fFake.smpteOwner = 7;
  fFake.smpteOwnerName = u"ZARN Transport";
  fFake.TakeWrites();
  Choose(fConsole->fFrameRate, 1);
  EXPECT_TRUE(fMenus.empty());
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].text, U(zarn::CardConsoleString(104)) + u"ZARN Transport.");
  EXPECT_EQ(fBoxes[0].caption, u"Error");
  EXPECT_EQ(fBoxes[0].type & 0xF, static_cast<UINT>(MB_OK));
  EXPECT_TRUE(fFake.writes.empty());
  // Claiming it anyway is the driver's error 31.
  fFake.smpteOwner = 7;
  EXPECT_THROW(fConsole->SetSMPTEOwner(true), zarn::ZARN_Exception);
}

TEST_F(SMPTEConsoleTest, StripeStartsTheGeneratorAtTheDisplayedTimeInSamples) {
  Open();
  ASSERT_TRUE(fConsole->fGeneratorDisplay.IsEditable());
  fConsole->fGeneratorDisplay.SetFieldValue(SmpteDisplay::kHours, 1);
  fFake.TakeWrites();
  fConsole->ButtonChanged(true, &fConsole->fStripe, 0);
  // One hour at 48000 Hz.
  EXPECT_EQ(fFake.writes, (std::vector<Write>{{43, 0, 0, 0}, {45, 0, 172800000, 0}}));
  fFake.generatorTime = 90000 + 25;
  fConsole->RefreshAll();
  EXPECT_TRUE(fConsole->fStripe.IsOn());
  EXPECT_FALSE(fConsole->fGeneratorDisplay.IsEditable());
  fConsole->UpdateDisplays();
  EXPECT_EQ(fConsole->fGeneratorDisplay.FieldAt(SmpteDisplay::kSeconds).value, 1);
  EXPECT_EQ(fConsole->fGeneratorDisplay.FieldAt(SmpteDisplay::kHours).value, 1);
  fConsole->ButtonChanged(false, &fConsole->fStripe, 0);
  EXPECT_EQ(fFake.WritesOf(46).size(), 1u);
  // Regenerate and the third mode set the generation mode.
  fFake.TakeWrites();
  fConsole->ButtonChanged(true, &fConsole->fRegenerate, 0);
  fConsole->ButtonChanged(false, &fConsole->fRegenerate, 0);
  fConsole->ButtonChanged(true, &fConsole->fThirdMode, 0);
  EXPECT_EQ(fFake.writes, (std::vector<Write>{{43, 1, 0, 0}, {43, 0, 0, 0}, {43, 2, 0, 0}}));
}

TEST_F(SMPTEConsoleTest, OnlyTheEventsThatChangeWhatItShowsRefreshTheConsole) {
  Open();
  for (uint32_t code = 0; code <= 9; ++code) {
    fConsole->RefreshAll();
    fConsole->OnDriverNotification(code, 0);
    const bool wanted = code == 1 || (code >= 4 && code <= 7);
    EXPECT_EQ(fConsole->RefreshRequested(), wanted) << code;
  }
  // A refresh waits for the next idle step, which then comes at once.
  platform::Clock::SetManual(true);
  fConsole->RefreshAll();
  fConsole->Idle();
  const uint32_t steps = fConsole->IdleSteps();
  fConsole->Idle();
  EXPECT_EQ(fConsole->IdleSteps(), steps);
  fFake.frameFormat = fFake.frameRate = 2;
  fConsole->OnDriverNotification(6, 0);
  fConsole->Idle();
  EXPECT_EQ(fConsole->IdleSteps(), steps + 1);
  EXPECT_TRUE(fConsole->fReaderDisplay.IsDropFrame());
  platform::Clock::AdvanceMs(99 - GetTickCount() % 100);
  fConsole->Idle();
  EXPECT_EQ(fConsole->IdleSteps(), steps + 1);
  platform::Clock::AdvanceMs(1);
  fConsole->Idle();
  EXPECT_EQ(fConsole->IdleSteps(), steps + 2);
  platform::Clock::SetManual(false);
}

TEST_F(SMPTEConsoleTest, TheReaderShowsTheSamplePositionOnlyWhileItDeliversAddress) {
  Open();
  fFake.frameRate = fFake.frameFormat = 1;
  auto tick = [&](uint64_t position) {
    uint8_t record[32] = {};
    std::memcpy(record, &position, sizeof position);
    fConsole->OnTimecode(record);
    fConsole->UpdateDisplays();
  };
  // 01:00:00:05 at 25 fps.
  const uint64_t position = (90000ull + 5) * 48000 / 25;
  fFake.syncState = 1;
  tick(position);
  EXPECT_EQ(fConsole->SamplePosition(), position);
  EXPECT_EQ(fConsole->fReaderDisplay.FieldAt(SmpteDisplay::kHours).value, 1);
  EXPECT_EQ(fConsole->fReaderDisplay.FieldAt(SmpteDisplay::kFrames).value, 5);
  for (uint32_t state : {0u, 2u, 4u, 5u, 6u, 0xFFFFFFFFu}) {
    fFake.syncState = state;
    tick(position + 48000);
    EXPECT_EQ(fConsole->SamplePosition(), position) << state;
    EXPECT_EQ(fConsole->fReaderDisplay.FieldAt(SmpteDisplay::kSeconds).value, 0) << state;
  }
  fFake.syncState = 3;
  tick(position + 48000);
  EXPECT_EQ(fConsole->fReaderDisplay.FieldAt(SmpteDisplay::kSeconds).value, 1);
}

struct LampCase {
  uint32_t state;
  bool clock, address, freewheel;
};

TEST_F(SMPTEConsoleTest, LampsFollowTheSyncStateAndTachsBlinkInTheFirstThirdOfEachSecond) {
  Open();
  platform::Clock::SetManual(true);
  for (const LampCase& c : {LampCase{0, false, false, false}, LampCase{1, true, true, false},
                            LampCase{3, true, true, true}, LampCase{4, true, false, true},
                            LampCase{5, true, false, false}, LampCase{2, false, false, false}}) {
    SCOPED_TRACE(c.state);
    fFake.syncState = c.state;
    platform::Clock::AdvanceMs(100);
    fConsole->Idle();
    EXPECT_EQ(fConsole->fClockLamp.IsOn(), c.clock);
    EXPECT_EQ(fConsole->fAddressLamp.IsOn(), c.address);
    EXPECT_EQ(fConsole->fFreewheelLamp.IsOn(), c.freewheel);
  }
  // At 25 fps frames 0-8 of each second light the tachs (frame x 300 < 2500).
  fFake.syncState = 1;
  fFake.generatorRunning = 1;
  for (uint32_t frame : {0u, 8u, 9u, 24u}) {
    SCOPED_TRACE(frame);
    uint8_t record[32] = {};
    const uint64_t position = (250ull + frame) * 48000 / 25;
    std::memcpy(record, &position, sizeof position);
    fConsole->OnTimecode(record);
    fFake.generatorTime = 250 + frame;
    platform::Clock::AdvanceMs(100);
    fConsole->Idle();
    EXPECT_EQ(fConsole->fReaderTach.IsOn(), frame <= 8);
    EXPECT_EQ(fConsole->fGeneratorTach.IsOn(), frame <= 8);
  }
  fFake.generatorRunning = 0;
  platform::Clock::AdvanceMs(100);
  fConsole->Idle();
  EXPECT_FALSE(fConsole->fGeneratorTach.IsOn());
  platform::Clock::SetManual(false);
}

TEST_F(SMPTEConsoleTest, TheLevelKnobShowsOnlyForADestinationThatIsNoTimecodeOutput) {
  Open();
  EXPECT_FALSE(fConsole->LevelShown());
  EXPECT_FALSE(fConsole->fLevel.IsVisible());
  EXPECT_EQ(fConsole->fDestination.Text(), u"None");
  Choose(fConsole->fDestination, 2);  // "Analog 7", not dedicated
  EXPECT_EQ(LastMenu(), (std::vector<std::u16string>{u"None", u"SMPTE Out", u"Analog 7"}));
  EXPECT_EQ(fFake.smpteDestination, 0x201u);
  auto background = [&] {
    RecordingContext context;
    fConsole->Draw(context);
    return context.calls.size() == 1 ? context.calls[0].key : 0u;
  };
  EXPECT_EQ(background(), 10043u);
  fFake.outputLevel = 100 * 100 + 50;
  fConsole->RefreshAll();
  EXPECT_EQ(background(), 10042u);
  EXPECT_TRUE(fConsole->LevelShown());
  EXPECT_TRUE(fConsole->fLevel.IsVisible());
  EXPECT_EQ(fConsole->fLevel.Value(), 100);
  EXPECT_EQ(fConsole->fDestination.Text(), u"Analog 7");
  fFake.smpteDestination = 0x10001;
  fConsole->RefreshAll();
  EXPECT_FALSE(fConsole->LevelShown());
  EXPECT_FALSE(fConsole->fLevel.IsVisible());
  EXPECT_EQ(fConsole->fDestination.Text(), u"SMPTE Out");
  EXPECT_EQ(background(), 10043u);
  // A knob value v sends v x v.
  fConsole->KnobChanged(90, 0);
  EXPECT_EQ(fFake.WritesOf(53).back(), (Write{53, 8100, 0, 0}));
}

TEST_F(SMPTEConsoleTest, SourceMenuListsTheDriversSourcesAndMarksTheCurrentOne) {
  Open();
  EXPECT_EQ(fConsole->fSource.Text(), u"None");
  Choose(fConsole->fSource, 2);
  EXPECT_EQ(LastMenu(), (std::vector<std::u16string>{u"None", u"SMPTE In", u"Interface A LTC"}));
  EXPECT_EQ(fFake.smpteSource, 0x102u);
  EXPECT_EQ(fConsole->fSource.Text(), u"Interface A LTC");
  fMarked.clear();
  Choose(fConsole->fSource, 0);
  EXPECT_EQ(fMarked, (std::vector<int>{2}));
  EXPECT_EQ(fFake.smpteSource, 0u);
  EXPECT_EQ(fConsole->fSource.Text(), u"None");
}

class ClockListTest : public SMPTEConsoleTest {
 protected:
  void SetUp() override {
    SMPTEConsoleTest::SetUp();
    fFake.NameChannelsByBank();
    fFake.slotPresent = {1, 1, 0, 1};
    fFake.interfaceId = {0xA0, 0xA1, 0xA2, 0xA3};
    fFake.interfaceModel = {0x5472736B, 0x12345678, 0, 0x54726B33};  // Trosk, another, -, Troskmk3
    const std::vector<std::u16string> adat = {u"Word Clock", u"ADAT 1", u"ADAT 2", u"ADAT 3"};
    fFake.interfaceClockNames = {adat, {u"Word Clock", u"S/PDIF", u"Video"}, {}, adat};
    fFake.bankFormat[0] = {0, 1, 0};  // bank 1 of the Trosk is no ADAT
    fFake.bankFormat[3] = {2, 0, 0};  // bank 0 of the Troskmk3 is no ADAT
    fFake.clockAvailable[4] = true;   // video on slot 0
  }
};

TEST_F(ClockListTest, ListsTheCardsSourcesAndEveryInterfacesButNonAdatBanksOfTheTrosks) {
  Open();
  std::vector<std::pair<std::string, uint32_t>> list;
  for (const auto& entry : fConsole->ClockList()) list.push_back({entry.text, entry.code});
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"PCI-KQR: Internal / Internal", 0},
      {"PCI-KQR: ADAT / ADAT", 2},
      {"PCI-KQR: SMPTE / SMPTE", 3},
      {"Interface A: Video / SMPTE", 4},
      {"Interface A: Word Clock / Internal", 8 * 65536 + 0},
      {"Interface A: ADAT 1 / Internal", 8 * 65536 + 1},
      {"Interface A: ADAT 3 / Internal", 8 * 65536 + 3},
      {"Interface B: Word Clock / Internal", 9 * 65536 + 0},
      {"Interface B: S/PDIF / Internal", 9 * 65536 + 1},
      {"Interface B: Video / Internal", 9 * 65536 + 2},
      {"Interface D: Word Clock / Internal", 11 * 65536 + 0},
      {"Interface D: ADAT 2 / Internal", 11 * 65536 + 2},
      {"Interface D: ADAT 3 / Internal", 11 * 65536 + 3},
  };
  EXPECT_EQ(list, expected);
  EXPECT_EQ(fConsole->fClockAddress.Text(), u"PCI-KQR: Internal / Internal");
}

TEST_F(ClockListTest, ChoosingAnInterfaceSourceSetsItsSyncBankAndClearsTheOthers) {
  Open();
  fFake.TakeWrites();
  const uint32_t saves = fFake.saves;
  Choose(fConsole->fClockAddress, 9);  // "Interface B: Video / Internal"
  EXPECT_EQ(fConsole->ClockList()[9].code, (1u + 8u) * 65536u + 2u);
  EXPECT_EQ(fFake.writes,
            (std::vector<Write>{{25, 9, 0, 0}, {127, 0, 255, 0}, {126, 1, 2, 0}, {127, 3, 255, 0}}));
  EXPECT_EQ(fFake.saves, saves + 1);
  EXPECT_EQ(fConsole->CurrentClockCode(), 9 * 65536 + 2);
  EXPECT_EQ(fConsole->fClockAddress.Text(), u"Interface B: Video / Internal");
  // The menu now marks it; a card source clears every sync bank.
  fMarked.clear();
  fFake.TakeWrites();
  Choose(fConsole->fClockAddress, 1);
  EXPECT_EQ(fMarked, (std::vector<int>{9}));
  EXPECT_EQ(fFake.writes,
            (std::vector<Write>{{25, 2, 0, 0}, {127, 0, 255, 0}, {127, 1, 255, 0}, {127, 3, 255, 0}}));
  EXPECT_EQ(fConsole->fClockAddress.Text(), u"PCI-KQR: ADAT / ADAT");
  // A clock of a slot without an interface has no entry.
  fFake.clockSource = 10;
  EXPECT_EQ(fConsole->CurrentClockCode(), -1);
}

TEST_F(SMPTEConsoleTest, StopFreewheelZeroesTheDurationsForOneTickStep) {
  Open();
  fFake.freewheelAddress = 2000;
  fFake.freewheelClock = 5000;
  fFake.TakeWrites();
  platform::Clock::SetManual(true);
  const uint32_t start = TickCount();
  std::atomic<bool> done{false};
  std::thread clock([&] {
    // Time moves only to the console's wait.
    while (!done) {
      const platform::Ticks deadline = platform::Clock::NextDeadline();
      if (deadline != platform::kNever && deadline > platform::Clock::Now())
        platform::Clock::Advance(deadline - platform::Clock::Now());
      std::this_thread::yield();
    }
  });
  fConsole->fStopFreewheel.SetOn(true);
  fConsole->ButtonChanged(true, &fConsole->fStopFreewheel, 0);
  done = true;
  clock.join();
  EXPECT_EQ(fFake.writes, (std::vector<Write>{{34, 0, 0, 0}, {34, 2000, 5000, 0}}));
  EXPECT_EQ(TickCount(), start + 6);
  EXPECT_FALSE(fConsole->fStopFreewheel.IsOn());
  platform::Clock::SetManual(false);
  // Turning it off does nothing.
  fFake.TakeWrites();
  fConsole->ButtonChanged(false, &fConsole->fStopFreewheel, 0);
  EXPECT_TRUE(fFake.writes.empty());
}

}  // namespace
}  // namespace smpte_console::testing
