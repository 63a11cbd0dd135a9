// The PCI card's bridge and core device against the test card, through the
// card's real client session and control device: the card's absence, the
// bridge's checks and ParamBlocks, the mixer read at construction, the
// sends, the status word, driver events and meters.
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "clientapi/tests/PollUntil.h"
#include "drivers/interface/shell/ParamBlockReader.h"
#include "mixer/Source/Device/StrandlokBridge.h"
#include "mixer/Source/Device/tests/CardCoreDeviceFixture.h"
#include "mixer/model/values/UIControl.h"

using card_core_test::CardCoreDeviceTest;
using clientapi_testing::FakeCard;
using Strandlok::StrandlokBridge;
using Writes = std::vector<FakeCard::Write>;


namespace {

class Watcher : public UIControl {
 public:
  void PositionChanged(Value*, float) override {}
};

class ThrowingClient : public StrandlokBridge::Client {
 public:
  void OnDriverEvent(uint32_t code) override {
    last = code;
    throw 7;
  }
  // Written on the session's notification thread, read by the test.
  std::atomic<uint32_t> last{0};
};

}  // namespace

// ---------------------------------------------------------------------------
// Without the card driver.

TEST_F(CardCoreDeviceTest, WithoutTheCardDriverConstructionRaisesCode15AndTheModelKeepsNoLink) {
  fDevice = std::make_unique<DeviceKQR>(card_core_test::CardInfo());
  try {
    CoreDeviceSL core(&fOwner, fDevice.get(), card_core_test::CardInfo());
    FAIL() << "constructed without a card driver";
  } catch (const zarn::ZARN_Exception& e) {
    EXPECT_EQ(e.code, 15);
    EXPECT_STREQ(e.text, "");
  }
  EXPECT_EQ(fDevice->GetCoreDevice(), nullptr);
  EXPECT_THROW(StrandlokBridge::ProbeCard(), zarn::ZARN_Exception);
  // The next call tries to open the session again: now it finds the card.
  LoadCard();
  EXPECT_TRUE(StrandlokBridge::ProbeCard());
}

// ---------------------------------------------------------------------------
// The bridge.

TEST_F(CardCoreDeviceTest, BridgeChecksTheCodeNotTheTextAndKeepsTheDriversError) {
  LoadCard();
  StrandlokBridge bridge(nullptr);
  fFake.staleTextOp = 21;
  EXPECT_EQ(bridge.GetSampleRate(), 48000u);
  fFake.failOp = 21;
  fFake.failCode = 14;
  try {
    bridge.GetSampleRate();
    FAIL();
  } catch (const zarn::ZARN_Exception& e) {
    EXPECT_EQ(e.code, 14);
    EXPECT_STREQ(e.text, "Error 14 card 1\n");
  }
  // Each call starts with a clear StatusBlock.
  fFake.failOp = 0;
  EXPECT_EQ(bridge.GetSampleRate(), 48000u);
  // The name ends at the driver's first zero.
  fFake.inputName[3] = std::u16string(u"ADAT-B 3\0junk", 13);
  EXPECT_EQ(bridge.GetInputChannelName(3), UString(u"ADAT-B 3"));
  // A feature outside the card's list is the driver's error 14.
  EXPECT_TRUE(bridge.IsFeatureSupported(3));
  EXPECT_FALSE(bridge.IsFeatureSupported(1));
  EXPECT_THROW(bridge.IsFeatureSupported(9), zarn::ZARN_Exception);
}

TEST_F(CardCoreDeviceTest, EventsReachTheClientOnTheSessionThreadAndAClientlessBridgeDropsThem) {
  LoadCard();
  ThrowingClient client;
  StrandlokBridge bridge(&client);
  EXPECT_EQ(bridge.Register(), FakeCard::kClientId);
  ASSERT_TRUE(fFake.PostEvent(5));
  EXPECT_TRUE(PollUntil([&] { return client.last == 5; }));
  // The client's exception stayed on the notification thread, which goes on.
  ASSERT_TRUE(fFake.PostEvent(4));
  EXPECT_TRUE(PollUntil([&] { return client.last == 4; }));
  bridge.SetClient(nullptr);
  StrandlokBridge::OnNotification(clientapi::ContextWord(&bridge), 5, 0, 0);
  StrandlokBridge::OnNotification(0, 5, 0, 0);
  EXPECT_EQ(client.last, 4u);
  bridge.Unregister();
  EXPECT_EQ(fFake.unregistered, FakeCard::kClientId);
}

