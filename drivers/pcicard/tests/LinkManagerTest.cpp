// The link manager on frame slots a test writes and reads itself: ring,
// pacing, the words of both directions, reassembly and the time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/pcicard/LinkManager.h"
#include "drivers/pcicard/LinkMessage.h"
#include "drivers/pcicard/LinkQuery.h"
#include "drivers/pcicard/SLStatus.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/win32/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Recorder : public sl::LinkListener, public sl::IdentityListener {
 public:
  void OnLinkMessage(uint32_t link, const uint8_t* m, uint32_t n) override { messages.push_back({link, Bytes(m, m + n)}); }
  bool AnyInterfaceBusy() override { return busy; }
  void AttachInterface(uint32_t link, uint32_t family, uint32_t model, const uint8_t*, uint32_t) override {
    attached.push_back({link, family, model});
  }
  std::vector<std::pair<uint32_t, Bytes>> messages;
  std::vector<std::vector<uint32_t>> attached;
  std::atomic<bool> busy{false};
};

class Probe : public sl::LinkTransaction {
 public:
  bool Start(sl::LinkManager* m, uint32_t link, const Bytes& request) {
    fManager = m;
    fLink = link;
    fRequest = request;
    return Register(fRequest.data(), static_cast<uint32_t>(fRequest.size()));
  }
  void OnReply(const uint8_t* m, uint32_t n) override { replies.push_back(Bytes(m, m + n)); }
  void OnTimeout() override { ++timeouts; }
  std::vector<Bytes> replies;
  int timeouts = 0;

 private:
  Bytes fRequest;
};

class NeverMatches : public sl::LinkMessage {
 public:
  bool Matches(const uint8_t*, uint32_t) override { return false; }
};

class LinkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fManager = new (std::nothrow) sl::LinkManager(&fRecorder);
  }
  void TearDown() override {
    delete fManager;
    platform::Clock::SetManual(false);
  }
  // One frame group at dispatch level, as the DPC runs it.
  void Frame(const uint32_t* in = nullptr) {
    static const uint32_t kIdle[12] = {};
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    fManager->ExchangeFrame(in ? in : kIdle, fOut);
    KeLowerIrql(old);
  }
  // The frames (counted from the call) at which link `link` sent a byte,
  // and the bytes.
  std::vector<std::pair<int, uint8_t>> Drain(uint32_t link, int frames) {
    std::vector<std::pair<int, uint8_t>> sent;
    const uint32_t bit = link == 4 ? 1u << 16 : 1u << (17 + link);
    for (int f = 0; f < frames; ++f) {
      Frame();
      if (fOut[2 * link + 1] & bit) sent.push_back({f, static_cast<uint8_t>(fOut[2 * link + 1] >> 8)});
    }
    return sent;
  }
  // Feeds `bytes` into link `link` (0 to 3), one per frame.
  void Incoming(uint32_t link, const Bytes& bytes) {
    for (uint8_t b : bytes) {
      uint32_t in[12] = {};
      in[8] = 0xF;
      in[link] = (1u << 24) | (static_cast<uint32_t>(b) << 16);
      Frame(in);
    }
  }

  Recorder fRecorder;
  sl::LinkManager* fManager = nullptr;
  uint32_t fOut[sl::LinkManager::kSlotWords] = {};
};

TEST_F(LinkManagerTest, ARingOfTwentyTakesNineteenMessages) {
  static const uint8_t kMessage[3] = {0xF0, 0x01, 0xF7};
  for (int i = 0; i < 19; ++i) EXPECT_TRUE(fManager->Send(1, kMessage, 3, false)) << i;
  EXPECT_FALSE(fManager->Send(1, kMessage, 3, false));
  EXPECT_EQ(fManager->QueuedCount(1), 19u);
  // Another link has its own ring; a sent message frees its entry.
  EXPECT_TRUE(fManager->Send(2, kMessage, 3, false));
  Drain(1, 200);
  EXPECT_TRUE(fManager->Send(1, kMessage, 3, false));
}

TEST_F(LinkManagerTest, BytesArePacedByTheLinksGaps) {
  struct Case {
    uint32_t link;
    bool set;
    uint32_t a, b;
  };
  // The interface links' pacing, the sync port's, and the pacing before
  // any interface set one.
  for (const Case& c : {Case{0, true, 3, 30}, Case{4, false, 2, 4}, Case{2, false, 50, 8}}) {
    SCOPED_TRACE(c.link);
    if (c.set) fManager->SetPacing(c.link, c.a, c.b);
    static const uint8_t kFirst[3] = {0xF0, 0x11, 0xF7};
    static const uint8_t kSecond[2] = {0xF0, 0xF7};
    ASSERT_TRUE(fManager->Send(c.link, kFirst, 3, false));
    ASSERT_TRUE(fManager->Send(c.link, kSecond, 2, false));
    const auto sent = Drain(c.link, 400);
    ASSERT_EQ(sent.size(), 5u);
    const int a = static_cast<int>(c.a) + 1, b = static_cast<int>(c.b) + 1;
    EXPECT_EQ(sent[1].first - sent[0].first, a);
    EXPECT_EQ(sent[2].first - sent[1].first, a);
    EXPECT_EQ(sent[3].first - sent[2].first, b);
    EXPECT_EQ(sent[4].first - sent[3].first, a);
    EXPECT_EQ(sent[1].second, 0x11);
    EXPECT_FALSE(fManager->IsActive());
  }
}

