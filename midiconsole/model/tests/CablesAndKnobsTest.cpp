// Output cables and knobs against the simulated interface: the bulk dump
// of a networked pair's second box, mutes sent only when modified, and the
// knob list from the interface's knob messages, bounded to the knob's
// buffer.
#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;
using hardware::midiinterface::MultiportProtocol;

class CablesAndKnobsTest : public AVModelTest {
 protected:
  static Bytes Dump(uint8_t box) {
    Bytes dump(585, 0);
    const uint8_t head[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x20};
    std::memcpy(dump.data(), head, sizeof head);
    dump[6] = box;
    for (size_t k = 7; k < 584; ++k) dump[k] = static_cast<uint8_t>((k * 7 + box) & 0x7F);
    dump[584] = 0xF7;
    return dump;
  }
};

TEST_F(CablesAndKnobsTest, TheSecondBoxOfANetworkedPairFillsCablesEightToFifteen) {
  StartUp(5, true);
  DestListProvider* dests = fAV->GetDestListProvider();
  ASSERT_EQ(dests->GetOutputCount(), 16u);
  uint8_t before[8][16];
  for (uint8_t cable = 0; cable < 8; ++cable)
    for (uint8_t m = 0; m < 16; ++m) before[cable][m] = dests->GetChannelize(cable, m);
  const Bytes dump = Dump(8);
  FromInterface(dump);
  for (uint8_t k = 0; k < 8; ++k) {
    const uint8_t cable = static_cast<uint8_t>(8 + k);
    SCOPED_TRACE(int(cable));
    for (uint8_t m = 0; m < 16; ++m) {
      EXPECT_EQ(dests->GetChannelize(cable, m), dump[7 + 16 * k + m]);
      EXPECT_EQ(dests->GetChannelMute(cable, m), dump[263 + 16 * k + m]);
    }
    EXPECT_EQ(dests->GetSystemMute(cable), dump[527 + k]);
    EXPECT_EQ(fEngine->CurrentRecord().fChannelizeOutputs[cable].Byte(6), cable);
  }
  for (uint8_t cable = 0; cable < 8; ++cable)
    for (uint8_t m = 0; m < 16; ++m) EXPECT_EQ(dests->GetChannelize(cable, m), before[cable][m]);
  std::vector<std::string> outputs;
  for (const auto& t : fModels.fLog)
    if (t == "channelize" || t == "channel mutes" || t == "system mutes") outputs.push_back(t);
  EXPECT_EQ(outputs, (std::vector<std::string>{"channelize", "channel mutes", "system mutes"}));
  // Box 0 fills the first eight.
  const Bytes first = Dump(0);
  FromInterface(first);
  EXPECT_EQ(dests->GetChannelize(7, 15), first[7 + 16 * 7 + 15]);
  EXPECT_EQ(dests->GetChannelize(8, 0), dump[7]);
}

TEST_F(CablesAndKnobsTest, MutesAreSentOnlyWhenModifiedAndAnEqualValueTellsNobody) {
  StartUp(5);
  DestListProvider* dests = fAV->GetDestListProvider();
  // Every cable of the record is still to be sent once (the dump and the
  // record's cable numbers set them).
  dests->SendMutes();
  dests->SendChannelize();
  Step();
  EXPECT_EQ(Sent().size(), size_t{kCableCount} * 3);
  fModels.fLog.clear();

  dests->SetSystemMute(2, dests->GetSystemMute(2));
  EXPECT_TRUE(fModels.fLog.empty());
  dests->SetSystemMute(2, static_cast<uint8_t>(dests->GetSystemMute(2) ^ 0x01));
  dests->SetChannelMute(4, 3, 1);
  dests->SetChannelize(6, 0, 5);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"system mutes", "channel mutes", "channelize"}));
  // Out of range: nothing read, written or told.
  fModels.fLog.clear();
  dests->SetChannelMute(16, 0, 1);
  dests->SetChannelMute(0, 16, 1);
  dests->SetSystemMute(16, 1);
  dests->SetChannelize(255, 0, 1);
  EXPECT_EQ(dests->GetChannelMute(16, 0), 0);
  EXPECT_TRUE(fModels.fLog.empty());

  dests->SendMutes();
  Step();
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].size(), 9u);
  EXPECT_EQ(Label(sent[0]), "02 09");
  EXPECT_EQ(sent[0][6], 2);
  EXPECT_EQ(sent[1].size(), 24u);
  EXPECT_EQ(Label(sent[1]), "02 07");
  EXPECT_EQ(sent[1][6], 4);
  EXPECT_EQ(sent[1][7 + 3], 1);
  EXPECT_EQ(Stored(1, 0x02, 0x07, 4), sent[1]);
  dests->SendMutes();
  Step();
  EXPECT_TRUE(Sent().empty());
  dests->SendChannelize();
  Step();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Label(sent[0]), "02 05");
  EXPECT_EQ(sent[0][7], 5);
}