// Every accessor's ParamBlock as the card reads it: after the StatusBlock's
// address, u32 words ('u'), addresses ('a') and buffer descriptors ('b'),
// each with the word, the capacity or (for addresses) 0 expected; 'q' is a
// u64 word as it stands.
TEST_F(CardCoreDeviceTest, EveryAccessorsParamBlockHasTheOperationsLayout) {
  LoadCard();
  struct Row {
    const char* name;
    uint32_t op;
    const char* shape;
    std::vector<uint64_t> expected;
    std::function<void(StrandlokBridge&)> call;
  };
  uint8_t a8 = 0;
  int32_t i32 = 0;
  uint32_t u1 = 0, u2 = 0, u3 = 0;
  Strandlok::MeterRequest request{};
  Strandlok::MeterReply reply{};
  const std::vector<Row> rows = {
      {"IsFeatureSupported", 5, "u", {3}, [](auto& b) { b.IsFeatureSupported(3); }},
      {"RegisterClient", 6, "uaaq", {1, 0, 0, 0}, [](auto& b) { b.Register(); }},
      {"UnregisterClient", 7, "u", {FakeCard::kClientId}, [](auto& b) { b.Unregister(); }},
      {"ResyncInterfaces", 15, "", {}, [](auto& b) { b.ResyncInterfaces(); }},
      {"SaveDriverPrefs", 18, "", {}, [](auto& b) { b.SaveDriverPrefs(); }},
      {"GetSampleRate", 21, "", {}, [](auto& b) { b.GetSampleRate(); }},
      {"GetInputChannelName", 63, "ub", {17, 64}, [](auto& b) { b.GetInputChannelName(17); }},
      {"GetInputInfo", 64, "uaaau", {18, 0, 0, 0, 1}, [&](auto& b) { b.GetInputInfo(18, a8, a8); }},
      {"GetInputSwitch", 67, "u", {19}, [](auto& b) { b.GetInputSwitch(19); }},
      {"SetInputSwitch", 68, "uu", {20, 1}, [](auto& b) { b.SetInputSwitch(20, true); }},
      {"GetInputTrim", 69, "u", {21}, [](auto& b) { b.GetInputTrim(21); }},
      {"SetInputTrim", 70, "uu", {22, 99}, [](auto& b) { b.SetInputTrim(22, 99); }},
      {"GetOutputChannelName", 77, "ub", {23, 64}, [](auto& b) { b.GetOutputChannelName(23); }},
      {"GetOutputInfo", 78, "uaa", {24, 0, 0}, [&](auto& b) { b.GetOutputInfo(24, a8, i32); }},
      {"GetChannelIndexInBank", 80, "u", {25}, [](auto& b) { b.GetChannelIndexInBank(25); }},
      {"CommitMixer", 93, "", {}, [](auto& b) { b.CommitMixer(); }},
      {"GetMixInputSolo", 94, "uu", {4, 5}, [](auto& b) { b.GetMixInputSolo(4, 5); }},
      {"GetMixInputMute", 95, "uu", {4, 6}, [](auto& b) { b.GetMixInputMute(4, 6); }},
      {"GetMixInputLevel", 96, "uu", {4, 7}, [](auto& b) { b.GetMixInputLevel(4, 7); }},
      {"GetMixInputPan", 97, "uu", {4, 8}, [](auto& b) { b.GetMixInputPan(4, 8); }},
      {"IsMixCellWithinCapacity", 98, "uu", {4, 9}, [](auto& b) { b.IsMixCellWithinCapacity(4, 9); }},
      {"GetMixMute", 99, "u", {6}, [](auto& b) { b.GetMixMute(6); }},
      {"GetMixFader", 100, "u", {8}, [](auto& b) { b.GetMixFader(8); }},
      {"GetBusLiveInputCount", 102, "u", {10}, [](auto& b) { b.GetBusLiveInputCount(10); }},
      {"SetMixInputSolo", 103, "uuu", {2, 3, 1}, [](auto& b) { b.SetMixInputSolo(2, 3, true); }},
      {"SetMixInputMute", 104, "uuu", {2, 4, 0}, [](auto& b) { b.SetMixInputMute(2, 4, false); }},
      {"SetMixInputLevel", 105, "uuu", {2, 5, 32768}, [](auto& b) { b.SetMixInputLevel(2, 5, 32768); }},
      {"SetMixInputPan", 106, "uuu", {2, 6, 128}, [](auto& b) { b.SetMixInputPan(2, 6, 128); }},
      {"SetMixMute", 107, "uu", {12, 1}, [](auto& b) { b.SetMixMute(12, true); }},
      {"SetMixFader", 108, "uu", {14, 4000}, [](auto& b) { b.SetMixFader(14, 4000); }},
      {"GetMixerMeters", 109, "bb", {200, 416}, [&](auto& b) { b.GetMixerMeters(request, reply); }},
      {"GetMixerCapacity", 110, "bbb", {4, 4, 4}, [&](auto& b) { b.GetMixerCapacity(u1, u2, u3); }},
      {"GetDSPResourcePercent", 111, "bb", {4, 4}, [&](auto& b) { b.GetDSPResourcePercent(u1, u2); }},
      {"GetInterfaceCount", 114, "", {}, [](auto& b) { b.GetInterfaceCount(); }},
      {"IsInterfacePresent", 115, "u", {2}, [](auto& b) { b.IsInterfacePresent(2); }},
      {"GetInterfaceSlotName", 117, "ub", {1, 64}, [](auto& b) { b.GetInterfaceSlotName(1); }},
      {"SetTalkbackInput", 137, "u", {30}, [](auto& b) { b.SetTalkbackInput(30); }},
      {"SetListenbackInput", 138, "u", {4095}, [](auto& b) { b.SetListenbackInput(4095); }},
      {"SetTalkbackDimLevel", 139, "u", {40}, [](auto& b) { b.SetTalkbackDimLevel(40); }},
      {"SetListenbackDimLevel", 140, "u", {41}, [](auto& b) { b.SetListenbackDimLevel(41); }},
      {"SetTalkbackOutput", 141, "uu", {3, 1}, [](auto& b) { b.SetTalkbackOutput(3, true); }},
      {"SetListenbackOutput", 142, "uu", {5, 0}, [](auto& b) { b.SetListenbackOutput(5, false); }},
      {"GetTalkbackInput", 143, "", {}, [](auto& b) { b.GetTalkbackInput(); }},
      {"GetListenbackInput", 144, "", {}, [](auto& b) { b.GetListenbackInput(); }},
      {"GetTalkbackDimLevel", 145, "", {}, [](auto& b) { b.GetTalkbackDimLevel(); }},
      {"GetListenbackDimLevel", 146, "", {}, [](auto& b) { b.GetListenbackDimLevel(); }},
      {"GetTalkbackOutput", 147, "u", {7}, [](auto& b) { b.GetTalkbackOutput(7); }},
      {"GetListenbackOutput", 148, "u", {8}, [](auto& b) { b.GetListenbackOutput(8); }},
      {"GetTalkback", 149, "", {}, [](auto& b) { b.GetTalkback(); }},
      {"GetListenback", 150, "", {}, [](auto& b) { b.GetListenback(); }},
      {"GetTalkbackLink", 151, "", {}, [](auto& b) { b.GetTalkbackLink(); }},
      {"SetTalkback", 152, "u", {1}, [](auto& b) { b.SetTalkback(true); }},
      {"SetListenback", 153, "u", {0}, [](auto& b) { b.SetListenback(false); }},
      {"SetTalkbackLink", 154, "u", {1}, [](auto& b) { b.SetTalkbackLink(true); }},
      {"SetMixInputBalance", 155, "uuu", {6, 7, 96}, [](auto& b) { b.SetMixInputBalance(6, 7, 96); }},
      {"SetMixInputWidth", 156, "uuu", {6, 8, 100}, [](auto& b) { b.SetMixInputWidth(6, 8, 100); }},
      {"SetMixInputBalanceWidthPref", 157, "uuu", {6, 9, 1}, [](auto& b) { b.SetMixInputBalanceWidthPref(6, 9, true); }},
      {"SetInputPairing", 158, "uu", {11, 5}, [](auto& b) { b.SetInputPairing(11, 5); }},
      {"GetMixInputBalance", 159, "uu", {8, 1}, [](auto& b) { b.GetMixInputBalance(8, 1); }},
      {"GetMixInputWidth", 160, "uu", {8, 2}, [](auto& b) { b.GetMixInputWidth(8, 2); }},
      {"GetMixInputBalanceWidthPref", 161, "uu", {8, 3}, [](auto& b) { b.GetMixInputBalanceWidthPref(8, 3); }},
      {"GetInputPairing", 162, "u", {12}, [](auto& b) { b.GetInputPairing(12); }},
      {"GetCardType", 163, "a", {0}, [](auto& b) { b.GetCardType(); }},
  };
  uint32_t seenOp = 0;
  std::string seenShape;
  std::vector<uint64_t> seen;
  bool statusWritable = false;
  fSwitch.SetHandler([&](ApiSession& session, uint32_t op, ParamBlockReader& r) -> uint32_t {
    StatusBlock* status = r.Status();
    statusWritable = status != nullptr && status->code == 0;
    seenOp = op;
    seen.clear();
    for (char kind : seenShape) {
      if (kind == 'u') seen.push_back(r.U32());
      if (kind == 'a') seen.push_back(r.U64() != 0 ? 0 : 1);  // an address must be set
      if (kind == 'q') seen.push_back(r.U64());
      if (kind == 'b') {
        const BufferDescriptor buffer = r.Buffer();
        seen.push_back(buffer.address != 0 ? buffer.capacity : 0);
      }
    }
    // Register and unregister as the card does, for the rows that follow.
    if (op == 6) return FakeCard::kClientId;
    (void)session;
    return 0;
  });
  StrandlokBridge bridge(nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    seenShape = row.shape;
    seenOp = 0;
    row.call(bridge);
    EXPECT_EQ(seenOp, row.op);
    EXPECT_TRUE(statusWritable);
    EXPECT_EQ(seen, row.expected);
  }
  seenShape = "u";
  EXPECT_TRUE((StrandlokBridge::ProbeCard(), seenOp == 5 && seen == std::vector<uint64_t>{3}));
}

