// The checked PCI card host and its mixer model against the card stand-in,
// whose method switch plays a small card: cells, pairings, inputs, outputs
// and talkback kept in memory.

// Fields of the packed wire records are compared as values (+field): gtest
// takes its arguments by reference, and a reference to a packed field may
// be misaligned.

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/SLHost.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "clientapi/testing/FakeCard.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "clientapi/tests/PollUntil.h"
#include "drivers/interface/shell/NotifySink.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window_system.h"

namespace {

using zarn::MakeMixerChange;
using zarn::SLHost;

constexpr uint32_t kN = 96;

using clientapi_testing::FakeCard;

class Recorder : public zarn::MixerObserver {
 public:
  void MixerUpdated(const std::vector<zarn::MixerChange>& updates) override {
    batches.push_back(updates);
  }
  std::vector<std::vector<zarn::MixerChange>> batches;
};

class SLHostTest : public ClientApiFixture {
 protected:
  void SetUp() override {
    ClientApiFixture::SetUp();
    // Inputs 0 and 1 are stored as a pair; eight inputs and outputs 0 and
    // 2 are usable, and the outputs' enabled value is 1.
    fFake.pairing[1] = 0;
    for (uint32_t i = 0; i < kN; ++i) {
      fFake.inputActive[i] = fFake.inputEnabled[i] = i < 8;
      fFake.outputActive[i] = i == 0 || i == 2;
      fFake.outputEnabled[i] = 1;
    }
    fCardSwitch.SetHandler(
        [this](ApiSession& session, uint32_t op, ParamBlockReader& reader) { return fFake.Handle(session, op, reader); });
  }
  uint32_t Ops(uint32_t op) { return fFake.ops[op]; }

