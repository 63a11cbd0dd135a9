// The first-generation USB provider on the simulated bus with its unit:
// register messages as the unit receives them, the sequence byte, the
// response time-out, the synchronous wait, the notifications on the
// response pipe, block writes, the alternate selection for the stream
// sizes and the requests that wait out a selection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBRegisterRequest.h"
#include "drivers/interface/transports/usb/UsbRoutines.h"
#include "drivers/interface/transports/usb/tests/UsbTestSupport.h"
#include "platform/win32/clock.h"

namespace usb_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Reply = hardware::FirstGenerationUsbUnit::Reply;

class USBProviderTest : public UsbBench {
 protected:
  void SetUp() override {
    UsbBench::SetUp();
    if (HasFatalFailure()) return;
    StartProvider();
    fUnit->SetRegister(0x40, 0x0BADF00D);
  }
  // An asynchronous request and what its callback saw.
  struct Watched {
    AsyncRequest* request = nullptr;
    std::atomic<int> calls{0};
    std::atomic<NTSTATUS> status{0};
    std::atomic<int64_t> at{-1};
  };
  static NTSTATUS Watch(PDEVICE_OBJECT, void* context, NTSTATUS status) {
    auto* w = static_cast<Watched*>(context);
    w->status = status;
    w->at = platform::Clock::Now();
    ++w->calls;
    return STATUS_MORE_PROCESSING_REQUIRED;
  }
  NTSTATUS SyncRead(uint32_t address, uint32_t* value) {
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    EXPECT_TRUE(RunWithClock([&] {
      AsyncRequest* r = fProvider->CreateReadRequest(address);
      status = r->Execute();
      *value = r->GetValue();
      r->Release();
    }));
    return status;
  }
  // The unit's messages since the provider's start.
  std::vector<Bytes> Since(size_t first) {
    auto all = fUnit->Received();
    return std::vector<Bytes>(all.begin() + static_cast<long>(first), all.end());
  }
};

TEST_F(USBProviderTest, StartWritesTheControlQuadletAndReadsTheVersionAndUniqueId) {
  const auto received = fUnit->Received();
  ASSERT_GE(received.size(), 3u);
  // Write 0 to 0xF0000B00, read 0xF0000000, read 0xF0000004; sequence from 1.
  EXPECT_EQ(received[0], (Bytes{1, 0, 0, 0, 0x00, 0x0B, 0x00, 0xF0, 0, 0, 0, 0}));
  EXPECT_EQ(received[1], (Bytes{2, 4, 0x00, 0x00, 0x00, 0xF0}));
  EXPECT_EQ(received[2], (Bytes{3, 4, 0x04, 0x00, 0x00, 0xF0}));
  // The unit's version word 0x00010203 as the four record bytes.
  const uint32_t v = 0x00010203;
  const uint32_t record = (v & 0xFF) | ((v >> 4) & 0xE0) << 8 | ((v >> 12) & 0xFF) << 16 | ((v >> 20) & 0xFF) << 24;
  EXPECT_EQ(*fProvider->GetFirmwareVersion(), record);
  EXPECT_EQ(fProvider->GetUniqueID(), 0x00530001u) << "the unit's serial, low word";
  EXPECT_EQ(fProvider->CurrentAlternate(), 0);
}