// ---------------------------------------------------------------------------
// Construction.

TEST_F(CardCoreDeviceTest, ConstructionReadsTheWholeMixerIntoTheValues) {
  LoadCard();
  // Balance, width and mode are one Value per pair in the model (the driver
  // keeps them for both channels).
  for (uint32_t m = 0; m < FakeCard::kMixes; ++m) {
    fFake.fader[2 * m] = 1000 + m;
    fFake.mixMute[2 * m] = m % 2;
    for (uint32_t i = 0; i < FakeCard::kChannels; ++i) {
      fFake.level[2 * m][i] = m * 100 + i;
      fFake.pan[2 * m][i] = (m + i) % 129;
      fFake.solo[2 * m][i] = (m + i) % 3 == 0;
      fFake.mute[2 * m][i] = (m + i) % 5 == 0;
      fFake.balance[2 * m][i] = (m * 3 + i / 2) % 129;
      fFake.width[2 * m][i] = (m * 7 + i / 2) % 129;
      fFake.preference[2 * m][i] = (m + i / 2) % 2;
    }
  }
  for (uint32_t i = 0; i < FakeCard::kChannels; ++i) {
    fFake.trim[i] = 64 + i;
    fFake.inputSwitch[i] = i % 2;
  }
  fFake.pairing[7] = fFake.pairing[6] = 40;
  fFake.talkbackInput = 12;
  fFake.talkbackOutput[3] = 1;
  Start();
  uint32_t wrong = 0;
  for (uint32_t m = 0; m < FakeCard::kMixes; ++m) {
    wrong += ValueOf(Find(kBusProperty, m, 0, kBusFader)) != float(1000 + m);
    wrong += ValueOf(Find(kBusProperty, m, 0, kBusMute)) != float(m % 2);
    for (uint32_t i = 0; i < FakeCard::kChannels; ++i) {
      wrong += ValueOf(Cell(m, i, kInputFader)) != float(m * 100 + i);
      wrong += ValueOf(Cell(m, i, kInputPan)) != float((m + i) % 129);
      wrong += ValueOf(Cell(m, i, kInputSolo)) != float((m + i) % 3 == 0);
      wrong += ValueOf(Cell(m, i, kInputMute)) != float((m + i) % 5 == 0);
      wrong += ValueOf(Cell(m, i, kInputBalance)) != float((m * 3 + i / 2) % 129);
      wrong += ValueOf(Cell(m, i, kInputWidth)) != float((m * 7 + i / 2) % 129);
      wrong += ValueOf(Cell(m, i, kInputBalanceWidthPref)) != float((m + i / 2) % 2);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(ValueOf(Input(9, kInputTrim)), 73.0f);
  EXPECT_EQ(ValueOf(Input(9, CoreDeviceSL::kInputOnParam)), 1.0f);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(kTalkbackInput)), 12.0f);
  EXPECT_EQ(ValueOf(fDevice->GetOutputValue(7, kMaster, kTalkbackOutput)), 1.0f);
  EXPECT_EQ(ValueOf(fDevice->GetOutputValue(8, kMaster, kTalkbackOutput)), 0.0f);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(kSampleRate)), 48000.0f);
  // 48 stereo output strips, one per mix.
  const ChannelStripMap& outputs = fCore->OutputStripMap();
  EXPECT_EQ(outputs.StripCount(), 48u);
  for (uint32_t c = 0; c < 96; ++c) EXPECT_TRUE(outputs.IsStereoStrip(c)) << c;
  EXPECT_EQ(fDevice->MixCount(), 48u);
  // The stored pairing makes inputs 6 and 7 one strip, marked on both.
  EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(6));
  EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(7));
  EXPECT_FALSE(fCore->InputStripMap().IsStereoStrip(8));
  EXPECT_EQ(fCore->InputStripMap().StripCount(), 95u);
  EXPECT_EQ(ValueOf(Input(6, kInputIsStereoPair)), 1.0f);
  EXPECT_EQ(ValueOf(Input(7, kInputIsStereoPair)), 1.0f);
  EXPECT_EQ(ValueOf(Input(8, kInputIsStereoPair)), 0.0f);
  // The pair's displayed fader is its louder channel.
  EXPECT_EQ(ValueOf(Cell(2, 6, kChannelDisplayedFader)), 207.0f);
  EXPECT_EQ(ValueOf(Cell(2, 4, kChannelDisplayedFader)), 204.0f);
}

