// The provider against the simulated interface on the machine's PCI Express
// bus: the start sequence and the command records as the unit reads them,
// one command at a time with its 2-second limit, replies that do not match,
// requests before the start and after a pull, status messages and their
// bounds, the timing interval, and the drain of an overrun timing ring.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/interface/transports/ThunderboltClock.h"
#include "drivers/interface/transports/thunderbolt/tests/ThunderboltTestSupport.h"
#include "platform/wdm/hal.h"

namespace thunderbolt_test {
namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Completion {
  std::atomic<int> calls{0};
  std::atomic<NTSTATUS> status{STATUS_PENDING};
  static NTSTATUS Done(PDEVICE_OBJECT, void* context, NTSTATUS status) {
    auto* c = static_cast<Completion*>(context);
    c->status = status;
    ++c->calls;
    return STATUS_MORE_PROCESSING_REQUIRED;
  }
};

// On the manual clock: the unit posts no timing entry unless a test moves
// the clock, so the commands are the test's own.
class ProviderTest : public ThunderboltFixture {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    ThunderboltFixture::SetUp();
  }
};

TEST_F(ProviderTest, StartSequenceReadsTheProductAndEveryRecordIsByteExact) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  EXPECT_EQ(fProvider->ProductId(), 71u);
  EXPECT_EQ(fUnit->ProductId(), 71u);  // the subsystem id agrees
  ASSERT_EQ(fProvider->Start(), STATUS_SUCCESS);
  EXPECT_EQ(fProvider->GetUniqueID(), 0x47u);
  // 0x01020304: bits 0-7, bits 9-11 in the top three, bits 12-19, 20-27.
  uint8_t version[4];
  std::memcpy(version, fProvider->GetFirmwareVersion(), 4);
  EXPECT_EQ(version[0], 0x04);
  EXPECT_EQ(version[1], (0x01020304u >> 4) & 0xE0);
  EXPECT_EQ(version[2], 0x20);
  EXPECT_EQ(version[3], 0x10);

  AsyncRequest* write = fProvider->CreateWriteRequest(0x00ABCDEF);
  write->SetValue(0xCAFEBABE);
  EXPECT_EQ(write->Execute(), STATUS_SUCCESS);
  write->Release();
  EXPECT_EQ(fUnit->Register(0x00ABCDEF), 0xCAFEBABEu);
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(fProvider->WriteBlock(0x08000010, block, sizeof block));

  const auto commands = fUnit->Commands();
  ASSERT_EQ(commands.size(), 7u);
  // Stream control {flags, control} as a block write: s, 1, n, 0, address.
  const auto& first = commands[0].bytes;
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 1);
  EXPECT_EQ(first[2], 8);
  EXPECT_EQ(first[3], 0);
  EXPECT_EQ(Le32(first, 4), 0x0100010Bu);
  EXPECT_EQ(Le32(first, 8), 0xFFFF00B3u);
  EXPECT_EQ(Le32(first, 12), 1u);
  // The product: s, 4, address.
  EXPECT_EQ(commands[1].bytes, (std::vector<uint8_t>{2, 4, 0x02, 0x00, 0x00, 0xF0}));
  // 1920 frames: 30 units of 64, less one, with bit 0; timing wanted.
  EXPECT_EQ(Le32(commands[2].bytes, 8), 0x001D00B3u);
  EXPECT_EQ(Le32(commands[2].bytes, 12), 3u);
  EXPECT_EQ(fUnit->IntervalFrames(), 1920u);
  EXPECT_EQ(commands[3].bytes, (std::vector<uint8_t>{4, 4, 0x00, 0x00, 0x00, 0xF0}));
  // A quadlet write: s, 0, 0, 0, address, value.
  EXPECT_EQ(commands[5].bytes,
            (std::vector<uint8_t>{6, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0x00, 0xBE, 0xBA, 0xFE, 0xCA}));
  EXPECT_EQ(commands[6].bytes, (std::vector<uint8_t>{7, 1, 5, 0, 0x10, 0x00, 0x00, 0x08, 1, 2, 3, 4, 5}));
}

