// The simulated multiport interface read from its wire side: its identity,
// the reply to each request, stored writes, setup activation, the factory
// reset, the box identity, MMC read fields, the MTC generator and the fault
// script.
#include <gtest/gtest.h>

#include "hardware/midiinterface/MultiportProtocol.h"

namespace {

using hardware::midiinterface::Bytes;
using hardware::midiinterface::MultiportIdentity;
using hardware::midiinterface::MultiportProtocol;

Bytes Maker(uint8_t group, uint8_t sub, std::initializer_list<uint8_t> body) {
  Bytes m{0xF0, 0x00, 0x00, 0x33, group, sub};
  for (uint8_t b : body) m.push_back(b);
  m.push_back(0xF7);
  return m;
}

std::vector<Bytes> Ask(MultiportProtocol& p, const Bytes& m) { return p.Take(m.data(), m.size()); }

TEST(MultiportProtocolTest, TheIdentityReplyCarriesVersionAndNetworkedBit) {
  MultiportIdentity identity;
  identity.model = 3;
  identity.version[0] = 2, identity.version[1] = 5, identity.version[2] = 0x41;
  MultiportProtocol single(identity);
  const std::vector<Bytes> one = Ask(single, Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].size(), 17u);
  EXPECT_EQ(Bytes(one[0].begin(), one[0].begin() + 8), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33}));
  EXPECT_EQ(one[0][12], 0x25);
  EXPECT_EQ(one[0][13], 0x41);
  EXPECT_EQ(one[0][15] & 1, 0);
  identity.networked = true;
  MultiportProtocol pair(identity);
  const std::vector<Bytes> two = Ask(pair, Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0][15] & 1, 1);
  EXPECT_EQ(two[1][15] & 1, 0);
}

TEST(MultiportProtocolTest, EachRequestGetsItsReplyOfTheTabledLength) {
  MultiportIdentity identity;
  identity.networked = true;
  MultiportProtocol p(identity);
  struct Case {
    Bytes request;
    uint8_t group, sub;
    size_t length;
    int byte;  // a byte position to check, -1 none
    uint8_t value;
  } cases[] = {
      {Maker(0x07, 0x28, {0, 0, 4}), 0x07, 0x20, 23, 8, 4},  {Maker(0x07, 0x21, {0, 0, 0}), 0x07, 0x22, 10, 8, 1},
      {Maker(0x07, 0x2D, {0, 0, 0}), 0x07, 0x16, 137, 6, 1}, {Maker(0x07, 0x33, {0, 0}), 0x07, 0x32, 212, -1, 0},
      {Maker(0x02, 0x1B, {2}), 0x02, 0x0B, 11, 6, 2},        {Maker(0x02, 0x1B, {0}), 0x02, 0x0B, 11, 6, 0},
      {Maker(0x02, 0x30, {0}), 0x02, 0x20, 585, 6, 0},       {Maker(0x02, 0x30, {8}), 0x02, 0x20, 585, 6, 8},
      {Maker(0x02, 0x1C, {0}), 0x02, 0x0C, 18, 9, 0x7F},     {Maker(0x07, 0x26, {0, 0}), 0x07, 0x29, 10, 8, 0x2C},
      {Maker(0x02, 0x1D, {0}), 0x02, 0x0D, 22, -1, 0},       {Maker(0x02, 0x1F, {0, 0}), 0x02, 0x0F, 58, -1, 0},
      {Maker(0x07, 0x2F, {0, 0, 0}), 0x07, 0x27, 32, 8, 1},  {Maker(0x07, 0x31, {0, 0}), 0x07, 0x30, 57, -1, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Bytes> replies = Ask(p, c.request);
    SCOPED_TRACE(int(c.request[5]));
    ASSERT_EQ(replies.size(), 1u);
    const Bytes& r = replies[0];
    ASSERT_EQ(r.size(), c.length);
    EXPECT_EQ(r[4], c.group);
    EXPECT_EQ(r[5], c.sub);
    EXPECT_EQ(r.back(), 0xF7);
    for (size_t k = 1; k + 1 < r.size(); ++k) EXPECT_LT(r[k], 0x80) << k;
    if (c.byte >= 0) {
      EXPECT_EQ(r[static_cast<size_t>(c.byte)], c.value);
    }
  }
  // A single interface has no partner box to dump.
  MultiportProtocol single{MultiportIdentity{}};
  EXPECT_TRUE(Ask(single, Maker(0x02, 0x30, {8})).empty());
}

TEST(MultiportProtocolTest, WritesAreStoredPerSetupAndActivationSwitches) {
  MultiportProtocol p{MultiportIdentity{}};
  Bytes smpte = p.Stored(1, 0x02, 0x0D);
  ASSERT_EQ(smpte.size(), 22u);
  const uint8_t factory = smpte[7];
  ASSERT_NE(factory, 0x55);
  smpte[7] = 0x55;
  EXPECT_TRUE(Ask(p, smpte).empty());  // a write gets no answer
  EXPECT_EQ(p.Stored(1, 0x02, 0x0D)[7], 0x55);
  const std::vector<Bytes> switched = Ask(p, Maker(0x07, 0x22, {0, 0, 3}));
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0][8], 3);
  EXPECT_EQ(p.CurrentSetup(), 3);
  EXPECT_NE(Ask(p, Maker(0x02, 0x1D, {0}))[0][7], 0x55);  // setup 3's own
  // Interface-wide data is the same in every setup; the reset restores it.
  Bytes global = p.Stored(0, 0x02, 0x0C);
  global[8] = 0x3F;
  Ask(p, global);
  EXPECT_EQ(Ask(p, Maker(0x02, 0x1C, {0}))[0][8], 0x3F);
  const Bytes write = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x01, 0x02, 0x01, 0x55, 0x01, 1, 2, 3, 4, 5, 0xF7};
  Ask(p, write);
  EXPECT_EQ(p.UniqueID()[4], 5);
  EXPECT_TRUE(Ask(p, Maker(0x02, 0x0E, {0})).empty());
  EXPECT_EQ(p.FullResets(), 1);
  EXPECT_EQ(p.CurrentSetup(), 1);
  EXPECT_EQ(p.Stored(1, 0x02, 0x0D)[7], factory);
  EXPECT_EQ(Ask(p, Maker(0x02, 0x1C, {0}))[0][8], 0x12);
  EXPECT_EQ(p.UniqueID()[0], 0);  // the reset forgets the ID
}

