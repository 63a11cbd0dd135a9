// The configuration connection on the booted card: its method records,
// video ownership, the ready gate of a start, cached keys, timecode and
// deck-control bytes.
#include <thread>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoUserClient.h"
#include "drivers/video/pci/SerialReceiveRing.h"
#include "drivers/video/pci/tests/VideoSession.h"

namespace {

constexpr int32_t kInvalidParameter = static_cast<int32_t>(0xC000000D);
constexpr int32_t kAccessDenied = static_cast<int32_t>(0xC0000022);
constexpr uint32_t kCnfg = 0x636E6667;
constexpr uint32_t kIsoc = 0x69736F63;

class ConfigClientTest : public VideoCardFixture {
 protected:
  std::unique_ptr<VideoSession> fOwner;
  pcivideo::PCIVideoDevice* fDevice = nullptr;

  void Begin(uint32_t model) {
    fDevice = BootCard(model);
    ASSERT_NE(fDevice, nullptr);
    fOwner = std::make_unique<VideoSession>();
    ASSERT_TRUE(fOwner->Open()) << fOwner->failure;
  }
  void TearDown() override {
    RunWhile([&] { fOwner.reset(); });
    VideoCardFixture::TearDown();
  }
  size_t CommandsOf(uint32_t code) {
    size_t n = 0;
    for (const auto& c : fCard->Commands()) n += c.code == code;
    return n;
  }
  std::vector<hardware::PciVideoCard::SerialMessage> SerialOfKind(uint8_t kind) {
    std::vector<hardware::PciVideoCard::SerialMessage> out;
    for (const auto& m : fCard->SerialSent())
      if (m.kind == kind) out.push_back(m);
    return out;
  }
  int32_t Receive(std::vector<uint8_t>* bytes) {
    uint8_t none = 0;
    uint8_t out[136] = {};
    const int32_t status = fOwner->client.Call(fOwner->connection, 22, &none, 1, out, 136);
    uint32_t count;
    std::memcpy(&count, out + 4, 4);
    bytes->assign(out + 8, out + 8 + std::min<uint32_t>(count, 128));
    return status;
  }
};

TEST_F(ConfigClientTest, EachSelectorTakesExactlyItsSizes) {
  Begin(2);
  uint8_t in[300] = {}, out[300] = {};
  for (uint32_t selector = 0; selector < 24; ++selector) {
    uint32_t inSize = 0, outSize = 0;
    if (!pcivideo::PCIVideoUserClient::Sizes(selector, &inSize, &outSize)) {
      EXPECT_EQ(fOwner->client.Call(fOwner->connection, selector, in, 4, out, 8), kInvalidParameter) << selector;
      continue;
    }
    EXPECT_EQ(fOwner->client.Call(fOwner->connection, selector, in, inSize + 1, out, outSize), kInvalidParameter)
        << selector;
    EXPECT_EQ(fOwner->client.Call(fOwner->connection, selector, in, inSize, out, outSize - 1), kInvalidParameter)
        << selector;
    if (inSize > 1) {
      EXPECT_EQ(fOwner->client.Call(fOwner->connection, selector, in, inSize - 1, out, outSize), kInvalidParameter)
          << selector;
    }
  }
  for (uint32_t selector : {4u, 16u, 17u, 18u, 19u, 20u, 23u}) {
    uint32_t a, b;
    EXPECT_FALSE(pcivideo::PCIVideoUserClient::Sizes(selector, &a, &b)) << selector;
  }
  uint32_t i = 0, o = 0;
  ASSERT_TRUE(pcivideo::PCIVideoUserClient::Sizes(10, &i, &o));
  EXPECT_EQ(i, 260u);
  EXPECT_EQ(o, 8u);
  ASSERT_TRUE(pcivideo::PCIVideoUserClient::Sizes(22, &i, &o));
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(o, 136u);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(Receive(&bytes), 0) << "the Gantrel-SDI has a deck port";
  uint32_t value[2] = {};
  const uint32_t key[2] = {5, 1};
  EXPECT_EQ(fOwner->client.Call(fOwner->connection, 13, key, 8, value, 4), kInvalidParameter);
}

TEST_F(ConfigClientTest, OwnershipOutcomesAndTheirEvents) {
  Begin(1);
  HostClient other;
  ASSERT_TRUE(other.Open());
  ASSERT_EQ(other.Register(), 0);
  uint32_t second = 0;
  ASSERT_EQ(other.OpenConnection(2, kCnfg, &second), 0);
  fOwner->client.Messages();
  uint32_t outcome = 9;
  ASSERT_EQ(other.SetPriority(second, 10, u"Second", &outcome), 0);
  EXPECT_EQ(outcome, 2u) << "the owner's own priority is not more";
  ASSERT_EQ(other.SetPriority(second, 20, u"Second", &outcome), 0);
  EXPECT_EQ(outcome, 1u);
  auto events = fOwner->client.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 3u);
  EXPECT_EQ(events[0].a1, kIsoc);
  EXPECT_EQ(events[0].a2, 20u);
  uint32_t values[4] = {};
  ASSERT_EQ(fOwner->client.ReadKey(fOwner->connection, kIsoc, values), 0);
  EXPECT_EQ(values[0], 20u) << "'isoc' answers the pending request";
  ASSERT_EQ(other.SetPriority(second, 20, u"Second", &outcome), 0);
  EXPECT_EQ(outcome, 1u) << "still pending while the owner holds video";
  uint8_t none = 0;
  uint32_t status = 0;
  EXPECT_EQ(other.Call(second, 1, &none, 1, &status, 4), kAccessDenied) << "unmap by a connection that is no owner";
  ASSERT_EQ(fOwner->client.SetPriority(fOwner->connection, 0, u"", &outcome), 0);
  EXPECT_EQ(outcome, 0u);
  ASSERT_EQ(other.SetPriority(second, 20, u"Second", &outcome), 0);
  EXPECT_EQ(outcome, 0u);
  uint16_t name[130] = {};
  ASSERT_EQ(other.Call(second, 11, &none, 1, name, 260), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name + 2)), u"Second");
  EXPECT_EQ(fOwner->client.Call(fOwner->connection, 1, &none, 1, &status, 4), kAccessDenied);
}

