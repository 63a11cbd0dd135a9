// The PCI card's core device against the test card: meters and the DSP
// load on the tick, closing, stereo mix cells and channel names.
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "mixer/Source/Device/tests/CardCoreDeviceFixture.h"
#include "mixer/analysis/ShortText.h"
#include "mixer/model/values/UIControl.h"

using card_core_test::CardCoreDeviceTest;
using clientapi_testing::FakeCard;
using Writes = std::vector<FakeCard::Write>;


namespace {

class Watcher : public UIControl {
 public:
  void PositionChanged(Value*, float) override {}
};

}  // namespace

// ---------------------------------------------------------------------------
// Meters and DSP load.

class CardMetersTest : public CardCoreDeviceTest {
 protected:
  void Watch(uint32_t inputs) {
    for (uint32_t i = 0; i < inputs; ++i) {
      Value* meter = Cell(0, i, kPostFaderLevelMeter);
      ASSERT_NE(meter, nullptr);
      meter->AddListener(&fWatcher);
      fWatched.push_back(meter);
    }
  }
  void TearDown() override {
    for (Value* meter : fWatched) meter->RemoveListener(&fWatcher);
    CardCoreDeviceTest::TearDown();
  }
  float Meter(uint32_t input) { return ValueOf(Cell(0, input, kPostFaderLevelMeter)); }
  float Clip(uint32_t input) { return ValueOf(Input(input, kInputClipIndicator)); }
  float Bus(uint32_t parameter) { return ValueOf(Find(kBusProperty, 0, 0, parameter)); }
  float Output(uint32_t output) { return ValueOf(Find(kOutputProperty, output, 0, kOutputLevel)); }

  Watcher fWatcher;
  std::vector<Value*> fWatched;
};

TEST_F(CardMetersTest, MetersAskInBatchesOfTheCardTypeAndFallToZeroWhileTheMixOutputIsInactive) {
  LoadCard();
  for (uint32_t i = 0; i < 96; ++i) fFake.inputMeter[i] = int32_t(1000 + i);
  fFake.inputClip[1] = 1;
  fFake.inputClip[2] = 2;
  fFake.busMeter[0] = {500, 600};
  fFake.outputMeter[0] = 700;
  fFake.outputMeter[1] = 800;
  Start();
  Watch(60);
  fFake.cardType = 1;
  fCore->PollMeters();
  ASSERT_EQ(fFake.meterRequestCounts.size(), 1u);
  EXPECT_EQ(fFake.meterRequestCounts.back(), 24u);
  EXPECT_EQ(Meter(0), 1000.0f);
  EXPECT_EQ(Meter(23), 1023.0f);
  EXPECT_EQ(Meter(24), 0.0f);
  EXPECT_EQ(Clip(1), 1.0f);
  EXPECT_EQ(Clip(2), 0.5f);
  EXPECT_EQ(Clip(3), 0.0f);
  EXPECT_EQ(Bus(kBusLevelMeterL), 500.0f);
  EXPECT_EQ(Bus(kBusLevelMeterR), 600.0f);
  EXPECT_EQ(Output(0), 700.0f);
  EXPECT_EQ(Output(1), 800.0f);
  fFake.cardType = 2;
  fCore->PollMeters();
  EXPECT_EQ(fFake.meterRequestCounts.back(), 48u);
  EXPECT_EQ(Meter(47), 1047.0f);
  EXPECT_EQ(Meter(48), 0.0f);
  // The active mix's first output goes inactive: no meter request, and
  // every listed meter, the mix's and the outputs' read 0.
  fFake.outputActive[0] = 0;
  fCore->PollMeters();
  EXPECT_EQ(fFake.meterRequestCounts.size(), 2u);
  for (uint32_t i : {0u, 1u, 2u, 47u}) {
    EXPECT_EQ(Meter(i), 0.0f) << i;
    EXPECT_EQ(Clip(i), 0.0f) << i;
  }
  EXPECT_EQ(Bus(kBusLevelMeterL), 0.0f);
  EXPECT_EQ(Bus(kBusLevelMeterR), 0.0f);
  EXPECT_EQ(Output(0), 0.0f);
  EXPECT_EQ(Output(1), 0.0f);
  // A card error in the meter read leaves every Value as it was.
  fFake.outputActive[0] = 1;
  fCore->PollMeters();
  fFake.failOp = 109;
  fFake.failCode = 14;
  fCore->PollMeters();
  EXPECT_EQ(Meter(0), 1000.0f);
}