TEST(MultiportProtocolTest, TheBoxIdentityAnswersGsidAndUniqueID) {
  MultiportIdentity identity;
  identity.box = 4;
  MultiportProtocol p(identity);
  const std::vector<Bytes> gsid = Ask(p, Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 0x50, 0xF7});
  ASSERT_EQ(gsid.size(), 1u);
  EXPECT_EQ(gsid[0][8], 0x50);
  EXPECT_EQ(gsid[0][10], 4);
  const Bytes request{0xF0, 0x00, 0x00, 0x33, 0x20, 0x04, 0x02, 0x20, 0x55, 0xF7};
  std::vector<Bytes> id = Ask(p, request);
  ASSERT_EQ(id.size(), 1u);
  ASSERT_EQ(id[0].size(), 16u);
  EXPECT_EQ(Bytes(id[0].begin() + 10, id[0].begin() + 15), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
  p.SetUniqueIDReplyLength(14);
  id = Ask(p, request);
  EXPECT_EQ(id[0].size(), 14u);
  EXPECT_EQ(id[0].back(), 0xF7);
  // Another box's request is not this interface's.
  EXPECT_TRUE(Ask(p, Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x05, 0x02, 0x20, 0x55, 0xF7}).empty());
}

TEST(MultiportProtocolTest, MmcReadAnswersTheTimeCodeFields) {
  MultiportProtocol p{MultiportIdentity{}};
  p.StartMtc(1, 2, 3, 4, 1);
  const std::vector<Bytes> r = Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x03, 0x01, 0x03, 0x09, 0xF7});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (Bytes{0xF0, 0x7F, 0x7F, 0x07, 0x01, 0x21, 2, 3, 4, 0, 0x03, 0x21,
                         2,    3,    4,    0,    0x09, 0x21, 2, 3, 4, 0, 0xF7}));
  // A field the interface does not keep is left out; another device ID is
  // not this interface.
  EXPECT_EQ(Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x01, 0x02, 0xF7})[0], (Bytes{0xF0, 0x7F, 0x7F, 0x07, 0xF7}));
  EXPECT_TRUE(Ask(p, Bytes{0xF0, 0x7F, 0x11, 0x06, 0x42, 0x01, 0x01, 0xF7}).empty());
}