TEST_F(ProviderTest, TheSequenceRunsFromZeroTo127AndWraps) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  AsyncRequest* read = fProvider->CreateReadRequest(ThunderboltProvider::kRegUnitId);
  for (int i = 0; i < 130; ++i) ASSERT_EQ(read->Execute(), STATUS_SUCCESS) << i;
  read->Release();
  const auto commands = fUnit->Commands();
  ASSERT_EQ(commands.size(), 133u);
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i].bytes[0], (i + 1) % 128) << i;
}

TEST_F(ProviderTest, ASecondCommandWaitsForTheFirstAndAnUnansweredOneTimesOutAfterTwoSeconds) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  const uint32_t before = fUnit->Doorbells();
  fUnit->SetFault(hardware::ThunderboltUnit::Fault::kNoReply);
  Completion a, b;
  AsyncRequest* first = fProvider->CreateReadRequest(ThunderboltProvider::kRegFirmware, &Completion::Done, &a);
  AsyncRequest* second = fProvider->CreateWriteRequest(0x10, &Completion::Done, &b);
  second->SetValue(5);
  const size_t seen = fUnit->Commands().size();
  EXPECT_EQ(first->Execute(), STATUS_SUCCESS);
  EXPECT_EQ(second->Execute(), STATUS_SUCCESS);
  // The unit reads the first command on its own thread.
  ASSERT_TRUE(WaitUntil([&] { return fUnit->Commands().size() == seen + 1; }));
  fBuses->SettlePci();
  platform::wdm::SettleKernel(false);
  EXPECT_EQ(fUnit->Doorbells(), before + 1);  // the second is held back
  EXPECT_EQ(a.calls.load(), 0);
  platform::Clock::AdvanceMs(1999);
  platform::wdm::SettleKernel(false);
  EXPECT_EQ(a.calls.load(), 0);
  platform::Clock::AdvanceMs(1);
  ASSERT_TRUE(WaitUntil([&] { return b.calls.load() == 1; }));
  EXPECT_EQ(a.status.load(), STATUS_LINK_TIMEOUT);
  EXPECT_EQ(b.status.load(), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(0x10), 5u);
  first->Release();
  second->Release();
}

// A device message answers the command in flight for its register address
// with its value, as the unit's reply would; another address finds none.
// The next command goes out after it.
TEST_F(ProviderTest, ADeviceMessageAnswersTheCommandInFlightForItsAddress) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  fUnit->SetFault(hardware::ThunderboltUnit::Fault::kNoReply);
  Completion a, b;
  AsyncRequest* first = fProvider->CreateReadRequest(ThunderboltProvider::kRegFirmware, &Completion::Done, &a);
  AsyncRequest* second = fProvider->CreateWriteRequest(0x10, &Completion::Done, &b);
  second->SetValue(5);
  const size_t seen = fUnit->Commands().size();
  EXPECT_EQ(first->Execute(), STATUS_SUCCESS);
  EXPECT_EQ(second->Execute(), STATUS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return fUnit->Commands().size() == seen + 1; }));
  fBuses->SettlePci();
  platform::wdm::SettleKernel(false);
  EXPECT_FALSE(fProvider->CompletePendingRequest(0x10, 1)) << "the write waits behind the read";
  EXPECT_EQ(a.calls.load(), 0);
  EXPECT_TRUE(fProvider->CompletePendingRequest(ThunderboltProvider::kRegFirmware, 0xABCD));
  EXPECT_EQ(a.calls.load(), 1);
  EXPECT_EQ(a.status.load(), STATUS_SUCCESS);
  EXPECT_EQ(first->GetValue(), 0xABCDu);
  ASSERT_TRUE(WaitUntil([&] { return b.calls.load() == 1; })) << "the next command went out and was answered";
  EXPECT_EQ(b.status.load(), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(0x10), 5u);
  EXPECT_FALSE(fProvider->CompletePendingRequest(ThunderboltProvider::kRegFirmware, 1)) << "none waits any more";
  first->Release();
  second->Release();
}