TEST_F(LinkManagerTest, OutgoingWordsCarryTheLinksValidBitAndHalfRateLinksBothWords) {
  static const uint8_t kByte[1] = {0xF0};
  for (uint32_t link = 0; link < 5; ++link) ASSERT_TRUE(fManager->Send(link, kByte, 1, false));
  fManager->SetHalfRate(1u << 2, 2);
  Frame();
  const uint32_t expected[11] = {0,          0xF000 | 1u << 17, 0, 0xF000 | 1u << 18, 0, 0xF000 | 1u << 19,
                                 0xF000 | 1u << 19, 0xF000 | 1u << 20, 0, 0xF000 | 1u << 16, 0};
  for (int w = 0; w < 11; ++w) EXPECT_EQ(fOut[w], expected[w]) << w;
  // Nothing queued: every word is zero.
  Frame();
  for (int w = 0; w < 11; ++w) EXPECT_EQ(fOut[w], 0u) << w;
}

TEST_F(LinkManagerTest, IncomingBytesAreReassembledAndGarbageDropped) {
  // A whole message; a status byte inside one discards it; F0 inside a
  // running message drops both; bytes outside a message are ignored.
  Incoming(1, {0x33, 0xF0, 0x01, 0x02, 0xF7});
  Incoming(1, {0xF0, 0x01, 0x90, 0x02, 0xF7});
  Incoming(1, {0xF0, 0x01, 0xF0, 0x05, 0xF7});
  Incoming(1, {0xF0, 0x06, 0xF7});
  ASSERT_EQ(fRecorder.messages.size(), 2u);
  EXPECT_EQ(fRecorder.messages[0].first, 1u);
  EXPECT_EQ(fRecorder.messages[0].second, (Bytes{0xF0, 0x01, 0x02, 0xF7}));
  EXPECT_EQ(fRecorder.messages[1].second, (Bytes{0xF0, 0x06, 0xF7}));
  // A link whose status bit is clear gives nothing; valid bit 24 only.
  uint32_t in[12] = {};
  in[0] = (1u << 24) | (0xF0u << 16);
  Frame(in);
  in[8] = 1;
  in[0] = 0xF7u << 16;
  Frame(in);
  EXPECT_EQ(fRecorder.messages.size(), 2u);
  EXPECT_EQ(fManager->LinkActivity(), 1u);
  // A half-rate link in its alternate position: byte in bits 0 to 7, valid
  // bit 8, every other group.
  fManager->SetHalfRate(1u << 3, 2);
  int delivered = 0;
  for (uint8_t b : {0xF0, 0x42, 0xF7}) {
    for (int g = 0; g < 2; ++g) {
      uint32_t half[12] = {};
      half[8] = (1u << 3) | (1u << 9);
      half[3] = (1u << 8) | b;
      Frame(half);
    }
    ++delivered;
  }
  ASSERT_EQ(fRecorder.messages.size(), 3u);
  EXPECT_EQ(fRecorder.messages[2].first, 3u);
  EXPECT_EQ(fRecorder.messages[2].second, (Bytes{0xF0, 0x42, 0xF7}));
  // The sync port's two pairs.
  uint32_t sync[12] = {};
  sync[4] = (1u << 24) | (0xF0u << 16) | (1u << 8) | 0x7F;
  Frame(sync);
  sync[4] = (1u << 24) | (0xF7u << 16);
  Frame(sync);
  ASSERT_EQ(fRecorder.messages.size(), 4u);
  EXPECT_EQ(fRecorder.messages[3], (std::pair<uint32_t, Bytes>{4u, Bytes{0xF0, 0x7F, 0xF7}}));
}

