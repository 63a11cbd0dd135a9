// The link of a mixer-message transceiver: how received packets move its
// state, which packets it rejects, when it parses their payload, and what
// it forgets when the link drops or forms.
#include "mixer/Source/Device/FWMsgTransceiver.h"

#include <gtest/gtest.h>

#include <memory>

#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"

using namespace mixer_msg_test;

namespace {

struct Step {
  Bytes fPacket;
  bool fAccepted;
  uint32_t fStateAfter;
};

struct LinkCase {
  const char* fName;
  std::vector<Step> fSteps;
  CallLog fDelivered;
};

const Bytes kPayload = MsgI(1, 0x10);

std::vector<LinkCase> LinkCases() {
  return {
      {"a peer that is down makes a down end synchronise",
       {{Packet(0, 0), true, 1}, {Packet(0, 1), true, 1}}, {}},
      {"synchronising links when the peer reports 1",
       {{Packet(1, 0), true, 1}, {Packet(1, 1), true, 2}}, {}},
      {"a linked peer's payload is parsed once both ends are linked",
       {{Packet(1, 0), true, 1}, {Packet(2, 1, kPayload), true, 2}, {Packet(2, 2, kPayload), true, 2}},
       {"i 00000010 1", "i 00000010 1"}},
      {"a down end ignores a linked peer",
       {{Packet(2, 0), true, 0}, {Packet(2, 1, kPayload), true, 0}}, {}},
      {"[2, s, 0, 0] with the expected sequence keeps the link and delivers nothing",
       {{Packet(1, 0), true, 1}, {Packet(2, 1), true, 2}, {Packet(2, 2), true, 2}}, {}},
      {"sequence 255 then 0 is in order",
       {{Packet(1, 254), true, 1}, {Packet(2, 255), true, 2}, {Packet(2, 0, kPayload), true, 2}},
       {"i 00000010 1"}},
      {"a gap while linked drops the link",
       {{Packet(1, 0), true, 1}, {Packet(2, 1), true, 2}, {Packet(2, 3, kPayload), false, 0}}, {}},
      {"a gap while synchronising skips the packet",
       {{Packet(1, 0), true, 1}, {Packet(2, 5, kPayload), true, 1}, {Packet(2, 6, kPayload), true, 2}},
       {"i 00000010 1"}},
      {"a linked peer that falls back to 1 drops the link",
       {{Packet(1, 0), true, 1}, {Packet(2, 1), true, 2}, {Packet(2, 2), true, 2}, {Packet(1, 3), false, 0}},
       {}},
      {"a peer that reports 0 takes a linked end down",
       {{Packet(1, 0), true, 1}, {Packet(2, 1), true, 2}, {Packet(0, 2), true, 0}}, {}},
      {"payload from a peer that is not linked is malformed",
       {{Packet(1, 0), true, 1}, {Packet(1, 1, {0, 0, 0, 0}), false, 0}}, {}},
      {"nonzero padding in an empty packet is malformed",
       {{Packet(1, 0), true, 1}, {Bytes{1, 1, 0, 7}, false, 0}}, {}},
      {"a state byte above 2 is malformed",
       {{Packet(1, 0), true, 1}, {Packet(3, 1), false, 0}}, {}},
      {"an unknown token drops the link and loses the rest of the packet",
       {{Packet(1, 0), true, 1},
        {Packet(2, 1), true, 2},
        {Packet(2, 2, Cat({kPayload, {0x7A}, kPayload})), false, 0}},
       {"i 00000010 1"}},
  };
}

class MixerLink : public ::testing::Test {
 protected:
  LogHandler fHandler;
  BufferedQuorlaParamTransceiver fT{std::make_unique<QuorlaParamMsgParser>(&fHandler)};
};

}  // namespace

TEST_F(MixerLink, StateMachineCases) {
  for (const LinkCase& c : LinkCases()) {
    SCOPED_TRACE(c.fName);
    LogHandler handler;
    BufferedQuorlaParamTransceiver t(std::make_unique<QuorlaParamMsgParser>(&handler));
    for (size_t i = 0; i < c.fSteps.size(); ++i) {
      const Step& step = c.fSteps[i];
      GuardedBytes packet(step.fPacket);
      EXPECT_EQ(t.ReceivePacket(packet.Data(), packet.Size()), step.fAccepted) << "step " << i;
      EXPECT_EQ(t.LinkState(), step.fStateAfter) << "step " << i;
    }
    EXPECT_EQ(handler.fLog, c.fDelivered);
  }
}

