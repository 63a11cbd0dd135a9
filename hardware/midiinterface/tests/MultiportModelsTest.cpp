// What the simulated multiport interface keeps for the console's models,
// read from its wire side: knob and pedal messages and curve tables, the
// ADAT machines behind its sync port, locate registers and the record
// mode, and bulk dumps that follow the cable and SMPTE messages written.
#include <gtest/gtest.h>

#include "hardware/midiinterface/MultiportProtocol.h"

namespace {

using hardware::midiinterface::Bytes;
using hardware::midiinterface::MultiportIdentity;
using hardware::midiinterface::MultiportProtocol;

std::vector<Bytes> Ask(MultiportProtocol& p, const Bytes& m) { return p.Take(m.data(), m.size()); }

TEST(MultiportModelsTest, KnobAndPedalWritesAreKeptOnlyAtTheirLengths) {
  MultiportProtocol p{MultiportIdentity{}};
  EXPECT_EQ(p.KnobMessage(2), MultiportProtocol::FactoryKnob(2));
  Bytes knob = MultiportProtocol::FactoryKnob(2);
  knob[8] = 0x30;
  Ask(p, knob);
  EXPECT_EQ(p.KnobMessage(2), knob);
  // A SysEx knob whose count disagrees with its length is not kept.
  Bytes sysex = knob;
  sysex[12] = 1;
  sysex[14] = 3;
  Ask(p, sysex);
  EXPECT_EQ(p.KnobMessage(2), knob);
  sysex.insert(sysex.end() - 1, {0x01, 0x02, 0x03});
  Ask(p, sysex);
  EXPECT_EQ(p.KnobMessage(2), sysex);

  Bytes pedal = MultiportProtocol::FactoryPedal(true);
  EXPECT_EQ(pedal[6], 0x10);
  EXPECT_EQ(pedal.size(), 17u);
  pedal[8] = 0x11;
  Ask(p, pedal);
  EXPECT_EQ(p.PedalMessage(true), pedal);
  EXPECT_EQ(p.PedalMessage(false), MultiportProtocol::FactoryPedal(false));
  Bytes curve = p.CurveTable(false);
  ASSERT_EQ(curve.size(), 137u);
  curve[20] = 0x7F;
  Ask(p, curve);
  EXPECT_EQ(p.CurveTable(false), curve);
  EXPECT_NE(p.CurveTable(true), curve);
  // The factory reset forgets them.
  Ask(p, Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0E, 0x00, 0xF7});
  EXPECT_EQ(p.KnobMessage(2), MultiportProtocol::FactoryKnob(2));
  EXPECT_EQ(p.PedalMessage(true), MultiportProtocol::FactoryPedal(true));
}

TEST(MultiportModelsTest, AdatMachinesAnswerUnderTheirConsecutiveIDs) {
  MultiportProtocol p{MultiportIdentity{}};
  // Global parameter byte 10 the first ID, byte 11 the count.
  Bytes global = p.Stored(0, 0x02, 0x0C);
  global[9] = 0x10;
  global[10] = 0x20;
  global[11] = 2;
  Ask(p, global);
  p.SetAdatOffset(1, 1, 2, 3, 4);
  std::vector<Bytes> r = Ask(p, Bytes{0xF0, 0x7F, 0x21, 0x06, 0x42, 0x01, 0x03, 0xF7});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (Bytes{0xF0, 0x7F, 0x21, 0x07, 0x03, 1, 2, 3, 4, 0, 0xF7}));
  // A third ID is no machine; the interface answers its own ID only.
  EXPECT_TRUE(Ask(p, Bytes{0xF0, 0x7F, 0x22, 0x06, 0x42, 0x01, 0x03, 0xF7}).empty());
  EXPECT_EQ(Ask(p, Bytes{0xF0, 0x7F, 0x10, 0x06, 0x42, 0x01, 0x01, 0xF7}).size(), 1u);
  // Offset and track record-ready writes.
  Ask(p, Bytes{0xF0, 0x7F, 0x20, 0x06, 0x40, 0x06, 0x03, 0x21, 0x05, 0x06, 0x07, 0x00, 0xF7});
  EXPECT_EQ(p.AdatOffset(0), (std::array<uint8_t, 4>{0x21, 5, 6, 7}));
  Ask(p, Bytes{0xF0, 0x7F, 0x20, 0x06, 0x40, 0x04, 0x4F, 0x02, 0x60, 0x21, 0xF7});
  EXPECT_EQ(p.AdatTrackMask(0), 0x87);
  EXPECT_EQ(p.AdatTrackMask(1), 0);
  // A locate register reads back as a standard time code of the current
  // setup's frame format: 25 fps here, type 01 in bits 5 and 6 of the hours.
  ASSERT_EQ(p.TimeCodeType(), 1);
  Ask(p, Bytes{0xF0, 0x7F, 0x10, 0x06, 0x40, 0x06, 0x0A, 0x01, 0x02, 0x03, 0x04, 0x00, 0xF7});
  r = Ask(p, Bytes{0xF0, 0x7F, 0x10, 0x06, 0x42, 0x01, 0x0A, 0xF7});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (Bytes{0xF0, 0x7F, 0x10, 0x07, 0x0A, 0x21, 2, 3, 4, 0, 0xF7}));
  Ask(p, Bytes{0xF0, 0x7F, 0x10, 0x06, 0x40, 0x03, 0x4C, 0x01, 0x04, 0xF7});
  EXPECT_EQ(p.RecordMode(), 4);
}

TEST(MultiportModelsTest, TheBulkDumpFollowsTheCableAndSmpteMessages) {
  for (bool networked : {false, true}) {
    SCOPED_TRACE(networked);
    MultiportIdentity identity;
    identity.networked = networked;
    MultiportProtocol p{identity};
    const uint8_t cable = networked ? 10 : 3;
    const uint8_t box = networked ? 8 : 0;
    const uint8_t k = cable % 8;
    Bytes out = p.Stored(1, 0x02, 0x05, cable);
    ASSERT_EQ(out.size(), 24u);
    for (size_t ch = 0; ch < 16; ++ch) out[7 + ch] = static_cast<uint8_t>(0x40 + ch);
    Ask(p, out);
    Bytes merge = p.Stored(1, 0x02, 0x0A, cable);
    merge[7] = 0x11, merge[8] = 0x22, merge[9] = 0x33;
    Ask(p, merge);
    Bytes mute = p.Stored(1, 0x02, 0x09, cable);
    mute[7] = 0x5A;
    Ask(p, mute);
    Bytes smpte = p.Stored(1, 0x02, 0x0D);
    smpte[8] = 0x2A;
    smpte[19] = 0x44;
    Ask(p, smpte);
    std::vector<Bytes> r = Ask(p, Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x30, box, 0xF7});
    ASSERT_EQ(r.size(), 1u);
    const Bytes& dump = r[0];
    ASSERT_EQ(dump.size(), 585u);
    for (size_t ch = 0; ch < 16; ++ch) EXPECT_EQ(dump[7 + 16 * k + ch], 0x40 + ch);
    EXPECT_EQ(Bytes(dump.begin() + 535 + 3 * k, dump.begin() + 538 + 3 * k), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(dump[527 + k], 0x5A);
    EXPECT_EQ(dump[571], 0x2A);
    EXPECT_EQ(dump[582], 0x44);
    // Another setup's dump is its own.
    Ask(p, Bytes{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, 0x02, 0xF7});
    r = Ask(p, Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x30, box, 0xF7});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0][7 + 16 * k], 0x40);
  }
}

}  // namespace