  FakeCard fFake;
};

TEST_F(SLHostTest, SignsInBuildsTheViewAndSignsOutAgain) {
  {
    SLHost host;
    EXPECT_EQ(host.ClientId(), 0x21);
    EXPECT_EQ(fFake.tickClient, 0x21u);
    EXPECT_NE(+fFake.tickTarget.callback, 0u);
    EXPECT_EQ(host.SampleRate(), 48000u);
    EXPECT_DOUBLE_EQ(host.SamplesPerMs(), 48.0);
    // 8 usable inputs; 0 and 1 are one stereo strip.
    EXPECT_EQ(host.StripCount(), 7u);
    EXPECT_TRUE(host.Strips().IsStereoStrip(0));
    EXPECT_EQ(host.ActiveOutputPairs(), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(Ops(158), 96u);
    EXPECT_EQ(fFake.pairing[0], fFake.pairing[1]);
    EXPECT_NE(fFake.pairing[2], fFake.pairing[3]);
  }
  EXPECT_EQ(fFake.unregistered, 0x21u);
  EXPECT_EQ(+fFake.tickTarget.callback, 0u);
  EXPECT_FALSE(zarn::Dispatcher().HasSession());
}

TEST_F(SLHostTest, ConstructionWithoutTheCardDriverThrowsCode15) {
  fCard.reset();
  try {
    SLHost host;
    FAIL() << "no exception";
  } catch (const zarn::ZARN_Exception& e) {
    EXPECT_EQ(e.code, 15);
    EXPECT_STREQ(zarn::CardErrorText(e.code), "Internal Strandlok driver logic error");
  }
}

TEST_F(SLHostTest, RefreshRunsOnlyAfterSettingsChangeAgain) {
  SLHost host;
  const uint32_t pairingsSent = Ops(158);
  EXPECT_FALSE(host.RefreshIfSettingsChanged());
  EXPECT_EQ(Ops(158), pairingsSent);
  EXPECT_EQ(fFake.commits, 1u);
  for (const uint32_t code : {4u, 5u}) {
    host.OnDriverNotification(code, 0);
    Recorder recorder;
    host.AddMixerObserver(&recorder);
    EXPECT_TRUE(host.RefreshIfSettingsChanged());
    EXPECT_FALSE(host.RefreshIfSettingsChanged());
    host.RemoveMixerObserver(&recorder);
    // One class-8 update per rebuild.
    size_t views = 0;
    for (const auto& batch : recorder.batches)
      for (const auto& update : batch) views += update.changeClass == SLHost::kClassView;
    EXPECT_EQ(views, 1u);
  }
  EXPECT_EQ(Ops(158), pairingsSent + 2 * 96);
  host.OnDriverNotification(7, 0);
  EXPECT_FALSE(host.RefreshIfSettingsChanged());
}

TEST_F(SLHostTest, DriverEventsAndTicksArriveThroughTheSession) {
  SLHost host;
  EXPECT_TRUE(host.TakeDriverEventFlag());
  EXPECT_FALSE(host.TakeDriverEventFlag());
  uint8_t tick[32] = {};
  EXPECT_FALSE(host.TakeTick(tick));

  ASSERT_TRUE(NotifySink::PostEvent(fFake.eventTarget, 8, 0, 0));
  EXPECT_TRUE(PollUntil([&] { return host.TakeDriverEventFlag(); }));

  PeriodStamp stamp{};
  std::memset(&stamp, 0x5C, sizeof(stamp));
  stamp.position = 0x0102030405060708ull;
  ASSERT_TRUE(NotifySink::PostTick(fFake.tickTarget, stamp));
  ASSERT_TRUE(PollUntil([&] { return host.TakeTick(tick); }));
  EXPECT_EQ(std::memcmp(tick, &stamp, 32), 0);
  EXPECT_FALSE(host.TakeTick(tick));
}

TEST_F(SLHostTest, OutOfRangeChannelsGetNeutralAnswersWithoutADriverCall) {
  SLHost host;
  fCardSwitch.Clear();
  fCardSwitch.SetHandler(
      [this](ApiSession& session, uint32_t op, ParamBlockReader& reader) { return fFake.Handle(session, op, reader); });
  EXPECT_EQ(host.GetMixInputPan(0, 96), 64u);
  EXPECT_EQ(host.GetMixInputBalance(96, 0), 64u);
  EXPECT_EQ(host.GetMixInputWidth(0, 96), 64u);
  EXPECT_EQ(host.GetMixInputLevel(0, 96), 0u);
  EXPECT_TRUE(host.GetMixInputMute(0, 96));
  EXPECT_FALSE(host.GetMixInputSolo(0, 96));
  EXPECT_EQ(host.GetInputTrim(96), 0u);
  host.SetInputTrim(96, 100);
  host.SetMixInputLevel(0, 96, 100);
  EXPECT_EQ(fCardSwitch.CallCount(), 0u);
}

TEST_F(SLHostTest, CardTypeGivesChannelsPerSlotAndErrorsThrowWithTheDriverText) {
  SLHost host;
  fFake.cardType = 1;
  EXPECT_EQ(host.GetCardChannelsPerSlot(), 24u);
  fFake.cardType = 2;
  EXPECT_EQ(host.GetCardChannelsPerSlot(), 48u);
  fFake.failOp = 21;
  fFake.failCode = 14;
  try {
    host.GetSampleRate();
    FAIL();
  } catch (const zarn::ZARN_Exception& e) {
    EXPECT_EQ(e.code, 14);
    EXPECT_STREQ(e.text, "Error 14 card 1\n");
    EXPECT_STREQ(zarn::CardErrorText(e.code), "An Strandlok driver client passed a bad parameter");
  }
  // The next wrapper starts with a clear record, so the card performs it.
  fFake.failOp = 0;
  EXPECT_EQ(host.GetSampleRate(), 48000u);
  EXPECT_STREQ(zarn::CardErrorText(99), "Unknown Error");
}

TEST_F(SLHostTest, NamesComeBackNarrowedAndBounded) {
  SLHost host;
  char name[200];
  host.GetInputChannelName(3, name);
  EXPECT_STREQ(name, "Analog 1");
  fFake.name = std::u16string(300, u'n');
  host.GetInputChannelName(3, name);
  EXPECT_EQ(std::strlen(name), 127u);
  EXPECT_TRUE(host.GetInterfaceClockSourceName(7, 0, name));
  EXPECT_STREQ(name, "X");
  EXPECT_FALSE(host.GetInterfaceClockSourceName(7, 1, name));
  EXPECT_STREQ(name, "");
}

TEST_F(SLHostTest, LatenciesAndMonitoringCombineTheirReadings) {
  SLHost host;
  uint32_t total = 0, sum = 0;
  host.GetLatencies(&total, &sum);
  // O + I + 2 x (16 M - 16 M S) with M 4, S 2, I 100, O 60.
  EXPECT_EQ(total, static_cast<uint32_t>(60 + 100 + 2 * (64 - 128)));
  EXPECT_EQ(sum, 160u);
  EXPECT_FALSE(host.IsInputMonitoringTaken());
  fFake.buffersUnmapped = 0;
  EXPECT_TRUE(host.IsInputMonitoringTaken());
  fFake.buffersUnmapped = 1;
  fFake.takeover = 1;
  EXPECT_TRUE(host.IsInputMonitoringTaken());
}

TEST_F(SLHostTest, ErrorBoxesShowTheConsoleStrings) {
  std::vector<std::u16string> texts;
  std::vector<std::u16string> captions;
  platform::ui::SetMessageBoxHandler([&](HWND, const char16_t* text, const char16_t* caption, UINT) {
    texts.push_back(text);
    captions.push_back(caption);
    return IDOK;
  });
  zarn::ZARN_Exception e{};
  e.code = 31;
  e.ShowMessage();
  zarn::ShowAppError(4);
  zarn::ShowUnknownExceptionMessage();
  platform::ui::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], u"Unable to set the frame rate because it is being controlled by another application");
  EXPECT_EQ(texts[1], u"The frame rate cannot change because another application is controlling it.");
  EXPECT_EQ(texts[2], u"Unknown error, Exception is not a known ZARN Strandlok exception.");
  EXPECT_EQ(captions[0], u"ZARN Strandlok");
}