TEST_F(LinkManagerTest, AWaitingTransactionGetsTheReplyOrTimesOutAfter1550FramesOrBy180Ticks) {
  Probe probe;
  fManager->SetPacing(0, 0, 0);
  ASSERT_TRUE(probe.Start(fManager, 0, {0xF0, 0x01, 0xF7}));
  Probe second;
  EXPECT_FALSE(second.Start(fManager, 0, {0xF0, 0x02, 0xF7}));  // one waits per link
  EXPECT_FALSE(second.IsActive());
  Drain(0, 3);
  Incoming(0, {0xF0, 0x09, 0xF7});
  ASSERT_EQ(probe.replies.size(), 1u);
  EXPECT_FALSE(probe.IsActive());
  EXPECT_TRUE(fRecorder.messages.empty());

  // No reply: the frame deadline runs from the last byte.
  ASSERT_TRUE(probe.Start(fManager, 0, {0xF0, 0x01, 0xF7}));
  Drain(0, 3);
  Drain(0, 1550 - 1);
  EXPECT_EQ(probe.timeouts, 0);
  Drain(0, 2);
  EXPECT_EQ(probe.timeouts, 1);
  EXPECT_EQ(fManager->Waiting(0), nullptr);

  // A request that never goes out ends by ticks when polled.
  ASSERT_TRUE(probe.Start(fManager, 1, {0xF0, 0x01, 0xF7}));
  platform::Clock::AdvanceMs(2950);  // 177 ticks, whatever the clock stood at
  EXPECT_FALSE(probe.Poll());
  platform::Clock::AdvanceMs(60);
  EXPECT_TRUE(probe.Poll());
  EXPECT_EQ(probe.timeouts, 2);
  EXPECT_EQ(fManager->Waiting(1), nullptr);
}

TEST_F(LinkManagerTest, AStateMessageWithoutAnswerIsSentTenTimesThenGivenUp) {
  NeverMatches message;
  static const uint8_t kQuery[3] = {0xF0, 0x23, 0xF7};
  message.Init(fManager, kQuery, 3);
  const uint8_t state[4] = {0xF0, 0x22, 0x05, 0xF7};
  std::memcpy(message.Message(), state, 4);
  message.SetLength(4);
  fManager->SetPacing(0, 0, 0);
  message.Send(0);
  EXPECT_FALSE(message.IsDone());
  std::vector<std::pair<int, uint8_t>> sent = Drain(0, 12 * 1600);
  int states = 0, queries = 0;
  for (size_t i = 0; i + 1 < sent.size(); ++i)
    if (sent[i].second == 0xF0) (sent[i + 1].second == 0x22 ? states : queries)++;
  EXPECT_EQ(states, 10);
  EXPECT_EQ(queries, 10);
  EXPECT_TRUE(message.IsDone());
  EXPECT_EQ(message.Attempts(), 10u);
  // Wrong answers resend as well.
  message.Send(0);
  Drain(0, 10);
  Incoming(0, {0xF0, 0x22, 0x06, 0xF7});
  EXPECT_EQ(message.Attempts(), 2u);
}

TEST_F(LinkManagerTest, AnIdentityReplyOfElevenBytesOrFewerAttachesNothing) {
  sl::LinkQuery query;
  fManager->SetPacing(2, 0, 0);
  ASSERT_TRUE(query.Start(fManager, &fRecorder, 2));
  const auto sent = Drain(2, 10);
  Bytes request;
  for (const auto& s : sent) request.push_back(s.second);
  EXPECT_EQ(request, (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
  Incoming(2, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33, 0x01, 0x00, 0xF7});
  EXPECT_TRUE(fRecorder.attached.empty());
  ASSERT_TRUE(query.Start(fManager, &fRecorder, 2));
  Drain(2, 10);
  Incoming(2, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33, 0x01, 0x00, 0x03, 0x01, 0xF7});
  ASSERT_EQ(fRecorder.attached.size(), 1u);
  EXPECT_EQ(fRecorder.attached[0], (std::vector<uint32_t>{2, 1, 0x103}));
}

TEST_F(LinkManagerTest, WaitIdleGivesUpAfter120TicksThenResetsEveryLink) {
  const size_t before = platform::wdm::Pool::Allocations(DriverPool::kTag);
  Probe probe;
  ASSERT_TRUE(probe.Start(fManager, 3, {0xF0, 0x01, 0xF7}));
  static const uint8_t kCopied[5] = {0xF0, 1, 2, 3, 0xF7};
  ASSERT_TRUE(fManager->Send(1, kCopied, 5, true));
  ASSERT_TRUE(fManager->Send(1, kCopied, 5, true));
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), before + 2);
  fRecorder.busy = true;
  const int64_t start = sl::Ticks60();
  std::atomic<bool> done{false};
  bool outOfTime = false;
  std::thread waiter([&] {
    outOfTime = fManager->WaitIdle();
    done = true;
  });
  while (!done) {
    if (platform::Clock::WaitForBlockedThreads(1, 200)) platform::Clock::AdvanceMs(17);
  }
  waiter.join();
  EXPECT_TRUE(outOfTime);
  EXPECT_GE(sl::Ticks60() - start, 120);
  EXPECT_LE(sl::Ticks60() - start, 124);
  EXPECT_EQ(probe.timeouts, 1);
  EXPECT_EQ(fManager->Waiting(3), nullptr);
  EXPECT_EQ(fManager->QueuedCount(1), 0u);
  EXPECT_FALSE(fManager->IsActive());
  // The copies wait on the spent list for the passive-level free.
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), before + 2);
  fManager->FreeQueues();
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), before);

  // Idle links end the wait at once.
  fRecorder.busy = false;
  EXPECT_FALSE(fManager->WaitIdle());
}

}  // namespace
