// The pedal models against the simulated interface: model 3's pedals A and
// B from the interface's pedal messages and curve tables (reports, modes,
// defaults kept or written, the footswitch's SysEx form, bounded copies)
// and the pedal of models 5 and 6 on the current setup's pedal message
// (its message lists and which received changes are told).
#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;
using hardware::midiinterface::MultiportProtocol;

class PedalsTest : public AVModelTest {
 protected:
  PedalListProvider* Pedals() { return fAV->GetPedalListProvider(); }
  PedalMCVAVProvider* Pedal(uint8_t key) {
    for (int k = 0; k < Pedals()->GetPedalCount(); ++k)
      if (Pedals()->GetPedal(k)->GetPedalKey() == key) return static_cast<PedalMCVAVProvider*>(Pedals()->GetPedal(k));
    return nullptr;
  }
  // What the pedal sends, as the interface keeps it.
  Bytes SentPedal(PedalProvider* pedal) {
    Forget();
    pedal->SendPedal();
    Step();
    const std::vector<Bytes> sent = Sent();
    return sent.size() == 1 ? sent[0] : Bytes{};
  }
};

TEST_F(PedalsTest, PedalMessagesAddAPedalOnceAndTellOnlyChanges) {
  StartUp(3);
  const Bytes pedalB = MultiportProtocol::FactoryPedal(true);
  Bytes changed = pedalB;
  changed[8] = 0x60;
  Bytes ignored = pedalB;
  ignored[6] |= 0x08;
  const Bytes seven(pedalB.begin(), pedalB.begin() + 7);
  Bytes huge(200, 0x01);
  std::memcpy(huge.data(), pedalB.data(), 7);
  huge.back() = 0xF7;
  struct Case {
    const char* what;
    Bytes message;
    std::vector<std::string> told;
  } cases[] = {
      {"first for pedal B", pedalB, {"pedal added 17"}},
      {"the same again", pedalB, {}},
      {"one byte changed", changed, {"pedal changed 17"}},
      {"bit 3 of the pedal byte", ignored, {}},
      {"7 bytes", seven, {}},
      {"200 bytes", huge, {}},
      {"pedal A", MultiportProtocol::FactoryPedal(false), {"pedal added 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fModels.fLog.clear();
    FromInterface(c.message);
    EXPECT_EQ(fModels.fLog, c.told);
  }
  ASSERT_NE(Pedal(0x11), nullptr);
  ASSERT_NE(Pedal(0x01), nullptr);
  EXPECT_EQ(Pedals()->GetPedalCount(), 2);
  EXPECT_EQ(Pedals()->GetPedal(2), nullptr);
  uint8_t values[5];
  Pedal(0x11)->GetValueBytes(values);
  EXPECT_EQ(values[0], 0x60);
}

TEST_F(PedalsTest, ModesReadFromTheTypeAndSetWithTheirDefaults) {
  StartUp(3);
  for (bool b : {false, true}) {
    Bytes click = MultiportProtocol::FactoryPedal(b);
    click[6] = static_cast<uint8_t>((b ? 0x10 : 0) | 2);
    FromInterface(click);
  }
  EXPECT_EQ(Pedal(0x11)->GetPedalMode(), 3);  // LRC
  EXPECT_EQ(Pedal(0x01)->GetPedalMode(), 2);  // click to MIDI

  // A new pedal (its last mode "off") gets the click defaults.
  Bytes fresh = MultiportProtocol::FactoryPedal(false);
  PedalMCVAVProvider* a = Pedal(0x01);
  FromInterface(fresh);
  fModels.fLog.clear();
  a->SetPedalMode(2);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"pedal changed 1"}));
  Bytes sent = SentPedal(a);
  ASSERT_EQ(sent.size(), 15u);
  EXPECT_EQ(Bytes(sent.begin() + 8, sent.end()), (Bytes{0x0A, 0x0A, 0x00, 0x08, 0x3C, 0x40, 0xF7}));
  EXPECT_EQ(sent[6] & 7, 2);
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.PedalMessage(false); }), sent);
  // The user's click settings stay when click is chosen again.
  const uint8_t click[6] = {0x20, 0x30, 1, 0xB2, 0x07, 0x7F};
  a->SetClickSettings(click);
  a->SetPedalMode(2);
  uint8_t out[6];
  a->GetClickSettings(out);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x20, 0x30, 1, 0xB2, 0x07, 0x7F}));
  // Leaving click for the Roland pedal writes the short-message defaults.
  a->SetPedalMode(0);
  sent = SentPedal(a);
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(Bytes(sent.begin() + 8, sent.end()), (Bytes{0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x08, 0x3C, 0xF7}));
  EXPECT_EQ(sent[6] & 7, 0);
  EXPECT_EQ(a->GetPedalMode(), 0);

  // The footswitch twice: the second time resets nothing.
  a->SetPedalMode(4);
  EXPECT_EQ(a->GetPedalMode(), 4);
  const uint8_t values[3] = {0x11, 0x22, 0x01};
  a->SetValueBytes(values);
  const Bytes before = SentPedal(a);
  a->SetPedalMode(4);
  EXPECT_EQ(SentPedal(a), before);
  a->SetPedalMode(5);
  EXPECT_EQ(a->GetPedalMode(), 5);
  a->SetPolarity(2);
  EXPECT_EQ(a->GetPolarity(), 2);
}

