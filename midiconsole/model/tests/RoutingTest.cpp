// The routing matrix and the input cables against the simulated interface:
// where each cell is kept, the cells without storage, the time code that
// always reaches the computer, batches sent once, and the bulk dump of a
// networked pair's second box.
#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;

class RoutingTest : public AVModelTest {
 protected:
  // Every byte of the current record's routing messages.
  Bytes Snapshot() {
    BaseSetupRecord& r = fEngine->CurrentRecord();
    Bytes all;
    for (const MidiMsg* m : {static_cast<const MidiMsg*>(&r.fRouting0), static_cast<const MidiMsg*>(&r.fRouting2),
                             static_cast<const MidiMsg*>(&r.fSMPTE), static_cast<const MidiMsg*>(&r.fSync),
                             static_cast<const MidiMsg*>(&r.fPedalType2)})
      all.insert(all.end(), m->Bytes(), m->Bytes() + m->Length());
    for (const auto& merge : r.fMergeAssign) all.insert(all.end(), merge.Bytes(), merge.Bytes() + merge.Length());
    return all;
  }
  void SendAllOnce() {
    fAV->GetSourceListProvider()->SendRoutings();
    Step();
    Forget();
  }
};

TEST(DestinationBitTest, EachDestinationHasItsByteAndBit) {
  const uint8_t expected[18][2] = {{0, 6}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 6}, {1, 5},
                                   {1, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}, {2, 6}, {2, 5}, {2, 4}, {2, 0}};
  for (uint8_t d = 0; d < 18; ++d) {
    uint8_t byte = 9, bit = 9;
    ASSERT_TRUE(DestinationBit(d, &byte, &bit)) << int(d);
    EXPECT_EQ(byte, expected[d][0]) << int(d);
    EXPECT_EQ(bit, expected[d][1]) << int(d);
  }
  uint8_t byte = 0, bit = 0;
  EXPECT_FALSE(DestinationBit(18, &byte, &bit));
}

TEST_F(RoutingTest, EachCellIsKeptWhereTheInterfaceHoldsIt) {
  StartUp(5);
  SourceListProvider* sources = fAV->GetSourceListProvider();
  SendAllOnce();
  BaseSetupRecord& r = fEngine->CurrentRecord();
  struct Case {
    uint8_t source, destination;
    const MidiMsg* message;
    size_t position;
    uint8_t mask;
  } cases[] = {
      {3, 8, &r.fMergeAssign[3], 8, 0x20},       // input 3 to output 8: bit 5 of byte 1
      {0, 0, &r.fMergeAssign[0], 7, 0x40},       // to output 0: bit 6 of byte 0
      {7, kRouteADAT, &r.fMergeAssign[7], 9, 0x01},
      {2, kRouteMTC, &r.fSync, 13, 0x02},        // sync routing byte of source 2
      {2, kRouteMMC, &r.fSync, 13, 0x01},
      {kRouteComputer, kRouteMTC, &r.fSync, 19, 0x02},
      {kRouteComputer, kRouteADAT, &r.fRouting0, 9, 0x01},
      {kRouteADAT, 15, &r.fRouting2, 9, 0x20},
      {kRouteMTC, 1, &r.fSMPTE, 18, 0x20},
      {kRouteMMC, 5, &r.fSync, 32, 0x01},
      {kRoutePedal, kRouteComputer, &r.fPedalType2, 12, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.destination));
    sources->SetRoute(c.source, c.destination, false);
    fModels.fLog.clear();
    EXPECT_FALSE(sources->IsRouted(c.source, c.destination));
    sources->SetRoute(c.source, c.destination, true);
    EXPECT_TRUE(sources->IsRouted(c.source, c.destination));
    EXPECT_EQ(c.message->Byte(c.position) & c.mask, c.mask);
    EXPECT_EQ(c.message->modified, 1);
    EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"routings"}));
    sources->SetRoute(c.source, c.destination, false);
    EXPECT_EQ(c.message->Byte(c.position) & c.mask, 0);
  }
  // Nothing goes before SendRoutings.
  Step();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(RoutingTest, CellsWithoutStorageChangeNothingButAreTold) {
  StartUp(5);
  SourceListProvider* sources = fAV->GetSourceListProvider();
  const Bytes before = Snapshot();
  struct Case {
    uint8_t source, destination;
  } cases[] = {{10, kRouteMTC}, {15, kRouteMMC}, {4, kRouteComputer}, {kRouteADAT, kRouteADAT},
               {kRouteMTC, kRouteADAT}, {kRoutePedal, kRouteMTC}, {kRouteComputer, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.destination));
    fModels.fLog.clear();
    sources->SetRoute(c.source, c.destination, true);
    EXPECT_EQ(Snapshot(), before);
    // The ADAT and the time code read the ADAT cell from their masks.
    if (c.destination != kRouteADAT) {
      EXPECT_FALSE(sources->IsRouted(c.source, c.destination));
    }
    EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"routings"}));
  }
  // A source past the pedal is not told at all; nor read.
  fModels.fLog.clear();
  sources->SetRoute(21, 0, true);
  EXPECT_TRUE(fModels.fLog.empty());
  EXPECT_FALSE(sources->IsRouted(21, 0));
  EXPECT_FALSE(sources->IsRouted(0, 20));
}