TEST_F(CardCoreDeviceTest, TheTickReadsTheDSPLoadAndWhichCellsFitAndAZeroCapacityIsNoLoad) {
  LoadCard();
  fFake.firstUsage = 100;
  fFake.secondUsage = 50;
  fFake.capacity = 300;
  fFake.firstLoad = 40;
  fFake.secondLoad = 30;
  fFake.withinCapacity[0][5] = 0;
  Start();
  EXPECT_TRUE(fCore->ExchangeMessages(0));
  EXPECT_FLOAT_EQ(ValueOf(fDevice->GetDeviceValue(kDSPResourcePercent)), 0.5f);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(CoreDeviceSL::kFirstUsageParam)), 100.0f);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(CoreDeviceSL::kSecondUsageParam)), 50.0f);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(CoreDeviceSL::kCapacityParam)), 300.0f);
  EXPECT_FLOAT_EQ(ValueOf(fDevice->GetDeviceValue(CoreDeviceSL::kSecondLoadParam)), 0.3f);
  EXPECT_FLOAT_EQ(ValueOf(fDevice->GetDeviceValue(CoreDeviceSL::kFirstLoadParam)), 0.4f);
  EXPECT_EQ(ValueOf(Cell(0, 5, CoreDeviceSL::kCellFitsParam)), 0.0f);
  EXPECT_EQ(ValueOf(Cell(0, 4, CoreDeviceSL::kCellFitsParam)), 1.0f);
  fFake.capacity = 0;
  EXPECT_TRUE(fCore->ExchangeMessages(0));
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(kDSPResourcePercent)), 0.0f);
}

// ---------------------------------------------------------------------------
// Closing.

TEST_F(CardCoreDeviceTest, ClosingSurvivesCardErrorsAndUnregistersOnlyARegisteredClient) {
  LoadCard();
  Start();
  fDevice->GetDeviceValue(kScopeLHostInID)->SetFromHardware(5.0f, 0);
  fFake.failOp = 18;
  fFake.failCode = 4;
  fCore.reset();  // the error is a diagnostic line, not the program's end
  EXPECT_EQ(fFake.unregistered, FakeCard::kClientId);
  // The analysis input came back from the preferences.
  fFake.failOp = 0;
  Start();
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(kScopeLHostInID)), 5.0f);
  EXPECT_EQ(ValueOf(fDevice->GetDeviceValue(kScopeRHostInID)), 1.0f);
  fFake.failOp = 7;
  fFake.failCode = 13;
  fCore.reset();
  EXPECT_EQ(fFake.ops[18], 1u);
  // A card that answered no client id is not asked to unregister one.
  fFake.failOp = 0;
  fFake.clientIdToGive = 0;
  Start();
  fCore.reset();
  EXPECT_EQ(fFake.ops[7], 0u);
  EXPECT_EQ(fFake.ops[18], 1u);
}

// ---------------------------------------------------------------------------
// Stereo mix cells.