class CardMixerTest : public SLHostTest {
 protected:
  void Post(uint32_t changeClass, uint32_t parameter, uint32_t position, uint32_t strip, uint32_t value) {
    fHost->PostMixerChange(MakeMixerChange(changeClass, parameter, position, strip, value));
  }
  void SetUp() override {
    SLHostTest::SetUp();
    fHost = std::make_unique<SLHost>();
  }
  void TearDown() override {
    fHost.reset();
    SLHostTest::TearDown();
  }
  std::unique_ptr<SLHost> fHost;
};

TEST_F(CardMixerTest, BalanceOfAStereoStripSetsTheChannelLevels) {
  constexpr uint32_t L = 20000;
  struct Case {
    uint32_t balance, left, right;
  };
  for (const Case c : {Case{64, L, L}, Case{0, L, 0}, Case{128, 0, L}, Case{96, L * 3 / 4, L}}) {
    SCOPED_TRACE(c.balance);
    fFake.level[0][0] = fFake.level[0][1] = L;
    Post(SLHost::kClassStrip, SLHost::kPan, 0, 0, c.balance);
    fHost->CommitMixerChanges();
    EXPECT_EQ(fFake.level[0][0], c.left);
    EXPECT_EQ(fFake.level[0][1], c.right);
    EXPECT_EQ(fFake.pan[0][0], 0u);
    EXPECT_EQ(fFake.pan[0][1], 128u);
    EXPECT_EQ(fFake.balance[0][0], c.balance);
    EXPECT_EQ(fFake.balance[0][1], c.balance);
  }
}

TEST_F(CardMixerTest, WidthOfALinkedStereoStripSetsMirroredPans) {
  fHost->SetMixerOptions(SLHost::kOptionLinkPairs);
  Post(SLHost::kClassStrip, SLHost::kPan, 0, 0, 32);
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.pan[0][0], 32u);
  EXPECT_EQ(fFake.pan[0][1], 96u);
  EXPECT_EQ(fFake.width[0][0], 32u);
  EXPECT_EQ(fFake.width[0][1], 32u);
}

TEST_F(CardMixerTest, LinkedMonoStripMirrorsThePanToItsPartner) {
  fHost->SetMixerOptions(SLHost::kOptionLinkPairs);
  // Strip 1 is input 2 alone.
  ASSERT_EQ(fHost->Strips().GetEnabledInput(1), 2u);
  Post(SLHost::kClassStrip, SLHost::kPan, 1, 1, 40);
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.pan[2][2], 40u);
  EXPECT_EQ(fFake.pan[2][3], 88u);
}