TEST_F(PedalsTest, TheFootswitchSysExFormIsBoundedToItsRecord) {
  StartUp(3);
  FromInterface(MultiportProtocol::FactoryPedal(false));
  PedalMCVAVProvider* a = Pedal(0x01);
  a->SetPedalMode(4);
  uint8_t in[2 + 29] = {5, 3, 0x43, 0x10, 0x4C, 0x00, 0x7F};
  fModels.fLog.clear();
  a->SetSysExMessage(in);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"pedal changed 1"}));
  Bytes sent = SentPedal(a);
  ASSERT_EQ(sent.size(), 17u + 5);
  EXPECT_EQ(sent[8], 0x43);
  EXPECT_EQ(sent[9], 0x43);
  EXPECT_EQ(Bytes(sent.begin() + 12, sent.end()),
            (Bytes{0x01, 0x00, 0x05, 0x03, 0x43, 0x10, 0x4C, 0x00, 0x7F, 0xF7}));
  uint8_t out[30];
  a->GetSysExMessage(out);
  EXPECT_EQ(Bytes(out, out + 7), (Bytes{5, 3, 0x43, 0x10, 0x4C, 0x00, 0x7F}));
  // 29 data bytes do not fit the 30-byte record: nothing changes.
  in[0] = 29;
  fModels.fLog.clear();
  a->SetSysExMessage(in);
  EXPECT_TRUE(fModels.fLog.empty());
  EXPECT_EQ(SentPedal(a), sent);
  // The interface claiming 60 SysEx bytes in a 46-byte message reads 28.
  Bytes claim(46, 0x01);
  std::memcpy(claim.data(), sent.data(), 16);
  claim[14] = 60;
  claim.back() = 0xF7;
  FromInterface(claim);
  a->GetSysExMessage(out);
  EXPECT_EQ(out[0], 28);
  // The short message of a SysEx footswitch turns it into its default.
  fModels.fLog.clear();
  uint8_t shortMsg[3];
  a->GetShortMessage(shortMsg);
  EXPECT_EQ(Bytes(shortMsg, shortMsg + 3), (Bytes{0x00, 0x80, 0x40}));
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"pedal changed 1"}));
  EXPECT_EQ(SentPedal(a).size(), 17u);
}