TEST(CardStereoCellsTest, BalanceToLevels) {
  struct Row {
    uint32_t balance, level, left, right;
  };
  for (const Row& r : std::vector<Row>{{64, 32768, 32768, 32768},
                                       {0, 32768, 32768, 0},
                                       {128, 32768, 0, 32768},
                                       {32, 32768, 32768, 24576},
                                       {96, 32768, 24576, 32768},
                                       {200, 1000, 1000, 1000},
                                       {129, 500, 500, 500}}) {
    const CoreDeviceSL::Levels levels = CoreDeviceSL::BalanceToLevels(r.balance, r.level);
    EXPECT_EQ(levels.fLeft, r.left) << r.balance << " " << r.level;
    EXPECT_EQ(levels.fRight, r.right) << r.balance << " " << r.level;
  }
}

class CardPairTest : public CardCoreDeviceTest {
 protected:
  void SetUp() override {
    CardCoreDeviceTest::SetUp();
    LoadCard();
  }
  ParamID CellID(uint32_t mix, uint32_t input, uint32_t parameter) {
    return BuildParamID(kBusInputProperty, mix, input, parameter);
  }
};

TEST_F(CardPairTest, AStereoCellsDisplayedPanAndFaderBecomeTheTwoChannelsCells) {
  fFake.pairing[7] = 6;
  // Mix 2 in width mode, mix 3 in balance mode with balance 96.
  fFake.preference[4][6] = fFake.preference[4][7] = 1;
  fFake.level[4][6] = 20000;
  fFake.level[4][7] = 30000;
  fFake.balance[6][6] = fFake.balance[6][7] = 96;
  Start();
  fCore->SetParamValue(CellID(2, 6, kChannelDisplayedPan), 100.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{156, 4, 6, 100}, {156, 4, 7, 100}, {106, 4, 6, 100}, {106, 4, 7, 28},
                                        {105, 4, 6, 30000}, {105, 4, 7, 30000}}));
  fCore->SetParamValue(CellID(3, 6, kChannelDisplayedFader), 32768.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{105, 6, 6, 24576}, {105, 6, 7, 32768}}));
  EXPECT_EQ(ValueOf(Cell(3, 6, kInputFader)), 24576.0f);
  EXPECT_EQ(ValueOf(Cell(3, 7, kInputFader)), 32768.0f);
  // Width to balance mode: the pair goes hard left and right at the levels
  // of the stored balance (64: both full).
  Change(CellID(2, 6, kInputBalanceWidthPref), 0.0f);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{157, 4, 6, 0}, {157, 4, 7, 0}, {105, 4, 6, 30000}, {105, 4, 7, 30000},
                                        {106, 4, 6, 0}, {106, 4, 7, 128}}));
  // The stereo balance-mode cell shows its balance, flagged as one.
  float shown = 0.0f;
  int flags = 0;
  Cell(3, 6, kChannelDisplayedPan)->GetValueAndExtra(&shown, &flags);
  EXPECT_EQ(shown, 96.0f);
  EXPECT_EQ(flags, CoreDeviceSL::kShowsBalance);
  // A mono cell shows its pan with flags 0 and sends only its own pan.
  fFake.pan[6][9] = 30;
  Cell(3, 9, kInputPan)->SetFromHardware(30.0f, 0);
  fCore->UpdateDisplayedPan(9, 3);
  Cell(3, 9, kChannelDisplayedPan)->GetValueAndExtra(&shown, &flags);
  EXPECT_EQ(shown, 30.0f);
  EXPECT_EQ(flags, 0);
  fCore->SetParamValue(CellID(3, 9, kChannelDisplayedPan), 50.0f, 0);
  EXPECT_EQ(fFake.TakeWrites(), (Writes{{106, 6, 9, 50}}));
}