// The time code field of a standing interface: its start time until a
// locate, then the located time; play runs the generator from there and a
// stop keeps the time it reached.
TEST(MultiportProtocolTest, TheTransportMovesTheTimeTheInterfaceStandsAt) {
  MultiportProtocol p{MultiportIdentity{}};
  const Bytes read{0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x01, 0x01, 0xF7};
  auto timeOf = [&](const Bytes& reply) { return Bytes(reply.begin() + 5, reply.begin() + 9); };
  const Bytes smpte = p.Stored(1, 0x02, 0x0D);
  ASSERT_EQ(smpte.size(), 22u);
  EXPECT_EQ(timeOf(Ask(p, read).at(0)), (Bytes{static_cast<uint8_t>(0x20 | smpte[10]), smpte[11], smpte[12], smpte[13]}));
  // Another setup's start time once it is the current one.
  Ask(p, Maker(0x07, 0x22, {0x00, 0x00, 0x03}));
  const Bytes third = p.Stored(3, 0x02, 0x0D);
  EXPECT_EQ(timeOf(Ask(p, read).at(0))[0], 0x20 | third[10]);
  // Locate to 01:02:03:04 with the rate bits in the hours.
  Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x61, 0x02, 0x03, 0x04, 0x00, 0xF7});
  EXPECT_EQ(timeOf(Ask(p, read).at(0)), (Bytes{0x21, 0x02, 0x03, 0x04}));
  // Play: two seconds at 25 fps; stop keeps the time reached.
  Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x03, 0xF7});
  EXPECT_EQ(p.AdvanceMtc(2000).size(), 400u);  // a quarter frame every 10 ms
  Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_TRUE(p.AdvanceMtc(1000).empty());
  EXPECT_EQ(timeOf(Ask(p, read).at(0)), (Bytes{0x21, 0x02, 0x05, 0x04}));
  // Locate to a written register; an unwritten one leaves the time.
  Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x40, 0x06, 0x0A, 0x05, 0x06, 0x07, 0x08, 0x00, 0xF7});
  Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x02, 0x00, 0x0B, 0xF7});
  EXPECT_EQ(timeOf(Ask(p, read).at(0)), (Bytes{0x21, 0x02, 0x05, 0x04}));
  Ask(p, Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x02, 0x00, 0x0A, 0xF7});
  EXPECT_EQ(timeOf(Ask(p, read).at(0)), (Bytes{0x25, 0x06, 0x07, 0x08}));
  // Another device ID moves nothing.
  Ask(p, Bytes{0xF0, 0x7F, 0x11, 0x06, 0x44, 0x06, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0xF7});
  EXPECT_EQ(timeOf(Ask(p, read).at(0)), (Bytes{0x25, 0x06, 0x07, 0x08}));
}

TEST(MultiportProtocolTest, TheMtcGeneratorSendsEightQuarterFramesPerTwoFrames) {
  MultiportProtocol p{MultiportIdentity{}};
  EXPECT_TRUE(p.AdvanceMtc(1000).empty());  // not running
  p.StartMtc(23, 59, 59, 24, 1);
  const Bytes frames = p.AdvanceMtc(80);  // 25 fps: a quarter frame every 10 ms
  ASSERT_EQ(frames.size(), 16u);
  const Bytes expected{0xF1, 0x08, 0xF1, 0x11, 0xF1, 0x2B, 0xF1, 0x33, 0xF1, 0x4B, 0xF1, 0x53, 0xF1, 0x67, 0xF1, 0x73};
  EXPECT_EQ(frames, expected);
  const Bytes next = p.AdvanceMtc(80);  // two frames on: 00:00:00:01
  ASSERT_EQ(next.size(), 16u);
  EXPECT_EQ(next[1], 0x01);
  EXPECT_EQ(next[13], 0x60);
  EXPECT_EQ(next[15], 0x72);
  p.StopMtc();
  EXPECT_TRUE(p.AdvanceMtc(80).empty());
}

TEST(MultiportProtocolTest, TheFaultScriptWithholdsAndInjects) {
  MultiportProtocol p{MultiportIdentity{}};
  p.WithholdNextReply(0x02, 0x0C);
  EXPECT_TRUE(Ask(p, Maker(0x02, 0x1C, {0})).empty());
  EXPECT_EQ(Ask(p, Maker(0x02, 0x1C, {0})).size(), 1u);  // only the next one
  p.InjectBeforeNextReply(0x07, 0x22, Bytes{0xF7});
  p.InjectBeforeNextReply(0x07, 0x22, Bytes{0x12, 0x34});
  const std::vector<Bytes> r = Ask(p, Maker(0x07, 0x21, {0, 0, 0}));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], Bytes{0xF7});
  EXPECT_EQ(r[1], (Bytes{0x12, 0x34}));
  EXPECT_EQ(r[2][5], 0x22);
  EXPECT_EQ(p.Received().size(), 3u);
}

}  // namespace