TEST_F(RoutingTest, TheTimeCodeAlwaysReachesTheComputerAndABatchGoesOnce) {
  for (uint32_t model : {5u, 3u}) {
    SCOPED_TRACE(model);
    if (fAV) {
      Collect();
      fAV->Release();
      fEngine->RemoveDependent(&fRecorder);
      fRecorder.RemoveProvider(fEngine);
      fEngine->Release();
      fAV = nullptr;
      fEngine = nullptr;
    }
    StartUp(model);
    SourceListProvider* sources = fAV->GetSourceListProvider();
    SendAllOnce();
    sources->SetRoute(kRouteMTC, kRouteComputer, true);
    sources->SetRoute(kRouteMTC, kRouteComputer, false);
    EXPECT_TRUE(sources->IsRouted(kRouteMTC, kRouteComputer));
    sources->SendRoutings();
    Step();
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Label(sent[0]), "02 0D");
    EXPECT_EQ(Stored(fEngine->CurrentSetupNumber(), 0x02, 0x0D), sent[0]);

    // One change per message, in the order they go; the merge message with
    // its 11 wire bytes.
    sources->SetRoute(kRouteComputer, kRouteADAT, true);
    sources->SetRoute(0, kRouteMTC, true);
    sources->SetRoute(kRouteADAT, 2, true);
    sources->SetRoute(kRoutePedal, 2, true);
    sources->SetRoute(5, 1, true);
    sources->SendRoutings();
    Step();
    sent = Sent();
    std::vector<std::string> labels;
    for (const Bytes& m : sent)
      labels.push_back(Label(m) + (m[5] == 0x0B ? " " + std::to_string(m[6]) : "") + " " + std::to_string(m.size()));
    if (model == 3)
      EXPECT_EQ(labels, (std::vector<std::string>{"02 0B 0 11", "02 0F 58", "02 0B 2 11", "02 0A 11"}));
    else
      EXPECT_EQ(labels, (std::vector<std::string>{"02 0B 0 11", "02 0F 58", "07 32 212", "02 0A 11"}));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Stored(fEngine->CurrentSetupNumber(), 0x02, 0x0A, 5), sent.back());
    sources->SendRoutings();
    Step();
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(RoutingTest, TheSecondBoxOfANetworkedPairFillsInputCablesEightToFifteen) {
  StartUp(5, true);
  SourceListProvider* sources = fAV->GetSourceListProvider();
  ASSERT_EQ(sources->GetCableCount(), 16u);
  Bytes dump(585, 0);
  const uint8_t head[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x20, 0x01};
  std::memcpy(dump.data(), head, sizeof head);
  for (size_t k = 7; k < 584; ++k) dump[k] = static_cast<uint8_t>((k * 11) & 0x7F);
  dump[584] = 0xF7;
  const uint8_t cable0 = sources->GetInputChannelize(0, 0);
  FromInterface(dump);
  for (uint8_t k = 0; k < 8; ++k) {
    const uint8_t cable = static_cast<uint8_t>(8 + k);
    SCOPED_TRACE(int(cable));
    for (uint8_t m = 0; m < 16; ++m) {
      EXPECT_EQ(sources->GetInputChannelize(cable, m), dump[135 + 16 * k + m]);
      EXPECT_EQ(sources->GetInputChannelMute(cable, m), dump[391 + 16 * k + m]);
    }
    EXPECT_EQ(sources->GetInputSystemMute(cable), dump[519 + k]);
    EXPECT_EQ(Bytes(fEngine->CurrentRecord().fMergeAssign[cable].Bytes() + 7,
                    fEngine->CurrentRecord().fMergeAssign[cable].Bytes() + 10),
              Bytes(dump.begin() + 535 + 3 * k, dump.begin() + 538 + 3 * k));
    EXPECT_EQ(fEngine->CurrentRecord().fMergeAssign[cable].Byte(6), cable);
  }
  EXPECT_EQ(sources->GetInputChannelize(0, 0), cable0);
  std::vector<std::string> told(fModels.fLog.begin(), fModels.fLog.end());
  std::vector<std::string> inputs;
  for (const auto& t : told)
    if (t.rfind("input", 0) == 0 || t == "routings") inputs.push_back(t);
  EXPECT_EQ(inputs, (std::vector<std::string>{"input channelize", "input channel mutes", "input system mutes",
                                              "routings"}));
}

TEST_F(RoutingTest, InputSettersActOnChangesAndMutesGoWhenModified) {
  StartUp(5);
  SourceListProvider* sources = fAV->GetSourceListProvider();
  sources->SendInputMutes();
  sources->SendInputChannelize();
  Step();
  Forget();
  sources->SetInputChannelMute(1, 2, sources->GetInputChannelMute(1, 2));
  sources->SetInputSystemMute(1, sources->GetInputSystemMute(1));
  sources->SetInputChannelize(1, 2, sources->GetInputChannelize(1, 2));
  sources->SetInputChannelMute(16, 0, 1);
  EXPECT_TRUE(fModels.fLog.empty());
  sources->SetInputChannelMute(1, 2, static_cast<uint8_t>(sources->GetInputChannelMute(1, 2) ^ 1));
  sources->SetInputSystemMute(3, static_cast<uint8_t>(sources->GetInputSystemMute(3) ^ 1));
  sources->SetInputChannelize(2, 0, 9);
  EXPECT_EQ(fModels.fLog,
            (std::vector<std::string>{"input channel mutes", "input system mutes", "input channelize"}));
  sources->SendInputMutes();
  sources->SendInputChannelize();
  sources->SendInputMutes();
  Step();
  std::vector<std::string> labels;
  for (const Bytes& m : Sent()) labels.push_back(Label(m) + " " + std::to_string(m[6]));
  EXPECT_EQ(labels, (std::vector<std::string>{"02 06 1", "02 08 3", "02 04 2"}));
}

}  // namespace