TEST_F(USBProviderTest, RegisterMessagesAreByteExactAndTheSequenceWrapsFrom255To0) {
  const size_t first = fUnit->Received().size();
  uint32_t value = 0;
  ASSERT_EQ(SyncRead(0xF0000040, &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x0BADF00Du);
  ASSERT_TRUE(RunWithClock([&] {
    AsyncRequest* w = fProvider->CreateWriteRequest(0xF0000B14);
    w->SetValue(0xA1B2C3D4);
    EXPECT_EQ(w->Execute(), STATUS_SUCCESS);
    w->Release();
    const uint8_t block[5] = {9, 8, 7, 6, 5};
    EXPECT_TRUE(fProvider->WriteBlock(0x00C00010, block, 5));
  }));
  const auto sent = Since(first);
  ASSERT_EQ(sent.size(), 3u);
  const uint8_t s = sent[0][0];
  EXPECT_EQ(sent[0], (Bytes{s, 4, 0x40, 0x00, 0x00, 0xF0}));
  EXPECT_EQ(sent[1], (Bytes{static_cast<uint8_t>(s + 1), 0, 0, 0, 0x14, 0x0B, 0x00, 0xF0, 0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(sent[2], (Bytes{static_cast<uint8_t>(s + 2), 1, 5, 0, 0x10, 0x00, 0xC0, 0x00, 9, 8, 7, 6, 5}));
  EXPECT_EQ(fUnit->Register(0x0B14), 0xA1B2C3D4u);
  // Round the byte past 255: every request still gets its answer.
  ASSERT_TRUE(RunWithClock([&] {
    for (int i = 0; i < 256; ++i) {
      AsyncRequest* r = fProvider->CreateReadRequest(0xF0000040);
      EXPECT_EQ(r->Execute(), STATUS_SUCCESS) << i;
      r->Release();
    }
  }));
  const auto all = Since(first);
  bool wrapped = false;
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i][0], static_cast<uint8_t>(all[i - 1][0] + 1));
    wrapped = wrapped || (all[i - 1][0] == 255 && all[i][0] == 0);
  }
  EXPECT_TRUE(wrapped);
}

TEST_F(USBProviderTest, AReadAnsweredWithAWriteAcknowledgementFailsAfter100Ms) {
  fUnit->SetReply(Reply::kWrongKind, 1);
  Watched w;
  w.request = fProvider->CreateReadRequest(0xF0000040, &Watch, &w);
  const int64_t sent = platform::Clock::Now();
  EXPECT_EQ(w.request->Execute(), STATUS_SUCCESS);
  Settle();
  Step(99);
  EXPECT_EQ(w.calls.load(), 0) << "a write acknowledgement does not answer a read";
  Step(1);
  ASSERT_EQ(w.calls.load(), 1);
  EXPECT_EQ(w.status.load(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(w.at.load() - sent, 100 * platform::kTicksPerMillisecond);
  // The pipes run again: the next read is answered.
  uint32_t value = 0;
  EXPECT_EQ(SyncRead(0xF0000040, &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x0BADF00Du);
  w.request->Release();
}

TEST_F(USBProviderTest, ASynchronousRequestAnswersItsCompletionStatusNotSuccessOfTheWait) {
  // A dropped reply: the provider fails the request after 100 ms, and the
  // requester hears that failure, not a value.
  fUnit->SetReply(Reply::kDrop, 1);
  NTSTATUS status = 0;
  ASSERT_TRUE(RunWithClock([&] {
    auto* r = static_cast<USBRegisterRequest*>(fProvider->CreateReadRequest(0xF0000040));
    status = r->Submit();
    r->Release();
  }));
  EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
}

TEST_F(USBProviderTest, ATimedOutSynchronousRequestLeavesTheQueueAndItsLateAnswerCompletesNothing) {
  // A provider whose time-out cannot run (no work item): only the
  // requester's own 200 ms wait ends the request.
  USBProvider bare(fPdo, nullptr, &fGuard);
  bare.SetOwner(fModel);
  NTSTATUS started = STATUS_UNSUCCESSFUL;
  ASSERT_TRUE(RunWithClock([&] { started = bare.Start(); }));
  ASSERT_EQ(started, STATUS_SUCCESS);
  fUnit->SetReply(Reply::kLate, 1, 8 * 300);
  NTSTATUS first = 0;
  int64_t waited = 0;
  ASSERT_TRUE(RunWithClock([&] {
    auto* r = static_cast<USBRegisterRequest*>(bare.CreateReadRequest(0xF0000040));
    const int64_t t0 = platform::Clock::Now();
    first = r->Submit();
    waited = platform::Clock::Now() - t0;
    r->Release();
  }));
  EXPECT_EQ(first, STATUS_IO_TIMEOUT);
  EXPECT_EQ(waited, 200 * platform::kTicksPerMillisecond);
  EXPECT_EQ(bare.QueuedRequests(), 0u) << "the timed-out request is off the queue";
  // The next request goes out at once and gets its own answer; the late
  // answer of the first, at 300 ms, matches nothing.
  uint32_t value = 0;
  NTSTATUS second = 0;
  ASSERT_TRUE(RunWithClock([&] {
    AsyncRequest* r = bare.CreateReadRequest(0xF0000040);
    second = r->Execute();
    value = r->GetValue();
    r->Release();
  }));
  EXPECT_EQ(second, STATUS_SUCCESS);
  EXPECT_EQ(value, 0x0BADF00Du);
  Step(150);
  EXPECT_EQ(bare.QueuedRequests(), 0u);
  ASSERT_TRUE(RunWithClock([&] { bare.Shutdown(); }));
}

TEST_F(USBProviderTest, TheResponsePipeTellsStatusWordsAndBlocksOnlyByTheirExactForm) {
  struct Case {
    Bytes message;
    bool word;
    Bytes block;  // empty: no block
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0x00, 0x44, 0x44, 0x00, 0x78, 0x56, 0x34, 0x12}, true, {}},
      {{0, 0, 0, 0, 0x00, 0x44, 0x44, 0x00, 0x78, 0x56, 0x34, 0x12, 0}, false, {}},  // 13 bytes
      {{0, 0, 0, 0, 0x00, 0x44, 0x44, 0x00, 0x78, 0x56, 0x34}, false, {}},           // 11 bytes
      {{0, 0, 0, 0, 0x00, 0x45, 0x44, 0x00, 0x78, 0x56, 0x34, 0x12}, false, {}},     // wrong tag
      {{0, 1, 3, 0, 0x00, 0x88, 0x88, 0x00, 0xA, 0xB, 0xC}, false, {0xA, 0xB, 0xC}},
      {{0, 1, 3, 0, 0x00, 0x44, 0x44, 0x00, 0xA, 0xB, 0xC}, false, {}},  // a block without its tag
      // A length byte past the data: only the data the transfer carried.
      {{0, 1, 200, 0, 0x00, 0x88, 0x88, 0x00, 0xA, 0xB}, false, {0xA, 0xB}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t words = fModel->Words().size();
    const size_t blocks = fModel->Blocks().size();
    fUnit->SendRaw(cases[i].message);
    Step(1);
    EXPECT_EQ(fModel->Words().size(), words + (cases[i].word ? 1 : 0));
    if (cases[i].word && fModel->Words().size() > words) {
      EXPECT_EQ(fModel->Words().back(), 0x12345678u);
    }
    ASSERT_EQ(fModel->Blocks().size(), blocks + (cases[i].block.empty() ? 0 : 1));
    if (!cases[i].block.empty()) {
      EXPECT_EQ(fModel->Blocks().back(), cases[i].block);
    }
  }
}

TEST_F(USBProviderTest, WriteBlockAnswersWhetherTheUnitAcknowledgedIt) {
  Bytes handed;
  fUnit->SetBlockHandler([&](uint32_t, const uint8_t* bytes, uint32_t n) {
    handed.assign(bytes, bytes + n);
    return true;
  });
  const uint8_t block[4] = {1, 2, 3, 4};
  bool answered = false, dropped = true, tooLong = true;
  ASSERT_TRUE(RunWithClock([&] {
    answered = fProvider->WriteBlock(0x00C00000, block, 4);
    fUnit->SetReply(Reply::kDrop, 2);
    // Dropped twice: the request is sent once more after a time-out.
    dropped = fProvider->WriteBlock(0x00C00000, block, 4);
    uint8_t big[249] = {};
    tooLong = fProvider->WriteBlock(0x00C00000, big, sizeof big);
  }));
  EXPECT_TRUE(answered);
  EXPECT_EQ(handed, (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(dropped) << "an unanswered block write is reported, so the sender can retry";
  EXPECT_FALSE(tooLong) << "more than a command message holds";
}

TEST_F(USBProviderTest, StreamSizesSelectTheFittingAlternateOnceAndSizesThatFitNoneFailWithError13) {
  // 12 slots in and out at 96 kHz: 16 frames of 36 bytes.
  StatusBlock status{};
  StartStreaming(&status, 12, 12, 3);
  EXPECT_EQ(status.code, 0u) << status.text;
  EXPECT_EQ(fProvider->CurrentAlternate(), 2) << "the first alternate whose endpoints hold 576 bytes";
  EXPECT_EQ(fUnit->Alternate(), 2);
  ASSERT_NE(fFactory->lastEngine, nullptr);
  EXPECT_EQ(fFactory->lastEngine->setup.framesPerPacket, 16u);
  EXPECT_EQ(fFactory->lastEngine->setup.packetsPerPeriod, 16u);
  EXPECT_EQ(fProvider->GetStreamWord(), 32u);
  EXPECT_EQ(fProvider->InputPacketBytes(), 16u * 36u);
  const uint32_t selections = fProvider->Selections();
  // The same sizes again: no new selection.
  StatusBlock again{};
  StartStreaming(&again, 12, 12, 3);
  EXPECT_EQ(again.code, 0u);
  EXPECT_EQ(fProvider->Selections(), selections);
  // 200 slots fit no isochronous endpoint: alternate 0, then no pipes.
  StatusBlock none{};
  StartStreaming(&none, 200, 12, 1);
  EXPECT_EQ(none.code, 13u);
  EXPECT_EQ(fProvider->CurrentAlternate(), 0);
  EXPECT_EQ(fUnit->Alternate(), 0);
  StatusBlock stop{};
  ASSERT_TRUE(RunWithClock([&] { fProvider->StopStreaming(&stop, true); }));
}

TEST_F(USBProviderTest, RequestsIssuedWhileTheProviderReconfiguresStayQueuedAndGoOutAfterwards) {
  StatusBlock status{};
  fLayout[1] = 12;
  fLayout[5] = 12;
  StreamStart start{};
  start.blockCount = 16;
  start.layout = fLayout;
  start.descriptor = FindModelDescriptor(18);
  start.clockRoute = &fRoute;
  start.factory = fFactory;
  start.configWord = 1 << 8;
  std::atomic<bool> done{false};
  std::thread streaming([&] {
    fProvider->StartStreaming(&status, start);
    done = true;
  });
  // The selection waits 10 ms on the clock before it selects.
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  while (platform::Clock::NextDeadline() == platform::kNever) platform::Clock::WaitForBlockedThreads(1, 1);
  Watched w;
  w.request = fProvider->CreateWriteRequest(0xF0000B18, &Watch, &w);
  w.request->SetValue(0x77);
  const size_t before = fUnit->Received().size();
  EXPECT_EQ(w.request->Execute(), STATUS_SUCCESS);
  Settle();
  EXPECT_EQ(fUnit->Received().size(), before) << "held while the alternate changes";
  EXPECT_EQ(fProvider->QueuedRequests(), 1u);
  while (!done) Step(1);
  streaming.join();
  Settle();
  EXPECT_EQ(status.code, 0u) << status.text;
  EXPECT_EQ(w.calls.load(), 1);
  EXPECT_EQ(w.status.load(), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(0x0B18), 0x77u);
  w.request->Release();
  StatusBlock stop{};
  ASSERT_TRUE(RunWithClock([&] { fProvider->StopStreaming(&stop, true); }));
}

TEST_F(USBProviderTest, TheBusAnswersRevisionHighSpeedAndControllerName) {
  EXPECT_EQ(GetDeviceRevision(fPdo), 0x0135) << "bcdDevice, not idProduct";
  EXPECT_EQ(GetDeviceRevision(nullptr), 0);
  EXPECT_TRUE(fProvider->IsHighSpeed());
  ASSERT_NE(fProvider->GetHostControllerName(), nullptr);
  EXPECT_EQ(std::u16string(fProvider->GetHostControllerName()), u"Zarn USB 2.0 Enhanced Host Controller");
  fBuses->SetUsbHighSpeed(false);
  fProvider->RefreshBusInfo();
  EXPECT_FALSE(fProvider->IsHighSpeed());
  StatusBlock status{};
  StartStreaming(&status, 12, 12);
  EXPECT_EQ(status.code, 25u) << "no streams below high speed";
}

}  // namespace
}  // namespace usb_test