TEST_F(CardPairTest, PairingCopiesTheLeftChannelsSettingsInAllMixesAndSplittingChangesNone) {
  fFake.inputSwitch[6] = 1;
  fFake.trim[6] = 100;
  for (uint32_t m = 0; m < 48; ++m) {
    fFake.mute[2 * m][6] = m % 2;
    fFake.solo[2 * m][6] = m % 3 == 0;
    fFake.level[2 * m][6] = 1000;
    fFake.level[2 * m][7] = 2000;
  }
  Start();
  Change(BuildParamID(kInputProperty, 6, 0, kInputIsStereoPair), 1.0f);
  const Writes writes = fFake.TakeWrites();
  ASSERT_EQ(writes.size(), 2u + 48u * 6u);
  EXPECT_EQ(writes[0], (FakeCard::Write{68, 7, 1, 0}));
  EXPECT_EQ(writes[1], (FakeCard::Write{70, 7, 100, 0}));
  for (uint32_t m = 0; m < 48; ++m) {
    SCOPED_TRACE(m);
    const FakeCard::Write* w = &writes[2 + 6 * m];
    EXPECT_EQ(w[0], (FakeCard::Write{104, 2 * m, 7, m % 2}));
    EXPECT_EQ(w[1], (FakeCard::Write{103, 2 * m, 7, m % 3 == 0 ? 1u : 0u}));
    EXPECT_EQ(w[2], (FakeCard::Write{106, 2 * m, 6, 0}));
    EXPECT_EQ(w[3], (FakeCard::Write{106, 2 * m, 7, 128}));
    EXPECT_EQ(w[4], (FakeCard::Write{105, 2 * m, 6, 2000}));
    EXPECT_EQ(w[5], (FakeCard::Write{105, 2 * m, 7, 2000}));
    EXPECT_EQ(ValueOf(Cell(m, 7, kInputMute)), float(m % 2));
  }
  EXPECT_EQ(ValueOf(Input(7, kInputTrim)), 100.0f);
  // The strip joins at the end of the gesture; the driver keeps the pairing.
  EXPECT_FALSE(fCore->InputStripMap().IsStereoStrip(6));
  fCore->CommitEdit(true);
  EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(6));
  EXPECT_EQ(fFake.pairing[6], fFake.pairing[7]);
  EXPECT_NE(fFake.pairing[8], fFake.pairing[9]);
  EXPECT_EQ(fOwner.fRefreshes, 1);
  EXPECT_EQ(fFake.WritesOf(158).size(), 96u);
  EXPECT_EQ(fFake.WritesOf(93).size(), 1u);
  fFake.TakeWrites();
  // Splitting sends no setting; the gesture's end splits the strip.
  Change(BuildParamID(kInputProperty, 6, 0, kInputIsStereoPair), 0.0f);
  EXPECT_TRUE(fFake.TakeWrites().empty());
  fCore->CommitEdit(true);
  EXPECT_FALSE(fCore->InputStripMap().IsStereoStrip(6));
  EXPECT_NE(fFake.pairing[6], fFake.pairing[7]);
  EXPECT_TRUE(fFake.WritesOf(105).empty());
  EXPECT_TRUE(fFake.WritesOf(106).empty());
}

// ---------------------------------------------------------------------------
// Names.