TEST_F(ProviderTest, AReplyThatDoesNotMatchIsIgnoredAndTheCommandTimesOut) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  fUnit->SetFault(hardware::ThunderboltUnit::Fault::kWrongSequence);
  Completion c;
  AsyncRequest* read = fProvider->CreateReadRequest(ThunderboltProvider::kRegFirmware, &Completion::Done, &c);
  const size_t seen = fUnit->Commands().size();
  EXPECT_EQ(read->Execute(), STATUS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return fUnit->Commands().size() == seen + 1; }));
  fBuses->SettlePci();
  ASSERT_TRUE(WaitUntil([&] { return fUnit->InterruptsRaised() > 0; }));
  platform::wdm::SettleInterrupts();
  platform::wdm::SettleKernel(false);
  EXPECT_EQ(c.calls.load(), 0);  // the reply came, with another sequence
  platform::Clock::AdvanceMs(2000);
  ASSERT_TRUE(WaitUntil([&] { return c.calls.load() == 1; }));
  EXPECT_EQ(c.status.load(), STATUS_LINK_TIMEOUT);
  // The next command is answered as usual.
  c.calls = 0;
  EXPECT_EQ(read->Execute(), STATUS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return c.calls.load() == 1; }));
  EXPECT_EQ(c.status.load(), STATUS_SUCCESS);
  EXPECT_EQ(read->GetValue(), 0x01020304u);
  read->Release();
}

TEST_F(ProviderTest, StoppedDeviceRefusesAllButTheStopAddressesAndAPulledOneIsOffLine) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  fProvider->StopDevice();
  EXPECT_FALSE(fProvider->IsStarted());
  EXPECT_FALSE(fUnit->Running());
  EXPECT_EQ(fUnit->IntervalFrames(), 0u);
  EXPECT_EQ(fUnit->Register(ThunderboltProvider::kRegDeviceStop), 0u);
  const size_t sent = fUnit->Commands().size();
  AsyncRequest* read = fProvider->CreateReadRequest(ThunderboltProvider::kRegFirmware);
  EXPECT_EQ(read->Execute(), STATUS_DEVICE_BUSY);
  EXPECT_EQ(static_cast<uint32_t>(STATUS_DEVICE_BUSY), 0x80000011u);
  EXPECT_EQ(fUnit->Commands().size(), sent);  // nothing reached the unit
  // The hardware start again (what a pending reset runs).
  fProvider->MarkResetPending(nullptr);
  EXPECT_TRUE(fProvider->IsStarted());
  EXPECT_EQ(read->Execute(), STATUS_SUCCESS);

  fHardware.Pull(fSlot);
  platform::wdm::SettleKernel();
  fProvider->Shutdown();
  EXPECT_TRUE(fProvider->IsGone());
  EXPECT_EQ(read->Execute(), STATUS_DEVICE_OFF_LINE);
  EXPECT_EQ(static_cast<uint32_t>(STATUS_DEVICE_OFF_LINE), 0x80000010u);
  AsyncRequest* stop = fProvider->CreateWriteRequest(ThunderboltProvider::kRegDeviceStop);
  EXPECT_EQ(stop->Execute(), STATUS_DEVICE_OFF_LINE);
  stop->Release();
  read->Release();
}

TEST_F(ProviderTest, StatusWordsAndBlocksReachTheModelAndAnOversizeBlockIsDropped) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  fUnit->PostStatusWord(0x12345678);
  uint8_t data[252];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i);
  fUnit->PostStatusBlock(data, 10);
  fUnit->PostStatusBlock(data, 252);       // fills the slot exactly
  fUnit->PostStatusBlock(data, 10, 4000);  // claims more than its slot
  fUnit->PostStatusBlock(data, 3);
  ASSERT_TRUE(WaitUntil([&] { return fModel->Blocks().size() >= 3; }));
  fBuses->SettlePci();
  platform::wdm::SettleKernel(false);
  EXPECT_EQ(fModel->Words(), std::vector<uint32_t>{0x12345678});
  const auto blocks = fModel->Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], std::vector<uint8_t>(data, data + 10));
  EXPECT_EQ(blocks[1], std::vector<uint8_t>(data, data + 252));
  EXPECT_EQ(blocks[2], std::vector<uint8_t>(data, data + 3));
}