TEST_F(PedalsTest, ACurveTableReachesItsPedalOnly) {
  StartUp(3);
  FromInterface(MultiportProtocol::FactoryPedal(false));
  FromInterface(MultiportProtocol::FactoryPedal(true));
  uint8_t curveA[128], curveB[128];
  Pedal(0x01)->GetCurve(curveA);
  Bytes table = fInterface->With([](MultiportProtocol& p) { return p.CurveTable(true); });
  for (size_t k = 8; k < 136; ++k) table[k] = static_cast<uint8_t>(127 - (k - 8));
  fModels.fLog.clear();
  FromInterface(table);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"curve changed 17"}));
  Pedal(0x11)->GetCurve(curveB);
  EXPECT_EQ(curveB[0], 127);
  uint8_t after[128];
  Pedal(0x01)->GetCurve(after);
  EXPECT_EQ(Bytes(after, after + 128), Bytes(curveA, curveA + 128));
  // A new curve goes whole to the interface.
  uint8_t linear[128];
  for (int k = 0; k < 128; ++k) linear[k] = static_cast<uint8_t>(k / 2);
  Forget();
  Pedal(0x01)->SetCurve(linear);
  Step();
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 137u);
  EXPECT_EQ(sent[0][6] & 1, 0);
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.CurveTable(false); }), sent[0]);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"curve changed 1"}));
}

TEST_F(PedalsTest, TheSecondTypePedalKeepsItsListsInTheCurrentSetup) {
  StartUp(5);
  ASSERT_EQ(Pedals()->GetPedalCount(), 1);
  auto* pedal = static_cast<PedalType2Provider*>(Pedals()->GetPedal(0));
  EXPECT_EQ(pedal->GetPedalKey(), 2);
  pedal->ClearMessages();
  const uint8_t noteOn[3] = {0x90, 0x3C, 0x40};
  const uint8_t noteOff[3] = {0x80, 0x3C, 0x00};
  ASSERT_TRUE(pedal->AddMessage(0, noteOn, 3));
  PedalType2Msg& m = fEngine->CurrentRecord().fPedalType2;
  EXPECT_EQ(Bytes(m.Bytes() + 21, m.Bytes() + 27), (Bytes{0x09, 0x00, 0x03, 0x0C, 0x04, 0x00}));
  EXPECT_EQ(pedal->GetMessageCount(0), 1);
  ASSERT_TRUE(pedal->AddMessage(0, noteOff, 3));
  EXPECT_EQ(m.Byte(21 + 6), 0x10 | 0x08);  // the start mark on entry 6
  EXPECT_EQ(pedal->GetMessageCount(0), 2);
  EXPECT_EQ(pedal->GetBytesRemaining(0), 41);
  EXPECT_EQ(pedal->GetMessageCount(1), 0);
  uint8_t out[47];
  EXPECT_EQ(pedal->GetMessage(0, 1, out), 3);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(noteOff, noteOff + 3));
  EXPECT_EQ(pedal->GetMessage(0, 0, out), 3);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(noteOn, noteOn + 3));
  EXPECT_EQ(pedal->GetMessage(0, 2, out), 0);
  const Bytes big(48, 0x01);
  pedal->ClearMessages();
  EXPECT_FALSE(pedal->AddMessage(1, big.data(), 48));
  EXPECT_EQ(pedal->GetBytesRemaining(1), 47);
  EXPECT_TRUE(pedal->AddMessage(1, big.data(), 47));
  EXPECT_EQ(pedal->GetBytesRemaining(1), 0);
  // The pedal message goes whole and the interface keeps it.
  Forget();
  pedal->SendPedal();
  Step();
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 212u);
  EXPECT_EQ(Stored(fEngine->CurrentSetupNumber(), 0x07, 0x32), sent[0]);

  // A received message that changes only byte 20 tells nothing; byte 8 does.
  Bytes received = sent[0];
  received[20] ^= 0x01;
  fModels.fLog.clear();
  FromInterface(received);
  EXPECT_TRUE(fModels.fLog.empty());
  received[8] = 2;
  FromInterface(received);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"pedal changed 2"}));
  EXPECT_EQ(pedal->GetPedalMode(), 2);
}

}  // namespace