TEST_F(ConfigClientTest, ReadyTimeOutZeroOnACardThatIsNotReadyStartsNothing) {
  Begin(1);
  fCard->SetInputFlags(false, false);
  ASSERT_TRUE(Until([&] {
    uint32_t out[2] = {};
    uint8_t none = 0;
    fOwner->client.Call(fOwner->connection, 7, &none, 1, out, 8);
    return out[1] == 0;
  }));
  ASSERT_EQ(fOwner->Map(1920 * 576, true), 0);
  uint32_t notReady = 7;
  EXPECT_EQ(fOwner->Start(1, 0, &notReady), 0);
  EXPECT_EQ(notReady, 1u);
  EXPECT_EQ(CommandsOf(0x1000001), 0u);
  EXPECT_EQ(CommandsOf(0x1000005), 0u);
  EXPECT_FALSE(fCard->VideoRunning());
}

TEST_F(ConfigClientTest, AKeyReadTwiceAsksTheCardOnce) {
  Begin(1);
  uint32_t values[4] = {};
  ASSERT_EQ(fOwner->client.ReadKey(fOwner->connection, 200, values), 0);
  ASSERT_EQ(fOwner->client.ReadKey(fOwner->connection, 200, values), 0);
  EXPECT_EQ(CommandsOf(200), 1u);
  fCard->SetKey(201, 7, 8, 9, 10);
  ASSERT_EQ(fOwner->client.ReadKey(fOwner->connection, 201, values), 0);
  EXPECT_EQ(values[0], 7u);
  EXPECT_EQ(values[2], 9u);
  EXPECT_EQ(values[3], 0u) << "value 3 is never kept";
}

TEST_F(ConfigClientTest, AFilteredWriteIsHeardByTheWriterToo) {
  Begin(1);
  // What the card's worker still had to tell (its input since boot) is
  // out of the way first: a loaded machine can deliver it late.
  Run(5);
  EXPECT_TRUE(platform::Clock::WaitForMachineThreadsAsleep()) << "the card's threads did not settle";
  fOwner->client.Messages();
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 300, 5), 0);
  EXPECT_TRUE(fOwner->client.Events().empty());
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 0x2000004, 0xFFFF), 0);
  auto events = fOwner->client.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].a1, 0x2000004u);
  EXPECT_EQ(events[0].a2, 0xC042u);
}