TEST_F(CardCoreDeviceTest, ChannelNamesBankWordsCategoriesAndShortNames) {
  LoadCard();
  fFake.inputName[2] = u"ADAT-B 3";
  fFake.inputName[3] = u"TOS-Link";
  fFake.inputName[4] = u"Mystery";
  fFake.inputIndexInBank[4] = 4;
  Start();
  EXPECT_EQ(Text(Input(2, kInputCategoryName)), UString(u"ADAT-B"));
  EXPECT_EQ(Text(Input(3, kInputCategoryName)), UString(u"TOS-Link"));
  // No bank word: a blank and the number, and the previous category.
  EXPECT_EQ(Text(Input(4, kInputLongName)), UString(u" 5"));
  EXPECT_EQ(Text(Input(4, kInputCategoryName)), UString(u"TOS-Link"));
  EXPECT_EQ(ValueOf(Input(4, kInputIDName)), 5.0f);
  EXPECT_EQ(Text(Input(0, kInputLongName)), UString(u"Analog 1"));
  EXPECT_EQ(Text(Input(0, kInputDefaultName)), UString(u"Analog 1"));
  EXPECT_EQ(Text(Input(9, kInputLongName)), UString(u"ADAT-A 2"));
  // The short names are the analysis tools' abbreviations of the bank
  // word and the number in the bank, not cuts of the long name.
  struct Short {
    uint32_t channel;
    const char16_t *bank, *number;
  };
  bool anyNotACut = false;
  for (const Short& c : {Short{0, u"Analog", u"1"}, Short{2, u"ADAT-B", u"3"}, Short{3, u"TOS-Link", u"4"},
                         Short{9, u"ADAT-A", u"2"}}) {
    for (int32_t width : {8, 4}) {
      UString expected;
      analysis::AbbreviateNamePair(expected, UString(c.bank), UString(c.number), width);
      const UString got = Text(Input(c.channel, width == 8 ? kInputShort8CharName : kInputShort4CharName));
      EXPECT_EQ(got, expected) << c.channel << " at " << width;
      const UString longName = UString(c.bank) + UString(u" ") + UString(c.number);
      if (!(got == longName.Substring(0, static_cast<size_t>(width)))) anyNotACut = true;
    }
  }
  EXPECT_TRUE(anyNotACut);
  // Output pairs and their categories.
  EXPECT_EQ(Text(Find(kOutputProperty, 0, 0, kOutputName)), UString(u"Analog 1-2"));
  EXPECT_EQ(Text(Find(kOutputProperty, 1, 0, kOutputName)), UString(u"Analog 1-2"));
  EXPECT_EQ(Text(Find(kOutputProperty, 8, 0, kOutputCategoryName)), UString(u"ADAT-A"));
  // One interface: no interface names.
  EXPECT_EQ(Text(Input(30, CoreDeviceSL::kInputSlotNameParam)), UString());
}

TEST_F(CardCoreDeviceTest, WithTwoInterfacesAnInputCarriesItsSlotsName) {
  LoadCard();
  fFake.slotPresent[1] = 1;
  Start();
  EXPECT_EQ(Text(Input(30, CoreDeviceSL::kInputSlotNameParam)), UString(u"Interface B"));
  EXPECT_EQ(Text(Input(3, CoreDeviceSL::kInputSlotNameParam)), UString(u"Interface A"));
}

TEST_F(CardCoreDeviceTest, AMixsOutputNameCountsItsLiveInputs) {
  LoadCard();
  Start();
  const auto name = [&](uint32_t mix) {
    UString text(u"untouched");
    fCore->GetParamText(BuildParamID(kBusProperty, mix, 0, kBusOutputName), text);
    return text;
  };
  EXPECT_EQ(name(0), UString(u"Analog 1-2"));
  fFake.level[0][5] = 1000;
  EXPECT_EQ(name(0), UString(u"Analog 1-2 (1 input enabled)"));
  fFake.level[0][9] = 1000;
  EXPECT_EQ(name(0), UString(u"Analog 1-2 (2 inputs enabled)"));
  // Outputs 10 and 11 are numbers 3 and 4 in their bank.
  EXPECT_EQ(name(5), UString(u"ADAT-A 3-4"));
  // Without an active input of the same number the bank number counts as 0.
  fFake.inputActive[10] = 0;
  EXPECT_EQ(name(5), UString(u"ADAT-A 1-2"));
  EXPECT_EQ(name(48), UString(u"untouched"));
  // The user's bus names and their defaults.
  UString bus;
  fCore->GetParamText(BuildParamID(kBusProperty, 3, 0, kBusNameDefault), bus);
  EXPECT_EQ(bus, UString(u"Mix 4"));
  fCore->SetParamText(BuildParamID(kBusProperty, 3, 0, kBusName), UString(u"Drums"));
  fCore->GetParamText(BuildParamID(kBusProperty, 3, 0, kBusName), bus);
  EXPECT_EQ(bus, UString(u"Drums"));
}