// Bad lengths are rejected before anything is read from the packet, and a
// linked end goes down.
TEST_F(MixerLink, BadLengthsAreRejected) {
  for (uint32_t length : {0u, 2u, 3u, 7u, 250u, 252u}) {
    SCOPED_TRACE(length);
    LogHandler handler;
    BufferedQuorlaParamTransceiver t(std::make_unique<QuorlaParamMsgParser>(&handler));
    mixer_msg_test::Link(t);
    ASSERT_EQ(t.LinkState(), 2u);
    Bytes bytes(length, 0);
    if (length >= 2) {
      bytes[0] = 2;
      bytes[1] = 2;
    }
    GuardedBytes packet(bytes);
    EXPECT_FALSE(t.ReceivePacket(packet.Data(), packet.Size()));
    EXPECT_EQ(t.LinkState(), 0u);
    EXPECT_EQ(t.LastSequenceReceived(), 1u);  // not read
    // The next packet tells the peer the link is down.
    EXPECT_EQ(Build(t), (Bytes{0, 0, 0, 0}));
  }
  EXPECT_FALSE(fT.ReceivePacket(nullptr, 4));
}

// A message cut by a link loss is forgotten: the parser is reset, so the
// rest of the message arriving after the link is rebuilt is read afresh.
TEST_F(MixerLink, LinkLossForgetsTheHalfReadMessage) {
  mixer_msg_test::Link(fT);
  const Bytes message = MsgRunF(0x20, {1, 2, 3});
  ASSERT_TRUE(Receive(fT, Packet(2, 2, Bytes(message.begin(), message.begin() + 10))));
  ASSERT_TRUE(Receive(fT, Packet(0, 3)));  // the peer went down
  EXPECT_EQ(fT.LinkState(), 0u);
  ASSERT_TRUE(Receive(fT, Packet(1, 4)));
  ASSERT_TRUE(Receive(fT, Packet(2, 5, MsgI(4, 0x30))));
  EXPECT_EQ(fHandler.fLog, (CallLog{"i 00000030 4"}));
}

// A message split 246 / rest over two packets is parsed as one.
TEST_F(MixerLink, MessageSplitOverTwoPacketsArrivesOnce) {
  mixer_msg_test::Link(fT);
  Bytes values(250);
  for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i * 3);
  const Bytes message = MsgRunI(0x01000000, values);  // 256 bytes
  ASSERT_TRUE(Receive(fT, Packet(2, 2, Bytes(message.begin(), message.begin() + 246))));
  EXPECT_TRUE(fHandler.fLog.empty());
  ASSERT_TRUE(Receive(fT, Packet(2, 3, Bytes(message.begin() + 246, message.end()))));
  ASSERT_EQ(fHandler.fLog.size(), 1u);
  EXPECT_EQ(fHandler.fLog[0].rfind("I 01000000 250: 0 3 6", 0), 0u);
}

// Entering the linked state discards what was queued before and calls
// OnLinked once; a rejected packet keeps the queue and the maps.
TEST_F(MixerLink, LinkingDiscardsTheQueueAndRejectionKeepsIt) {
  struct Observed : BufferedQuorlaParamTransceiver {
    using BufferedQuorlaParamTransceiver::BufferedQuorlaParamTransceiver;
    void OnLinked() override {
      ++fLinked;
      fQueuedWhenLinked = QueuedByteCount();
    }
    int fLinked = 0;
    uint32_t fQueuedWhenLinked = 99;
  } t(std::make_unique<QuorlaParamMsgParser>(&fHandler));
  t.WriteByte(1, 1);
  Build(t);  // flushed into the queue while down
  EXPECT_EQ(t.QueuedByteCount(), 6u);
  mixer_msg_test::Link(t);
  EXPECT_EQ(t.fLinked, 1);
  EXPECT_EQ(t.fQueuedWhenLinked, 0u);
  ASSERT_EQ(t.WriteText("keep"), 6u);
  t.WriteByte(2, 2);
  EXPECT_FALSE(Receive(t, Bytes{2, 2, 0}));
  EXPECT_EQ(t.QueuedByteCount(), 6u);
  EXPECT_EQ(t.PendingByteWrites(), 1u);
  // Rebuilt: [0 ...] -> 1, then 2: the queue is discarded again.
  Receive(t, Packet(1, 3));
  Receive(t, Packet(2, 4));
  EXPECT_EQ(t.fLinked, 2);
  EXPECT_EQ(t.QueuedByteCount(), 0u);
  EXPECT_EQ(t.PendingByteWrites(), 1u);
}

// Refill is asked once per packet when the queue runs dry, with the room
// left; what it queues goes into the same packet.
TEST_F(MixerLink, RefillTopsUpThePacket) {
  struct Refilling : BufferedQuorlaParamTransceiver {
    using BufferedQuorlaParamTransceiver::BufferedQuorlaParamTransceiver;
    void Refill(uint32_t room) override {
      fRooms.push_back(room);
      if (fRooms.size() == 1) QueueToken('a');
    }
    std::vector<uint32_t> fRooms;
  } t(std::make_unique<QuorlaParamMsgParser>(&fHandler));
  mixer_msg_test::Link(t);
  t.WriteByte(5, 5);
  EXPECT_EQ(Build(t), Packet(2, 0, Cat({MsgI(5, 5), {'a'}})));
  EXPECT_EQ(t.fRooms, (std::vector<uint32_t>{240}));
  EXPECT_EQ(Build(t), Packet(2, 1));
  EXPECT_EQ(t.fRooms, (std::vector<uint32_t>{240, 246}));
}