TEST_F(CardMixerTest, ValuesAreClampedToTheirRanges) {
  struct Case {
    uint32_t parameter, value, expected;
  };
  for (const Case c : {Case{SLHost::kLevel, 40000, 32768}, Case{SLHost::kTrim, 10, 64}, Case{SLHost::kTrim, 300, 255},
                       Case{SLHost::kPan, 200, 128}}) {
    SCOPED_TRACE(c.value);
    Post(SLHost::kClassStrip, c.parameter, 0, 1, c.value);
    fHost->CommitMixerChanges();
    const uint32_t got = c.parameter == SLHost::kTrim    ? fFake.trim[2]
                         : c.parameter == SLHost::kLevel ? fFake.level[0][2]
                                                         : fFake.pan[0][2];
    EXPECT_EQ(got, c.expected);
  }
  Post(SLHost::kClassOutput, SLHost::kFader, 1, 0, 50000);
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.fader[2], 32768u);
}

TEST_F(CardMixerTest, AllPositionsOptionTogglesTalkbackRegardlessOfTheValue) {
  fHost->SetMixerOptions(SLHost::kOptionAllPositions);
  Post(SLHost::kClassOutput, SLHost::kTalkback, 0, 0, 0);
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.talkback, 1u);
  Post(SLHost::kClassOutput, SLHost::kTalkback, 0, 0, 1);
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.talkback, 0u);
}

TEST_F(CardMixerTest, FailedCommitKeepsOnlyTheRequestsNotYetApplied) {
  fHost->SetMixerOptions(SLHost::kOptionAllPositions);
  Post(SLHost::kClassOutput, SLHost::kTalkback, 0, 0, 0);
  Post(SLHost::kClassStrip, SLHost::kLevel, 0, 1, 1000);
  fFake.failOp = 105;
  fFake.failCode = 14;
  EXPECT_THROW(fHost->CommitMixerChanges(), zarn::ZARN_Exception);
  EXPECT_EQ(fFake.talkback, 1u);
  EXPECT_EQ(fHost->PendingRequests(), 1u);
  fFake.failOp = 0;
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.talkback, 1u);  // not toggled back
  EXPECT_EQ(fFake.level[0][2], 1000u);
  EXPECT_EQ(fFake.level[2][2], 1000u);
  EXPECT_EQ(fHost->PendingRequests(), 0u);
}

TEST_F(CardMixerTest, ObserversReceiveReadBackValuesOnce) {
  Recorder recorder;
  fHost->AddMixerObserver(&recorder);
  fHost->AddMixerObserver(&recorder);
  Post(SLHost::kClassStrip, SLHost::kLevel, 1, 1, 40000);
  Post(SLHost::kClassStrip, SLHost::kMute, 5, 1, 1);  // position out of range: dropped
  fHost->CommitMixerChanges();
  ASSERT_EQ(recorder.batches.size(), 1u);
  ASSERT_EQ(recorder.batches[0].size(), 1u);
  EXPECT_EQ(recorder.batches[0][0].parameter, SLHost::kLevel);
  EXPECT_EQ(+recorder.batches[0][0].position, 1u);
  EXPECT_EQ(recorder.batches[0][0].value, 32768u);
  fHost->RemoveMixerObserver(&recorder);
}

TEST_F(CardMixerTest, MakingAndSplittingAStereoStripChangesThePairings) {
  ASSERT_EQ(fHost->StripCount(), 7u);
  fFake.trim[2] = 100;
  fHost->MakeStereoStrip(1);
  EXPECT_EQ(fHost->StripCount(), 6u);
  EXPECT_TRUE(fHost->Strips().IsStereoStrip(1));
  EXPECT_EQ(fFake.pairing[2], fFake.pairing[3]);
  EXPECT_EQ(fFake.trim[3], 100u);
  fHost->SplitStereoStrip(1);
  EXPECT_EQ(fHost->StripCount(), 7u);
  EXPECT_NE(fFake.pairing[2], fFake.pairing[3]);
}

TEST_F(CardMixerTest, HoldDefersCommits) {
  fHost->BeginHold();
  Post(SLHost::kClassStrip, SLHost::kLevel, 0, 1, 500);
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.level[0][2], 0u);
  fHost->EndHold();
  fHost->CommitMixerChanges();
  EXPECT_EQ(fFake.level[0][2], 500u);
}

}  // namespace