TEST_F(ConfigClientTest, TwoIdleSecondsTurnTheCardToItsIdleDirection) {
  Begin(1);
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 48, 0x2100), 0);  // 576i capture
  uint32_t on = 1, out = 0;
  ASSERT_EQ(fOwner->client.Call(fOwner->connection, 6, &on, 4, &out, 4), 0);
  // The idle direction is playback, but video is active: the format stays.
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 772, 1), 0);
  Settle();
  EXPECT_EQ(fDevice->FormatWord(), 0x2100u);
  uint32_t off = 0;
  ASSERT_EQ(fOwner->client.Call(fOwner->connection, 6, &off, 4, &out, 4), 0);
  Run(1900, 10);
  EXPECT_EQ(fDevice->FormatWord(), 0x2100u) << "not before two seconds";
  Run(200, 10);
  ASSERT_TRUE(Until([&] { return fDevice->FormatWord() == 0x40002100u; }));
  // The card took the turn as a format command (other commands may follow
  // it before the card's log is read).
  EXPECT_TRUE(Until([&] {
    for (const auto& c : fCard->Commands())
      if (c.code == 48u && c.args[0] == 0x40002100u) return true;
    return false;
  }));
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 772, 0), 0);
  ASSERT_TRUE(Until([&] { return fDevice->FormatWord() == 0x2100u; })) << "an idle card follows the key at once";
  // Active again before the time is up: nothing turns.
  ASSERT_EQ(fOwner->client.Call(fOwner->connection, 6, &on, 4, &out, 4), 0);
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 772, 1), 0);
  ASSERT_EQ(fOwner->client.Call(fOwner->connection, 6, &off, 4, &out, 4), 0);
  Run(1000, 10);
  ASSERT_EQ(fOwner->client.Call(fOwner->connection, 6, &on, 4, &out, 4), 0);
  Run(2000, 10);
  Settle();
  EXPECT_EQ(fDevice->FormatWord(), 0x2100u);
}

TEST_F(ConfigClientTest, TimecodeIsDueTwoFramesEarlyAndAtMostTwelveFieldsAhead) {
  Begin(2);
  ASSERT_EQ(fOwner->client.WriteKey(fOwner->connection, 48, 0x2100), 0);  // 576i at 25
  ASSERT_EQ(fOwner->Map(1920 * 576, true), 0);
  uint32_t notReady = 7;
  ASSERT_EQ(fOwner->Start(1, 1000, &notReady), 0);
  ASSERT_EQ(notReady, 0u);
  struct Case {
    uint32_t start, target, sentAtFrame;
  };
  uint32_t low = 0x01020304;
  for (Case c : {Case{45, 100, 48}, Case{25, 100, 31}}) {
    ASSERT_TRUE(Drain(fDevice));
    __atomic_store_n(&fOwner->counter, c.start, __ATOMIC_RELEASE);
    const uint64_t frames = fCard->FramesMoved();
    const size_t before = SerialOfKind(2).size();
    const uint32_t in[3] = {low, 0, c.target};
    uint32_t out = 0;
    ASSERT_EQ(fOwner->client.Call(fOwner->connection, 5, in, 12, &out, 4), 0);
    for (int field = 0; field < 40 && SerialOfKind(2).size() == before; ++field) {
      Run(20, 20);
      ASSERT_TRUE(Drain(fDevice));
      Settle();
    }
    ASSERT_GT(SerialOfKind(2).size(), before);
    // The counter counts the frames the card moved since it was set.
    const uint64_t sentAt = c.start + (SerialOfKind(2).back().frame - frames);
    EXPECT_EQ(sentAt, c.sentAtFrame) << "target " << c.target << " from field " << 2 * c.start;
    EXPECT_EQ(SerialOfKind(2).back().message, low);
    ++low;
  }
}