TEST_F(CablesAndKnobsTest, KnobMessagesBuildTheListAndOnlyChangesAreTold) {
  StartUp(3);
  KnobListProvider* knobs = fAV->GetKnobListProvider();
  const Bytes knob1 = MultiportProtocol::FactoryKnob(1);
  Bytes changed = knob1;
  changed[8] = 0x50;
  Bytes bit3 = MultiportProtocol::FactoryKnob(9);
  Bytes shortMsg(knob1.begin(), knob1.begin() + 13);
  shortMsg.back() = 0xF7;
  Bytes huge(200, 0x01);
  std::memcpy(huge.data(), knob1.data(), 7);
  huge.back() = 0xF7;
  struct Case {
    const char* what;
    Bytes message;
    std::vector<std::string> told;
  } cases[] = {
      {"first", knob1, {"knob added 1"}},
      {"again", knob1, {}},
      {"one byte changed", changed, {"knob changed 1"}},
      {"knob number with bit 3", bit3, {}},
      {"13 bytes", shortMsg, {}},
      {"200 bytes", huge, {}},
      {"second knob", MultiportProtocol::FactoryKnob(2), {"knob added 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fModels.fLog.clear();
    FromInterface(c.message);
    EXPECT_EQ(fModels.fLog, c.told);
  }
  ASSERT_EQ(knobs->GetKnobCount(), 2u);
  EXPECT_EQ(knobs->GetKnob(2), nullptr);
  KnobProvider* knob = knobs->GetKnob(0);
  EXPECT_EQ(knob->GetKnobId(), 1);
  EXPECT_EQ(knob->GetMaximum(), 0x50);
  EXPECT_EQ(knob->GetDefaultValue(), 0x40);
  uint8_t message[3];
  knob->GetShortMessage(message);
  EXPECT_EQ(Bytes(message, message + 3), (Bytes{1, 0xB1, 0x11}));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CablesAndKnobsTest, ShortAndSysExKnobMessagesHaveTheirBytesAndLengths) {
  StartUp(3);
  FromInterface(MultiportProtocol::FactoryKnob(3));
  KnobProvider* knob = fAV->GetKnobListProvider()->GetKnob(0);
  ASSERT_NE(knob, nullptr);
  fModels.fLog.clear();
  knob->SetShortMessage(10, 0x93, 0x3C);  // the cable keeps its low three bits
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"knob changed 3"}));
  knob->SendKnob();
  Step();
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 17u);
  EXPECT_EQ(Bytes(sent[0].begin() + 12, sent[0].end()), (Bytes{0x00, 0x23, 0x09, 0x3C, 0xF7}));
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.KnobMessage(3); }), sent[0]);
  uint8_t message[3];
  knob->GetShortMessage(message);
  EXPECT_EQ(Bytes(message, message + 3), (Bytes{2, 0x93, 0x3C}));

  const uint8_t sysex[5] = {0x43, 0x10, 0x4C, 0x00, 0x7F};
  EXPECT_TRUE(knob->SetSysExMessage(5, 2, sysex));
  EXPECT_TRUE(knob->IsSysEx());
  knob->SendKnob();
  Step();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 5u + 17);
  EXPECT_EQ(sent[0][8], 0x43);
  EXPECT_EQ(Bytes(sent[0].begin() + 12, sent[0].end()),
            (Bytes{0x01, 0x00, 0x05, 0x02, 0x43, 0x10, 0x4C, 0x00, 0x7F, 0xF7}));
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.KnobMessage(3); }), sent[0]);
  uint8_t out[2 + KnobProvider::kMaxSysExBytes];
  knob->GetSysExMessage(out);
  EXPECT_EQ(Bytes(out, out + 7), (Bytes{5, 2, 0x43, 0x10, 0x4C, 0x00, 0x7F}));

  // The largest that fits the knob, and one more that does not.
  const Bytes fits(KnobProvider::kMaxSysExBytes, 0x22);
  EXPECT_TRUE(knob->SetSysExMessage(static_cast<uint8_t>(fits.size()), 0, fits.data()));
  const Bytes tooLong(KnobProvider::kMaxSysExBytes + 1, 0x33);
  fModels.fLog.clear();
  EXPECT_FALSE(knob->SetSysExMessage(static_cast<uint8_t>(tooLong.size()), 0, tooLong.data()));
  EXPECT_TRUE(fModels.fLog.empty());
  knob->SendKnob();
  Step();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), KnobProvider::kBufferSize);
}

}  // namespace
