// The packets the console sends: header, merged runs of parameter writes,
// batch marks, padding and the cut at 246 payload bytes, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"

using namespace mixer_msg_test;

namespace {

// A linked transceiver: the peer's packets 0 and 1 were received, so the
// console's packets 0 and 1 went out before (as two ticks would send them).
class LinkedTransceiver {
 public:
  LinkedTransceiver() {
    Build(fT);
    Build(fT);
    Link(fT);
  }
  LogHandler fHandler;
  BufferedQuorlaParamTransceiver fT{std::make_unique<QuorlaParamMsgParser>(&fHandler)};
};

struct LayoutCase {
  const char* fName;
  std::function<void(BufferedQuorlaParamTransceiver&)> fWrites;
  Bytes fPayload;    // the next packet's message bytes after [2, 2]
  uint32_t fLength;  // the packet's length with its padding
};

const float kHalf = 0.5f;

std::vector<LayoutCase> LayoutCases() {
  using T = BufferedQuorlaParamTransceiver;
  return {
      {"nothing to send", [](T&) {}, {}, 4},
      {"one byte: i value address", [](T& t) { t.WriteByte(0x01000004, 1); },
       MsgI(1, 0x01000004), 8},
      {"the last write of an address wins",
       [](T& t) {
         t.WriteByte(0x02000001, 3);
         t.WriteByte(0x02000001, 9);
       },
       MsgI(9, 0x02000001), 8},
      {"one float: f address value", [](T& t) { t.WriteFloat(0x02050202, kHalf); },
       MsgF(0x02050202, 0.5f), 12},
      {"three neighbouring bytes merge into I",
       [](T& t) {
         t.WriteByte(0x01000107, 0);
         t.WriteByte(0x01000105, 1);
         t.WriteByte(0x01000106, 1);
       },
       MsgRunI(0x01000105, {1, 1, 0}), 12},
      {"a run stops at a block of 256",
       [](T& t) {
         t.WriteByte(0x010001FF, 1);
         t.WriteByte(0x01000200, 2);
       },
       Cat({MsgI(1, 0x010001FF), MsgI(2, 0x01000200)}), 16},
      {"a gap splits a run",
       [](T& t) {
         t.WriteByte(0x01000000, 1);
         t.WriteByte(0x01000002, 2);
       },
       Cat({MsgI(1, 0x01000000), MsgI(2, 0x01000002)}), 16},
      {"floats merge into F, one address step per value",
       [](T& t) {
         const float v[3] = {1, 2, 3};
         t.WriteFloats(0x020A0300, 3, v);
       },
       MsgRunF(0x020A0300, {1, 2, 3}), 20},
      {"bytes before floats, each map in address order",
       [](T& t) {
         t.WriteFloat(0x00000000, 1);
         t.WriteByte(0x03000002, 4);
         t.WriteByte(0x01000000, 5);
       },
       Cat({MsgI(5, 0x01000000), MsgI(4, 0x03000002), MsgF(0, 1)}), 24},
      {"a burst between two ticks: b, values, e",
       [](T& t) {
         t.BeginBurst();
         t.WriteByte(0x01000004, 1);
         t.WriteFloat(0x01000204, 6);
         t.EndBurst();
       },
       Cat({{'b'}, MsgI(1, 0x01000004), MsgF(0x01000204, 6), {'e'}}), 20},
      {"a configuration burst opens with B",
       [](T& t) {
         t.BeginBurstB();
         t.WriteByte(0x01000004, 1);
         t.EndBurst();
       },
       Cat({{'B'}, MsgI(1, 0x01000004), {'e'}}), 12},
      {"nested bursts give one batch",
       [](T& t) {
         t.BeginBurst();
         t.BeginBurst();
         t.WriteByte(7, 7);
         t.EndBurst();
         t.EndBurst();
         t.EndBurst();  // one too many: the depth stays at 0
       },
       Cat({{'b'}, MsgI(7, 7), {'e'}}), 12},
      {"text and hash go straight into the queue",
       [](T& t) {
         EXPECT_EQ(t.WriteText("Mix"), 5u);
         EXPECT_EQ(t.WriteHash(0x11223344, 5), 6u);
         EXPECT_EQ(t.WriteText(""), 0u);
       },
       Cat({MsgD("Mix"), MsgHash(0x11223344, 5)}), 16},
  };
}

}  // namespace

TEST(MixerMessagePackets, LayoutOfEachKindOfWrite) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.fName);
    LinkedTransceiver link;
    c.fWrites(link.fT);
    bool more = true;
    const Bytes packet = Build(link.fT, &more);
    EXPECT_EQ(packet, Packet(2, 2, c.fPayload));
    EXPECT_EQ(packet.size(), c.fLength);
    EXPECT_FALSE(more);
    EXPECT_EQ(link.fT.QueuedByteCount(), 0u);
  }
}

// A packet from a sender that is not linked is [state, sequence, 0, 0];
// the sequence counts every packet and wraps from 255 to 0.
TEST(MixerMessagePackets, HeaderAndSequence) {
  LogHandler handler;
  BufferedQuorlaParamTransceiver t(std::make_unique<QuorlaParamMsgParser>(&handler));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Build(t), (Bytes{0, uint8_t(i), 0, 0}));
  EXPECT_EQ(Build(t), (Bytes{0, 0, 0, 0}));
  Receive(t, Packet(kMixerLinkSynchronising, 0));
  EXPECT_EQ(Build(t), (Bytes{1, 1, 0, 0}));
}