TEST_F(ConfigClientTest, ADeckReplyInTwoRecordsIsReadableWhole) {
  Begin(2);
  fCard->ScriptSerialReply({{0x79, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11}});
  const uint8_t send[9] = {3, 0x61, 0x0C, 0x00, 0, 0, 0, 0, 0};
  uint32_t out = 0;
  ASSERT_EQ(fOwner->client.Call(fOwner->connection, 21, send, 9, &out, 4), 0);
  ASSERT_TRUE(Until([&] { return !SerialOfKind(1).empty(); }));
  EXPECT_EQ(SerialOfKind(1)[0].message, 0x000C6103ull) << "the count, then the bytes";
  std::vector<uint8_t> bytes;
  const uint64_t posted = fCard->RecordsPosted();
  Run(1);
  ASSERT_TRUE(Until([&] { return fCard->RecordsPosted() > posted; }));
  ASSERT_TRUE(Drain(fDevice));
  ASSERT_EQ(Receive(&bytes), 0);
  EXPECT_TRUE(bytes.empty()) << "seven of twelve bytes are no reply yet";
  Run(1);
  ASSERT_TRUE(Until([&] {
    std::vector<uint8_t> more;
    Receive(&more);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return !bytes.empty();
  }));
  const std::vector<uint8_t> expected = {'Z', 'A', 'R', 'N', '4', '2', '2', 1, 0, 0, 0, 0,
                                         0x79, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(bytes, expected);
  const uint8_t tooMany[9] = {8};
  EXPECT_EQ(fOwner->client.Call(fOwner->connection, 21, tooMany, 9, &out, 4), kInvalidParameter);
}

TEST_F(ConfigClientTest, ATimecodeReadsAsTheDecksReplyWithItsSum) {
  Begin(2);
  fCard->ScriptTimecode({0x01, 0x02, 0x03, 0x04});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Until([&] {
    Run(1);
    Receive(&bytes);
    return !bytes.empty();
  }));
  const std::vector<uint8_t> expected = {'Z', 'A', 'R', 'N', '4', '2', '2', 2, 0, 0, 0, 0,
                                         0x74, 0x04, 0x04, 0x03, 0x02, 0x01, 0x82};
  EXPECT_EQ(bytes, expected);
}

TEST_F(ConfigClientTest, ACardWithoutDeckControlRefusesTheDeckMethods) {
  Begin(1);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(Receive(&bytes), static_cast<int32_t>(0xC00000BB));
  const uint8_t send[9] = {1, 0x20};
  uint32_t out = 0;
  EXPECT_EQ(fOwner->client.Call(fOwner->connection, 21, send, 9, &out, 4), static_cast<int32_t>(0xC00000BB));
}

}  // namespace

TEST(SerialReceiveRingTest, UnreadRepliesSurviveWhileThereIsRoomAndOnlyWholeOnesAreRead) {
  pcivideo::SerialReceiveRing ring;
  const uint8_t timecode[8] = {1, 2, 3, 4};
  constexpr uint32_t kReply = pcivideo::SerialReceiveRing::kHeaderBytes + 7;
  for (uint32_t i = 0; i < 5; ++i) ring.Append(2, timecode, i);
  ASSERT_EQ(ring.Readable(), 5 * kReply);
  uint8_t out[128];
  ASSERT_EQ(ring.Read(out, 2 * kReply), 2 * kReply);
  // Two more no longer fit behind the others: the three unread ones move up.
  for (uint32_t i = 5; i < 7; ++i) ring.Append(2, timecode, i);
  ASSERT_EQ(ring.Readable(), 5 * kReply);
  ASSERT_EQ(ring.Read(out, sizeof out), 5 * kReply);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::memcmp(out + i * kReply, "ZARN422", 7), 0);
    uint32_t stamp;
    std::memcpy(&stamp, out + i * kReply + 8, 4);
    EXPECT_EQ(stamp, i + 2) << "the oldest unread first";
  }
  // Unread replies that leave no room for the next are given up for it.
  for (uint32_t i = 0; i < 6; ++i) ring.Append(2, timecode, 10 + i);
  ASSERT_EQ(ring.Readable(), 6 * kReply);
  ring.Append(2, timecode, 16);
  ASSERT_EQ(ring.Read(out, sizeof out), kReply);
  uint32_t stamp;
  std::memcpy(&stamp, out + 8, 4);
  EXPECT_EQ(stamp, 16u);
}