TEST(ThunderboltInterval, FramesBecomeTheFlagsWordInUnitsOf64OrOf48) {
  struct Case {
    uint32_t frames;
    uint32_t field;
    uint32_t unitBit;
    uint32_t controlBit;
  };
  const Case cases[] = {{1440, 29, 0, 2}, {4800, 74, 1, 2}, {1920, 29, 1, 2}, {144000, 2249, 1, 2}, {0, 0xFFFF, 1, 0}};
  for (const Case& c : cases) {
    uint32_t flags = 0xB3 | 0xFFFF0000u;
    uint32_t control = 1;
    ThunderboltProvider::SetInterval(&flags, &control, c.frames);
    EXPECT_EQ(flags >> 16, c.field) << c.frames;
    EXPECT_EQ(flags & 1, c.unitBit) << c.frames;
    EXPECT_EQ(flags & 0xFFFE, 0xB2u) << c.frames;  // the unit's own bits stay
    EXPECT_EQ(control, 1 | c.controlBit) << c.frames;
  }
}

TEST_F(ProviderTest, TimingEntriesCalibrateTheClockAndTheIntervalFollowsItsLevel) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  EXPECT_EQ(fProvider->Interval(), 1920u);
  // The first entry comes 1920 frames (40 ms) after timing was asked for;
  // the clock is still at level 0, whose interval is 30 x 48 frames.
  for (int i = 0; i < 6; ++i) {
    platform::Clock::AdvanceMs(40);
    fBuses->SettlePci();
  }
  ASSERT_TRUE(WaitUntil([&] { return fUnit->IntervalFrames() == 1440; }));
  EXPECT_GE(fUnit->TimingEntriesPosted(), 5u);
  EXPECT_EQ(fProvider->Interval(), 1440u);
  EXPECT_GT(fProvider->Clock()->CalibrationLevel(), 0u);
}

// Entries pending from slot 0: at most the ring's twelve are read, the
// overwritten ones passed over, and the read position ends where the
// interrupt routine takes the next one (pending modulo 12), or every later
// entry would be read eleven periods late.
TEST_F(ProviderTest, AnOverrunPassesOverTheOverwrittenEntriesOnlyAndReadsTheLastTwelve) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  struct Case {
    LONG pending;
    uint32_t processed, position;
  };
  for (const Case c : {Case{3, 3, 3}, Case{12, 12, 0}, Case{13, 12, 1}, Case{14, 12, 2}, Case{30, 12, 6}}) {
    const auto [processed, position] = ThunderboltProvider::TestAccess::Drain(*fProvider, c.pending);
    EXPECT_EQ(processed, c.processed) << c.pending;
    EXPECT_EQ(position, c.position) << c.pending;
    EXPECT_EQ(ThunderboltProvider::TestAccess::DrainMessages(*fProvider, c.pending), c.position) << c.pending;
  }
}

class LevelTriggeredTest : public ThunderboltFixture {
  void Configure(hardware::ThunderboltUnit& unit) override { unit.SetLatchedInterrupt(false); }
};

TEST_F(LevelTriggeredTest, ALevelLineIsAcknowledgedInTheInterruptRoutine) {
  const auto resources = Resources();
  bool found = false;
  for (const auto& d : resources)
    if (d.Type == CmResourceTypeInterrupt) {
      found = true;
      EXPECT_EQ(d.Flags & 1, 0);  // level-sensitive
      EXPECT_EQ(d.ShareDisposition, 3);
    }
  EXPECT_TRUE(found);
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  EXPECT_EQ(fProvider->ProductId(), 71u);
  EXPECT_GE(fUnit->Acknowledges(), 3u);  // one per reply of the start
}

// Two messages close together: the routine's pass takes both, and its
// acknowledgement finds the line asserted again for the second, so the next
// pass finds nothing new. That pass must acknowledge the line all the same,
// or the unit raises nothing more and the words after it never arrive.
TEST_F(LevelTriggeredTest, ALineAssertedAgainForMessagesAlreadyTakenIsStillAcknowledged) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  std::vector<uint32_t> sent;
  for (uint32_t round = 0; round < 40; ++round) {
    for (uint32_t k = 0; k < 3; ++k) {
      sent.push_back(round << 8 | k);
      fUnit->PostStatusWord(sent.back());
    }
    ASSERT_TRUE(WaitUntil([&] { return fModel->Words().size() == sent.size(); }, 3000))
        << "round " << round << ": " << fModel->Words().size() << " of " << sent.size() << " words arrived";
  }
  EXPECT_EQ(fModel->Words(), sent);
}

}  // namespace
}  // namespace thunderbolt_test