// 300 queued bytes go out as 246 in one packet and 54 (padded to 56) in
// the next; the message cut between them is continued byte for byte.
TEST(MixerMessagePackets, QueueLargerThanOnePacket) {
  LinkedTransceiver link;
  std::string text(148, 'a');  // "d" of 150 bytes, twice
  ASSERT_EQ(link.fT.WriteText(text.c_str()), 150u);
  ASSERT_EQ(link.fT.WriteText(text.c_str()), 150u);
  EXPECT_EQ(link.fT.QueuedByteCount(), 300u);
  bool more = false;
  const Bytes first = Build(link.fT, &more);
  EXPECT_EQ(first.size(), 248u);
  EXPECT_TRUE(more);
  EXPECT_EQ(link.fT.QueuedByteCount(), 150u);  // the second message, 96 bytes of it sent
  const Bytes second = Build(link.fT, &more);
  EXPECT_EQ(second.size(), 56u);  // 54 bytes and the header: no padding
  EXPECT_FALSE(more);
  EXPECT_EQ(link.fT.QueuedByteCount(), 0u);
  const Bytes expected = Cat({MsgD(text), MsgD(text)});
  Bytes sent(first.begin() + 2, first.end());
  sent.insert(sent.end(), second.begin() + 2, second.end());
  EXPECT_EQ(sent, expected);
}

// Outside the end of a batch the maps flush only into an empty queue:
// values written while earlier messages are still going out keep merging.
TEST(MixerMessagePackets, WritesMergeWhileTheQueueDrains) {
  LinkedTransceiver link;
  std::string text(250, 't');
  link.fT.WriteText(text.c_str());  // 252 bytes: more than one packet
  link.fT.WriteByte(0x01000000, 1);
  Build(link.fT);  // the queue was not empty: the write stays in the map
  EXPECT_EQ(link.fT.PendingByteWrites(), 1u);
  link.fT.WriteByte(0x01000000, 2);
  link.fT.WriteByte(0x01000001, 3);
  const Bytes second = Build(link.fT);  // 6 text bytes, then nothing: the map waits
  EXPECT_EQ(second, Packet(2, 3, Bytes(6, 't')));
  const Bytes third = Build(link.fT);
  EXPECT_EQ(third, Packet(2, 4, MsgRunI(0x01000000, {2, 3})));
}

// A run holds at most 255 entries; the 256th of a block starts a new one.
TEST(MixerMessagePackets, RunsAreCutAt255Entries) {
  LinkedTransceiver link;
  for (uint32_t i = 0; i < 256; ++i) link.fT.WriteByte(0x05000000 + i, uint8_t(i));
  Bytes stream;
  for (int n = 0; n < 3; ++n) {
    const Bytes p = Build(link.fT);
    stream.insert(stream.end(), p.begin() + 2, p.end());
  }
  Bytes first(255);
  for (int i = 0; i < 255; ++i) first[i] = uint8_t(i);
  const Bytes expected = Cat({MsgRunI(0x05000000, first), MsgI(255, 0x050000FF)});
  ASSERT_GE(stream.size(), expected.size());
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + expected.size()), expected);
}

// While the link is down the flushed messages wait in the queue and are
// discarded when it forms; values written after that flush are still in
// the maps and go out.
TEST(MixerMessagePackets, MessagesQueuedWhileDownAreDiscardedOnLinking) {
  LogHandler handler;
  BufferedQuorlaParamTransceiver t(std::make_unique<QuorlaParamMsgParser>(&handler));
  t.WriteByte(0x01000004, 1);
  EXPECT_EQ(Build(t), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(t.QueuedByteCount(), 6u);
  t.WriteByte(0x01000005, 1);  // the queue is not empty: stays in the map
  Build(t);
  EXPECT_EQ(t.PendingByteWrites(), 1u);
  Link(t);
  EXPECT_EQ(t.QueuedByteCount(), 0u);
  EXPECT_EQ(Build(t), Packet(2, 2, MsgI(1, 0x01000005)));
}

// The second kind belongs to the batch of a configuration load: the next
// burst (an undo) opens with "b" again.
TEST(MixerMessagePackets, SecondKindLastsOneBatch) {
  LinkedTransceiver link;
  link.fT.BeginBurstB();
  link.fT.BeginBurst();  // nested inside: still the second kind
  link.fT.EndBurst();
  EXPECT_EQ(Build(link.fT), Packet(2, 2, {'B'}));  // the burst is still open
  EXPECT_EQ(link.fT.GetBatchState(), BufferedQuorlaParamTransceiver::kBatchOpen);
  link.fT.EndBurst();
  EXPECT_EQ(Build(link.fT), Packet(2, 3, {'e'}));
  EXPECT_FALSE(link.fT.IsSecondKind());
  link.fT.BeginBurst();
  link.fT.EndBurst();
  EXPECT_EQ(Build(link.fT), Packet(2, 4, {'b', 'e'}));
}

// Text and hash messages are not queued while the link is down.
TEST(MixerMessagePackets, TextAndHashNeedTheLink) {
  LogHandler handler;
  BufferedQuorlaParamTransceiver t(std::make_unique<QuorlaParamMsgParser>(&handler));
  EXPECT_EQ(t.WriteText("abc"), 0u);
  EXPECT_EQ(t.WriteHash(1, 2), 0u);
  EXPECT_EQ(t.QueuedMessageCount(), 0u);
  Link(t);
  std::string longText(300, 'z');
  EXPECT_EQ(t.WriteText(longText.c_str()), 257u);  // capped at 255 characters
}