// ---------------------------------------------------------------------------
// Sends.

TEST_F(CardCoreDeviceTest, TrimOfAnOddPairedInputGoesToItThenItsPartnerButOnlyToItInABurst) {
  LoadCard();
  fFake.pairing[7] = 6;
  Start();
  fCore->SetParamValue(BuildParamID(kInputProperty, 7, 0, kInputTrim), 100.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{70, 7, 100, 0}, {70, 6, 100, 0}}));
  EXPECT_EQ(ValueOf(Input(6, kInputTrim)), 100.0f);
  fCore->BeginParamBurst(false);
  fCore->SetParamValue(BuildParamID(kInputProperty, 7, 0, kInputTrim), 90.0f, 0);
  fCore->EndParamBurst();
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{70, 7, 90, 0}}));
  // A mono input sends to itself only.
  fCore->SetParamValue(BuildParamID(kInputProperty, 9, 0, kInputTrim), 80.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{70, 9, 80, 0}}));
}

TEST_F(CardCoreDeviceTest, ActiveMixTalkbackOutputsBusSendsAndCommit) {
  LoadCard();
  Start();
  Value* active = fDevice->GetDeviceValue(kActiveBus);
  fCore->SetParamValue(BuildParamID(kDeviceProperty, 0, 0, kActiveBus), 48.0f, 0);
  EXPECT_EQ(fCore->ActiveMix(), 0u);
  EXPECT_EQ(ValueOf(active), 0.0f);
  fCore->SetParamValue(BuildParamID(kDeviceProperty, 0, 0, kActiveBus), 47.0f, 0);
  EXPECT_EQ(fCore->ActiveMix(), 47u);
  EXPECT_EQ(ValueOf(active), 47.0f);
  fCore->SetParamValue(BuildParamID(kOutputProperty, 7, kMaster, kTalkbackOutput), 1.0f, 0);
  EXPECT_EQ(fFake.talkbackOutput[3], 1u);
  fCore->SetParamValue(BuildParamID(kBusProperty, 5, 0, kBusFader), 30000.0f, 0);
  fCore->SetParamValue(BuildParamID(kBusProperty, 5, 0, kBusMute), 1.0f, 0);
  fCore->SetParamValue(BuildParamID(kBusInputProperty, 5, 9, kInputFader), 1234.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{141, 3, 1, 0}, {108, 10, 30000, 0}, {107, 10, 1, 0}, {105, 10, 9, 1234}}));
  // Talkback follows into listenback while linked.
  fFake.link = 1;
  fCore->SetParamValue(BuildParamID(kTalkbackProperty, 0, 0, kTalkbackLink), 1.0f, 0);
  fCore->SetParamValue(BuildParamID(kTalkbackProperty, 0, 0, kTalkbackEnable), 1.0f, 0);
  EXPECT_EQ(fFake.talkback, 1u);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(kListenbackEnable)), 1.0f);
  fFake.TakeWrites();
  fCore->CommitEdit(true);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{93, 0, 0, 0}}));
  EXPECT_EQ(fFake.ops[158], 0u);
}

TEST_F(CardCoreDeviceTest, AMixBeyondAbsentOutputsIsStillReached) {
  LoadCard();
  for (uint32_t o = 0; o < 48; ++o) fFake.outputActive[o] = 0;
  Start();
  EXPECT_EQ(fDevice->MixCount(), 24u);
  // The first shown mix became the active one.
  EXPECT_EQ(fCore->ActiveMix(), 24u);
  fCore->SetParamValue(BuildParamID(kBusProperty, 30, 0, kBusFader), 1000.0f, 0);
  fCore->SetParamValue(BuildParamID(kBusInputProperty, 30, 2, kInputMute), 1.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{108, 60, 1000, 0}, {104, 60, 2, 1}}));
}

// ---------------------------------------------------------------------------
// Status.

TEST_F(CardCoreDeviceTest, StatusWordEventsAndRefreshes) {
  LoadCard();
  Start();
  fCore->OnDriverEvent(6);
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);
  fCore->OnDriverEvent(5);
  fFake.ops.clear();
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusChanged);
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusChanged);
  // Every look at the flags while 0x04 is set refreshes the names.
  EXPECT_EQ(fFake.ops[63], 2u * 2u * 96u);
  fCore->ClearStatusFlags();
  fFake.ops.clear();
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);
  EXPECT_EQ(fFake.ops[63], 0u);
  for (uint32_t flag : {kCoreStatusDeviceAdded, kCoreStatusNoDevice}) {
    fCore->SetStatusFlags(flag);
    fFake.ops.clear();
    EXPECT_EQ(fCore->GetStatusFlags(), flag);
    EXPECT_TRUE(fFake.ops.empty()) << flag;
    fCore->ClearStatusFlags();
  }
  // Only the no-device bit survives a clear; after the 0x80 round the word
  // was 0 until 0x10 was set.
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusNoDevice);
  fFake.ops.clear();
  fCore->SetParamValue(BuildParamID(kBusInputProperty, 0, 3, kInputFader), 10.0f, 0);
  fCore->SetParamValue(BuildParamID(kBusProperty, 0, 0, kBusFader), 10.0f, 0);
  fCore->CommitEdit(true);
  EXPECT_TRUE(fFake.ops.empty());
}

TEST_F(CardCoreDeviceTest, AfterADeviceAddedMarkAndAClearTheWordIsZero) {
  LoadCard();
  Start();
  fCore->SetStatusFlags(kCoreStatusDeviceAdded);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);
}

// A change another client makes at the card reaches the Values after event 5
// and the next tick, not before: the session's thread only sets the flag.
TEST_F(CardCoreDeviceTest, ValuesFollowTheCardAfterEvent5AndTheNextTick) {
  LoadCard();
  Start();
  ASSERT_NE(fFake.eventTarget.callback, 0u);
  StatusBlock status{};
  zarn::SetMixInputLevel(&status, 4, 11, 22222);  // mix 2, input 11
  zarn::SetMixFader(&status, 4, 3000);
  fFake.inputName[2] = u"TOS-Link 3";
  ASSERT_EQ(status.code, 0u);
  ASSERT_TRUE(fFake.PostEvent(5));
  ASSERT_TRUE(PollUntil([&] { return fCore->StatusWord() == kCoreStatusChanged; }));
  EXPECT_EQ(ValueOf(Cell(2, 11, kInputFader)), 0.0f);
  EXPECT_EQ(ValueOf(Find(kBusProperty, 2, 0, kBusFader)), 0.0f);
  // The tick: the flags, then the clear.
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusChanged);
  fCore->ClearStatusFlags();
  EXPECT_EQ(ValueOf(Cell(2, 11, kInputFader)), 22222.0f);
  EXPECT_EQ(ValueOf(Cell(2, 11, kChannelDisplayedFader)), 22222.0f);
  EXPECT_EQ(ValueOf(Find(kBusProperty, 2, 0, kBusFader)), 3000.0f);
  EXPECT_EQ(Text(Input(2, kInputLongName)), UString(u"TOS-Link 3"));
}
